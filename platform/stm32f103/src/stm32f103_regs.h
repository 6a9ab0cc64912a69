// Register bit fields used by the STM32F103 port (names as in RM0008/PM0056),
// the polling bounds, and the helpers shared by the peripheral files.
// Private to platform/stm32f103: the firmware sees only mcu.h.
#pragma once

#include <stdint.h>

#include "mcu.h"

// ---- RCC ------------------------------------------------------------------

#define RCC_CR_HSION (1U << 0)    // HSION: internal 8 MHz RC on
#define RCC_CR_HSIRDY (1U << 1)   // HSIRDY: internal RC stable
#define RCC_CR_HSEON (1U << 16)   // HSEON: crystal oscillator on
#define RCC_CR_HSERDY (1U << 17)  // HSERDY: crystal oscillator stable
#define RCC_CR_HSEBYP (1U << 18)  // HSEBYP: external clock bypass
#define RCC_CR_CSSON (1U << 19)   // CSSON: clock security system on
#define RCC_CR_PLLON (1U << 24)   // PLLON: PLL on
#define RCC_CR_PLLRDY (1U << 25)  // PLLRDY: PLL locked

#define RCC_CFGR_SW_Msk (3U << 0)     // SW: system clock switch
#define RCC_CFGR_SW_HSI (0U << 0)     //   HSI
#define RCC_CFGR_SW_PLL (2U << 0)     //   PLL
#define RCC_CFGR_SWS_Msk (3U << 2)    // SWS: system clock switch status
#define RCC_CFGR_SWS_HSI (0U << 2)    //   HSI in use
#define RCC_CFGR_SWS_PLL (2U << 2)    //   PLL in use
#define RCC_CFGR_HPRE_DIV1 (0U << 4)  // HPRE: AHB = SYSCLK
#define RCC_CFGR_PPRE1_Pos 8          // PPRE1: APB1 prescaler
#define RCC_CFGR_PPRE1_Msk (7U << 8)
#define RCC_CFGR_PPRE1_DIV2 (4U << 8)  //   HCLK / 2
#define RCC_CFGR_PPRE2_Pos 11          // PPRE2: APB2 prescaler
#define RCC_CFGR_PPRE2_Msk (7U << 11)
#define RCC_CFGR_PPRE2_DIV1 (0U << 11)  //   HCLK
#define RCC_CFGR_ADCPRE_Msk (3U << 14)  // ADCPRE: ADC prescaler
#define RCC_CFGR_PLLSRC_HSE (1U << 16)  // PLLSRC: 1 = HSE (via PLLXTPRE), 0 = HSI / 2
#define RCC_CFGR_PLLXTPRE (1U << 17)    // PLLXTPRE: HSE / 2 into the PLL
#define RCC_CFGR_PLLMULL_Pos 18         // PLLMUL: multiplier - 2
#define RCC_CFGR_PLLMULL_Msk (15U << 18)
#define RCC_CFGR_PLLMULL9 (7U << 18)    //   x9
#define RCC_CFGR_PLLMULL16 (14U << 18)  //   x16
#define RCC_CFGR_MCO_Msk (7U << 24)     // MCO: clock output

#define RCC_CIR_ALL_CLEAR 0x009F0000U  // LSI/LSE/HSI/HSE/PLLRDYC + CSSC; every RDYIE off

// Reset bits of every peripheral on the two APB buses of the high-density
// part (reserved bits left out, as the manual asks).
// APB2: AFIO, IOPA..IOPG, ADC1, ADC2, TIM1, SPI1, TIM8, USART1, ADC3.
#define RCC_APB2RSTR_ALL 0x0000FFFDU
// APB1: TIM2..TIM7, TIM12..TIM14, WWDG, SPI2, SPI3, USART2, USART3, UART4,
// UART5, I2C1, I2C2, USB, CAN, BKP, PWR, DAC.
#define RCC_APB1RSTR_ALL 0x3AFEC9FFU
// Clock enables as after a reset: only SRAM and the flash interface.
#define RCC_AHBENR_RESET 0x00000014U

#define RCC_HSI_HZ 8000000U  // internal RC
#define RCC_HSE_HZ 8000000U  // crystal on this board

#define NVIC_REGISTER_WORDS 8U  // ICER/ICPR words covering every interrupt line

// ---- FLASH interface ------------------------------------------------------

#define FLASH_ACR_LATENCY_Msk (7U << 0)  // LATENCY: wait states
#define FLASH_ACR_LATENCY_2 (2U << 0)    //   two, for 48 < SYSCLK <= 72 MHz
#define FLASH_ACR_PRFTBE (1U << 4)       // PRFTBE: prefetch buffer on

