// STM32F103 (high density) port of the MCU contract: register blocks laid out
// and named as in the reference manual (RM0008) and the Cortex-M3 programming
// manual (PM0056), base addresses, peripheral instances and core intrinsics.
//
// Built with RFKIT_REGTEST, every peripheral address maps into a plain host
// array and each register access goes through a hook, so the register code
// runs unchanged on the host under test (see regtest.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---- register access ------------------------------------------------------

#if defined(RFKIT_REGTEST)

// Register-test hooks (platform/stm32f103/regtest/regtest.cpp).
uintptr_t rfkit_regtest_map(uint32_t busAddress);
uint32_t rfkit_regtest_read(const void* reg, unsigned bytes);
void rfkit_regtest_write(void* reg, uint32_t value, unsigned bytes);
// A busy-wait of `passes` delay-loop passes between two pin writes.
void rfkit_regtest_pace(unsigned passes);

// A register cell inside the host array: every read and write is routed
// through the hooks so tests can log writes and force status bits.
template <typename T>
struct RfkitRegtestReg {
  T raw_;  // storage only; never touched directly

  operator T() const { return static_cast<T>(rfkit_regtest_read(this, sizeof(T))); }
  RfkitRegtestReg& operator=(T v) {
    rfkit_regtest_write(this, v, sizeof(T));
    return *this;
  }
  RfkitRegtestReg& operator=(const RfkitRegtestReg& other) { return *this = static_cast<T>(other); }
  RfkitRegtestReg& operator|=(T v) { return *this = static_cast<T>(static_cast<T>(*this) | v); }
  RfkitRegtestReg& operator&=(T v) { return *this = static_cast<T>(static_cast<T>(*this) & v); }
  RfkitRegtestReg& operator^=(T v) { return *this = static_cast<T>(static_cast<T>(*this) ^ v); }
};

typedef RfkitRegtestReg<uint32_t> rfkit_reg32_t;
typedef RfkitRegtestReg<uint16_t> rfkit_reg16_t;
typedef RfkitRegtestReg<uint8_t> rfkit_reg8_t;

// Memory-mapped register at an absolute address.
#define RFKIT_MMIO16(addr) (*reinterpret_cast<rfkit_reg16_t*>(rfkit_regtest_map(addr)))
#define RFKIT_PERIPH(type, base) (reinterpret_cast<type*>(rfkit_regtest_map(base)))

#else

typedef volatile uint32_t rfkit_reg32_t;
typedef volatile uint16_t rfkit_reg16_t;
typedef volatile uint8_t rfkit_reg8_t;

// Memory-mapped register at an absolute address: the port's only volatile
// cast (register blocks below carry volatile in their member types).
#define RFKIT_MMIO16(addr) (*(volatile uint16_t*)(uintptr_t)(addr))
#define RFKIT_PERIPH(type, base) ((type*)(uintptr_t)(base))

#endif

// ---- memory map -----------------------------------------------------------

#define FLASH_MEM_BASE 0x08000000UL  // main flash memory
#define SRAM_BASE 0x20000000UL
#define PERIPH_BASE 0x40000000UL
#define APB1PERIPH_BASE PERIPH_BASE
#define APB2PERIPH_BASE (PERIPH_BASE + 0x10000UL)
#define AHBPERIPH_BASE (PERIPH_BASE + 0x20000UL)

#define TIM2_BASE (APB1PERIPH_BASE + 0x0000UL)
#define TIM3_BASE (APB1PERIPH_BASE + 0x0400UL)
#define USART3_BASE (APB1PERIPH_BASE + 0x4800UL)

#define AFIO_BASE (APB2PERIPH_BASE + 0x0000UL)
#define EXTI_BASE (APB2PERIPH_BASE + 0x0400UL)
#define GPIOA_BASE (APB2PERIPH_BASE + 0x0800UL)
#define GPIOB_BASE (APB2PERIPH_BASE + 0x0C00UL)
#define GPIOC_BASE (APB2PERIPH_BASE + 0x1000UL)
#define GPIOD_BASE (APB2PERIPH_BASE + 0x1400UL)
#define ADC1_BASE (APB2PERIPH_BASE + 0x2400UL)
#define TIM1_BASE (APB2PERIPH_BASE + 0x2C00UL)
#define SPI1_BASE (APB2PERIPH_BASE + 0x3000UL)
#define USART1_BASE (APB2PERIPH_BASE + 0x3800UL)