#define FLASH_KEY1 0x45670123U  // FPEC unlock key sequence
#define FLASH_KEY2 0xCDEF89ABU

#define FLASH_SR_BSY (1U << 0)       // BSY: operation in progress
#define FLASH_SR_PGERR (1U << 2)     // PGERR: programming error (not erased)
#define FLASH_SR_WRPRTERR (1U << 4)  // WRPRTERR: write-protected area
#define FLASH_SR_EOP (1U << 5)       // EOP: end of operation

#define FLASH_CR_PG (1U << 0)    // PG: programming
#define FLASH_CR_PER (1U << 1)   // PER: page erase
#define FLASH_CR_MER (1U << 2)   // MER: mass erase
#define FLASH_CR_STRT (1U << 6)  // STRT: start erase
#define FLASH_CR_LOCK (1U << 7)  // LOCK: FPEC and CR locked

#define FLASH_MEM_END 0x08040000U  // 256 KB fitted on this board
#define FLASH_PAGE_SIZE 0x800U     // 2 KB erase unit (high density)

// ---- GPIO / AFIO ----------------------------------------------------------

#define GPIO_MODE_OUTPUT_FLAG 0x10U  // contract mode code: output
#define GPIO_MODE_CNF_Msk 0x0CU      // contract mode code: CNF bits, already at 3:2
#define GPIO_MODE_PULLDOWN 0x20U     // contract mode code: pull-down input
#define GPIO_MODE_PULLUP 0x40U       // contract mode code: pull-up input
#define GPIO_CR_FIELD_Msk 0xFU       // CNFy[1:0] MODEy[1:0] per pin
#define GPIO_CR_MODE_Msk 0x3U        // MODEy: input or output speed

#define AFIO_MAPR_SWJ_CFG_Msk (7U << 24)  // SWJ_CFG: write-only, reads back 0

// Remap code layout of the contract constants.
#define AFIO_REMAP_SELECT_Msk 0xC0000000U  // 31:30 register (0 = MAPR)
#define AFIO_REMAP_KIND_Msk 0x00300000U    // 21:20 kind of field
#define AFIO_REMAP_KIND_LOW 0x00000000U    //   bits in MAPR[15:0]
#define AFIO_REMAP_KIND_2BIT 0x00100000U   //   2-bit field at the shift
#define AFIO_REMAP_KIND_HIGH 0x00200000U   //   bits in MAPR[31:16]
#define AFIO_REMAP_KIND_SWJ 0x00300000U    //   SWJ_CFG field
#define AFIO_REMAP_SHIFT_Pos 16            // 19:16 shift of a 2-bit field
#define AFIO_REMAP_VALUE_Msk 0x0000FFFFU   // 15:0 field value

// ---- NVIC / SCB -----------------------------------------------------------

#define SCB_AIRCR_VECTKEY (0x05FAU << 16)  // VECTKEY: write key
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFU << 16)
#define SCB_AIRCR_PRIGROUP_Msk (7U << 8)  // PRIGROUP: priority grouping
#define SCB_AIRCR_WO_Msk 0x7U             // SYSRESETREQ, VECTCLRACTIVE, VECTRESET

#define NVIC_PRIO_BITS 4U   // implemented priority bits (upper nibble)
#define NVIC_IRQ_COUNT 60U  // device interrupts, high density

// ---- EXTI -----------------------------------------------------------------

#define EXTI_LINES_Msk 0x7FFFFU  // lines 0..18

// ---- USART ----------------------------------------------------------------

#define USART_SR_IDLE (1U << 4)  // IDLE: idle line detected
#define USART_SR_RXNE (1U << 5)  // RXNE: receive data ready
#define USART_SR_TC (1U << 6)    // TC: transmission complete
#define USART_SR_TXE (1U << 7)   // TXE: transmit data register empty

#define USART_CR1_RE (1U << 2)         // RE: receiver on
#define USART_CR1_TE (1U << 3)         // TE: transmitter on
#define USART_CR1_PS (1U << 9)         // PS: odd parity
#define USART_CR1_PCE (1U << 10)       // PCE: parity on
#define USART_CR1_M (1U << 12)         // M: 9 data bits
#define USART_CR1_UE (1U << 13)        // UE: USART on
#define USART_CR2_STOP_Msk (3U << 12)  // STOP: stop bits
#define USART_CR3_RTSE (1U << 8)       // RTSE: RTS flow control
#define USART_CR3_CTSE (1U << 9)       // CTSE: CTS flow control

#define USART_DR_Msk 0x1FFU
#define USART_BRR_MIN 0x10U  // USARTDIV >= 1
#define USART_BRR_MAX 0xFFFFU