#define RCC_BASE (AHBPERIPH_BASE + 0x1000UL)
#define FLASH_R_BASE (AHBPERIPH_BASE + 0x2000UL)  // flash interface registers

#define SCS_BASE 0xE000E000UL  // Cortex-M3 system control space
#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)

// ---- register blocks ------------------------------------------------------

typedef struct {
  rfkit_reg32_t CRL;   // port configuration, pins 0..7
  rfkit_reg32_t CRH;   // port configuration, pins 8..15
  rfkit_reg32_t IDR;   // input data
  rfkit_reg32_t ODR;   // output data (input pull direction too)
  rfkit_reg32_t BSRR;  // bit set (15:0) / reset (31:16)
  rfkit_reg32_t BRR;   // bit reset
  rfkit_reg32_t LCKR;  // configuration lock
} GPIO_TypeDef;

typedef struct {
  rfkit_reg32_t EVCR;       // event control
  rfkit_reg32_t MAPR;       // remap and debug I/O configuration
  rfkit_reg32_t EXTICR[4];  // EXTI line to port routing, 4 lines each
  uint32_t RESERVED0;
  rfkit_reg32_t MAPR2;  // remap 2 (XL-density and value lines)
} AFIO_TypeDef;

typedef struct {
  rfkit_reg32_t IMR;    // interrupt mask
  rfkit_reg32_t EMR;    // event mask
  rfkit_reg32_t RTSR;   // rising trigger selection
  rfkit_reg32_t FTSR;   // falling trigger selection
  rfkit_reg32_t SWIER;  // software interrupt event
  rfkit_reg32_t PR;     // pending (write 1 to clear)
} EXTI_TypeDef;

typedef struct {
  rfkit_reg32_t CR;        // clock control
  rfkit_reg32_t CFGR;      // clock configuration
  rfkit_reg32_t CIR;       // clock interrupt
  rfkit_reg32_t APB2RSTR;  // APB2 peripheral reset
  rfkit_reg32_t APB1RSTR;  // APB1 peripheral reset
  rfkit_reg32_t AHBENR;    // AHB peripheral clock enable
  rfkit_reg32_t APB2ENR;   // APB2 peripheral clock enable
  rfkit_reg32_t APB1ENR;   // APB1 peripheral clock enable
  rfkit_reg32_t BDCR;      // backup domain control
  rfkit_reg32_t CSR;       // control/status
} RCC_TypeDef;

typedef struct {
  rfkit_reg32_t ACR;      // access control (latency, prefetch)
  rfkit_reg32_t KEYR;     // FPEC key
  rfkit_reg32_t OPTKEYR;  // option byte key
  rfkit_reg32_t SR;       // status
  rfkit_reg32_t CR;       // control
  rfkit_reg32_t AR;       // address
  uint32_t RESERVED0;
  rfkit_reg32_t OBR;   // option byte
  rfkit_reg32_t WRPR;  // write protection
} FLASH_TypeDef;

typedef struct {
  rfkit_reg32_t SR;    // status
  rfkit_reg32_t DR;    // data
  rfkit_reg32_t BRR;   // baud rate (mantissa 15:4, fraction 3:0)
  rfkit_reg32_t CR1;   // control 1
  rfkit_reg32_t CR2;   // control 2
  rfkit_reg32_t CR3;   // control 3
  rfkit_reg32_t GTPR;  // guard time and prescaler
} USART_TypeDef;

typedef struct {
  rfkit_reg32_t CR1;      // control 1
  rfkit_reg32_t CR2;      // control 2
  rfkit_reg32_t SR;       // status
  rfkit_reg32_t DR;       // data
  rfkit_reg32_t CRCPR;    // CRC polynomial
  rfkit_reg32_t RXCRCR;   // RX CRC
  rfkit_reg32_t TXCRCR;   // TX CRC
  rfkit_reg32_t I2SCFGR;  // I2S configuration
  rfkit_reg32_t I2SPR;    // I2S prescaler
} SPI_TypeDef;

typedef struct {
  rfkit_reg32_t CR1;    // control 1
  rfkit_reg32_t CR2;    // control 2
  rfkit_reg32_t SMCR;   // slave mode control
  rfkit_reg32_t DIER;   // DMA/interrupt enable
  rfkit_reg32_t SR;     // status (write 0 to clear)
  rfkit_reg32_t EGR;    // event generation
  rfkit_reg32_t CCMR1;  // capture/compare mode, channels 1-2
  rfkit_reg32_t CCMR2;  // capture/compare mode, channels 3-4
  rfkit_reg32_t CCER;   // capture/compare enable
  rfkit_reg32_t CNT;    // counter
  rfkit_reg32_t PSC;    // prescaler
  rfkit_reg32_t ARR;    // auto-reload
  rfkit_reg32_t RCR;    // repetition counter (TIM1/TIM8)
  rfkit_reg32_t CCR1;   // capture/compare 1
  rfkit_reg32_t CCR2;   // capture/compare 2
  rfkit_reg32_t CCR3;   // capture/compare 3
  rfkit_reg32_t CCR4;   // capture/compare 4
  rfkit_reg32_t BDTR;   // break and dead-time (TIM1/TIM8)
  rfkit_reg32_t DCR;    // DMA control
  rfkit_reg32_t DMAR;   // DMA address for full transfer
} TIM_TypeDef;

typedef struct {
  rfkit_reg32_t SR;     // status
  rfkit_reg32_t CR1;    // control 1
  rfkit_reg32_t CR2;    // control 2
  rfkit_reg32_t SMPR1;  // sample time, channels 10..17
  rfkit_reg32_t SMPR2;  // sample time, channels 0..9
  rfkit_reg32_t JOFR1;  // injected channel data offsets
  rfkit_reg32_t JOFR2;
  rfkit_reg32_t JOFR3;
  rfkit_reg32_t JOFR4;
  rfkit_reg32_t HTR;   // watchdog high threshold
  rfkit_reg32_t LTR;   // watchdog low threshold
  rfkit_reg32_t SQR1;  // regular sequence 13..16 and length
  rfkit_reg32_t SQR2;  // regular sequence 7..12
  rfkit_reg32_t SQR3;  // regular sequence 1..6
  rfkit_reg32_t JSQR;  // injected sequence
  rfkit_reg32_t JDR1;  // injected data
  rfkit_reg32_t JDR2;
  rfkit_reg32_t JDR3;
  rfkit_reg32_t JDR4;
  rfkit_reg32_t DR;  // regular data
} ADC_TypeDef;

typedef struct {
  rfkit_reg32_t CTRL;   // control and status
  rfkit_reg32_t LOAD;   // reload value (24 bits)
  rfkit_reg32_t VAL;    // current value
  rfkit_reg32_t CALIB;  // calibration
} SysTick_Type;

typedef struct {
  rfkit_reg32_t ISER[8];  // interrupt set-enable
  uint32_t RESERVED0[24];
  rfkit_reg32_t ICER[8];  // interrupt clear-enable
  uint32_t RESERVED1[24];
  rfkit_reg32_t ISPR[8];  // interrupt set-pending
  uint32_t RESERVED2[24];
  rfkit_reg32_t ICPR[8];  // interrupt clear-pending
  uint32_t RESERVED3[24];
  rfkit_reg32_t IABR[8];  // interrupt active bit
  uint32_t RESERVED4[56];
  rfkit_reg8_t IPR[240];  // interrupt priority, one byte per IRQ
  uint32_t RESERVED5[644];
  rfkit_reg32_t STIR;  // software trigger interrupt
} NVIC_Type;

typedef struct {
  rfkit_reg32_t CPUID;    // CPU ID base
  rfkit_reg32_t ICSR;     // interrupt control and state
  rfkit_reg32_t VTOR;     // vector table offset
  rfkit_reg32_t AIRCR;    // application interrupt and reset control
  rfkit_reg32_t SCR;      // system control
  rfkit_reg32_t CCR;      // configuration and control
  rfkit_reg32_t SHPR[3];  // system handler priority 1..3
  rfkit_reg32_t SHCSR;    // system handler control and state
  rfkit_reg32_t CFSR;     // configurable fault status
  rfkit_reg32_t HFSR;     // hard fault status
  rfkit_reg32_t DFSR;     // debug fault status
  rfkit_reg32_t MMFAR;    // memory management fault address
  rfkit_reg32_t BFAR;     // bus fault address
  rfkit_reg32_t AFSR;     // auxiliary fault status
} SCB_Type;