// Interrupt code layout of the contract constants.
#define USART_IT_REG_Pos 5  // 7:5 control register 1..3
#define USART_IT_REG_Msk 0x7U
#define USART_IT_BIT_Msk 0x1FU  // 4:0 enable bit
#define USART_IT_FLAG_Pos 8     // 11:8 flag bit in SR
#define USART_IT_FLAG_Msk 0xFU

// ---- SPI ------------------------------------------------------------------

#define SPI_CR1_SPE (1U << 6)          // SPE: SPI on
#define SPI_CR1_CONFIG_Msk 0xCFBFU     // every CR1 bit but SPE, CRCNEXT, CRCEN
#define SPI_I2SCFGR_I2SMOD (1U << 11)  // I2SMOD: I2S instead of SPI
#define SPI_DR_Msk 0xFFFFU

// ---- TIM ------------------------------------------------------------------

#define TIM_CR1_CEN (1U << 0)            // CEN: counter on
#define TIM_CR1_DIR_CMS_Msk (0x7U << 4)  // DIR, CMS: counting mode
#define TIM_CR1_CKD_Msk (0x3U << 8)      // CKD: dead-time/filter clock division
#define TIM_EGR_UG (1U << 0)             // UG: update generation
#define TIM_SR_UIF (1U << 0)             // UIF: update flag
#define TIM_CCER_CC1E (1U << 0)          // CCxE: capture enabled, 4 bits per channel
#define TIM_CCER_CC1P (1U << 1)          // CCxP: falling edge
#define TIM_CCMR_CCS_Msk 0x3U            // CCxS: channel direction / input select
#define TIM_CCMR_ICPSC_Msk 0xCU          // ICxPSC: input prescaler, at 3:2
#define TIM_CCMR_ICF_Pos 4               // ICxF: input filter
#define TIM_CCMR_ICF_Msk 0xF0U
#define TIM_IT_Msk 0x00FFU  // DIER interrupt enables

// ---- ADC ------------------------------------------------------------------

#define ADC_CR1_SCAN (1U << 8)            // SCAN: scan mode
#define ADC_CR1_DUALMOD_Msk (0xFU << 16)  // DUALMOD
#define ADC_CR2_ADON (1U << 0)            // ADON: converter on / start
#define ADC_CR2_CONT (1U << 1)            // CONT: continuous conversion
#define ADC_CR2_CAL (1U << 2)             // CAL: calibration running
#define ADC_CR2_RSTCAL (1U << 3)          // RSTCAL: calibration reset running
#define ADC_CR2_ALIGN (1U << 11)          // ALIGN: left aligned
#define ADC_CR2_EXTSEL_Msk (7U << 17)     // EXTSEL: regular trigger source
#define ADC_CR2_EXTTRIG (1U << 20)        // EXTTRIG: external trigger on
#define ADC_CR2_SWSTART (1U << 22)        // SWSTART: start regular conversion
#define ADC_CR2_TSVREFE (1U << 23)        // TSVREFE: temperature sensor and VREFINT on
#define ADC_SQR1_L_Pos 20                 // L: regular sequence length - 1
#define ADC_SQR1_L_Msk (0xFU << 20)
#define ADC_SQ_Msk 0x1FU  // SQx: one channel number
#define ADC_SMP_Msk 0x7U  // SMPx: one sample time
#define ADC_CHANNEL_MAX 17U
#define ADC_RANK_MAX 16U

// ---- polling bounds -------------------------------------------------------
// Loop counts, each poll a few cycles: generous against the datasheet times
// (HSE start-up 2 ms typ., PLL lock 200 us, page erase 40 ms max., half-word
// program 70 us max.) yet finite, so dead hardware cannot hang the caller.

#define RCC_HSI_STARTUP_POLLS 0x5000U
#define RCC_HSE_STARTUP_POLLS 0x8000U
#define RCC_PLL_LOCK_POLLS 0x5000U
#define RCC_SWITCH_POLLS 0x5000U
#define FLASH_ERASE_POLLS 0x000B0000U
#define FLASH_PROGRAM_POLLS 0x00002000U

// Poll until (reg & mask) == expect, at most `polls` reads. True when reached.
static inline bool rfkit_waitBits(const rfkit_reg32_t& reg, uint32_t mask, uint32_t expect,
                                  uint32_t polls) {
  for (uint32_t i = 0; i < polls; ++i) {
    if ((static_cast<uint32_t>(reg) & mask) == expect) {
      return true;
    }
  }
  return false;
}

// Bus clocks derived from SystemCoreClock and the APB prescalers in RCC_CFGR.
uint32_t rfkit_port_pclk1(void);
uint32_t rfkit_port_pclk2(void);