#ifdef __cplusplus
static_assert(offsetof(GPIO_TypeDef, LCKR) == 0x18, "GPIO layout");
static_assert(offsetof(AFIO_TypeDef, MAPR2) == 0x1C, "AFIO layout");
static_assert(offsetof(EXTI_TypeDef, PR) == 0x14, "EXTI layout");
static_assert(offsetof(RCC_TypeDef, CSR) == 0x24, "RCC layout");
static_assert(offsetof(FLASH_TypeDef, WRPR) == 0x20, "FLASH layout");
static_assert(offsetof(USART_TypeDef, GTPR) == 0x18, "USART layout");
static_assert(offsetof(SPI_TypeDef, I2SPR) == 0x20, "SPI layout");
static_assert(offsetof(TIM_TypeDef, DMAR) == 0x4C, "TIM layout");
static_assert(offsetof(ADC_TypeDef, DR) == 0x4C, "ADC layout");
static_assert(offsetof(SysTick_Type, CALIB) == 0x0C, "SysTick layout");
static_assert(offsetof(NVIC_Type, ICER) == 0x080, "NVIC layout");
static_assert(offsetof(NVIC_Type, IPR) == 0x300, "NVIC layout");
static_assert(offsetof(NVIC_Type, STIR) == 0xE00, "NVIC layout");
static_assert(offsetof(SCB_Type, AIRCR) == 0x0C, "SCB layout");
static_assert(offsetof(SCB_Type, AFSR) == 0x3C, "SCB layout");
#endif

// ---- instances ------------------------------------------------------------

#define GPIOA RFKIT_PERIPH(GPIO_TypeDef, GPIOA_BASE)
#define GPIOB RFKIT_PERIPH(GPIO_TypeDef, GPIOB_BASE)
#define GPIOC RFKIT_PERIPH(GPIO_TypeDef, GPIOC_BASE)
#define GPIOD RFKIT_PERIPH(GPIO_TypeDef, GPIOD_BASE)
#define AFIO RFKIT_PERIPH(AFIO_TypeDef, AFIO_BASE)
#define EXTI RFKIT_PERIPH(EXTI_TypeDef, EXTI_BASE)
#define RCC RFKIT_PERIPH(RCC_TypeDef, RCC_BASE)
#define FLASH RFKIT_PERIPH(FLASH_TypeDef, FLASH_R_BASE)
#define TIM1 RFKIT_PERIPH(TIM_TypeDef, TIM1_BASE)
#define TIM2 RFKIT_PERIPH(TIM_TypeDef, TIM2_BASE)
#define TIM3 RFKIT_PERIPH(TIM_TypeDef, TIM3_BASE)
#define SPI1 RFKIT_PERIPH(SPI_TypeDef, SPI1_BASE)
#define ADC1 RFKIT_PERIPH(ADC_TypeDef, ADC1_BASE)
#define USART1 RFKIT_PERIPH(USART_TypeDef, USART1_BASE)
#define USART3 RFKIT_PERIPH(USART_TypeDef, USART3_BASE)
#define SysTick RFKIT_PERIPH(SysTick_Type, SysTick_BASE)
#define NVIC RFKIT_PERIPH(NVIC_Type, NVIC_BASE)
#define SCB RFKIT_PERIPH(SCB_Type, SCB_BASE)

// ---- SysTick control bits -------------------------------------------------

#define SysTick_CTRL_ENABLE_Msk (1UL << 0)      // ENABLE: counter on
#define SysTick_CTRL_TICKINT_Msk (1UL << 1)     // TICKINT: exception at zero
#define SysTick_CTRL_CLKSOURCE_Msk (1UL << 2)   // CLKSOURCE: processor clock
#define SysTick_CTRL_COUNTFLAG_Msk (1UL << 16)  // COUNTFLAG: reached zero since last read

// ---- core interrupt mask (PRIMASK) ----------------------------------------

#if defined(RFKIT_REGTEST)

// No core to mask on the host: the value is only remembered.
extern uint32_t rfkit_regtest_primask;
static inline void __set_PRIMASK(uint32_t priMask) {
  rfkit_regtest_primask = priMask & 1U;
}
static inline uint32_t __get_PRIMASK(void) {
  return rfkit_regtest_primask;
}
static inline void __disable_irq(void) {
  rfkit_regtest_primask = 1U;
}
static inline void __enable_irq(void) {
  rfkit_regtest_primask = 0U;
}

#else

static inline void __set_PRIMASK(uint32_t priMask) {
  __asm volatile("msr primask, %0" : : "r"(priMask) : "memory");
}
static inline uint32_t __get_PRIMASK(void) {
  uint32_t result;
  __asm volatile("mrs %0, primask" : "=r"(result));
  return result;
}
static inline void __disable_irq(void) {
  __asm volatile("cpsid i" : : : "memory");
}
static inline void __enable_irq(void) {
  __asm volatile("cpsie i" : : : "memory");
}

#endif
