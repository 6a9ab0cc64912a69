// Start-up of the image: vector table, reset handler and default handlers.
#include <stdint.h>
#include <stdio.h>

#include "mcu_handlers.h"
#include "mcu_port.h"

// Linker script symbols.
extern uint32_t _estack;  // top of RAM, initial main stack pointer
extern uint32_t _sidata;  // .data load address in flash
// _sdata.._edata is the RAM range .data is copied into, and _sbss.._ebss the range that is zeroed.
// Only the addresses of these symbols are used.
extern uint32_t _sdata;
extern uint32_t _edata;
extern uint32_t _sbss;
extern uint32_t _ebss;

// system.cpp defines this with C linkage and forwards it to SystemInit.
void rfkit_port_system_init(void);  // SystemInit, C++ linkage in mcu.h
// Runs the static constructors and init_array entries, which need .data and .bss in place first.
void __libc_init_array(void);
int main(void);

// Anything without its own handler stops here, where a debugger finds it.
void Default_Handler(void) {
  for (;;) {
  }
}

// Each handler below is a weak alias of Default_Handler. A strong definition with the same name
// elsewhere replaces it at link time; otherwise the vector points at the endless loop.
#define WEAK_DEFAULT __attribute__((weak, alias("Default_Handler")))

void NMI_Handler(void) WEAK_DEFAULT;
void HardFault_Handler(void) WEAK_DEFAULT;
void MemManage_Handler(void) WEAK_DEFAULT;
void BusFault_Handler(void) WEAK_DEFAULT;
void UsageFault_Handler(void) WEAK_DEFAULT;
void SVC_Handler(void) WEAK_DEFAULT;
void DebugMon_Handler(void) WEAK_DEFAULT;
void PendSV_Handler(void) WEAK_DEFAULT;
void SysTick_Handler(void) WEAK_DEFAULT;
void WWDG_IRQHandler(void) WEAK_DEFAULT;
void PVD_IRQHandler(void) WEAK_DEFAULT;
void TAMPER_IRQHandler(void) WEAK_DEFAULT;
void RTC_IRQHandler(void) WEAK_DEFAULT;
void FLASH_IRQHandler(void) WEAK_DEFAULT;
void RCC_IRQHandler(void) WEAK_DEFAULT;
void EXTI0_IRQHandler(void) WEAK_DEFAULT;
void EXTI1_IRQHandler(void) WEAK_DEFAULT;
void EXTI2_IRQHandler(void) WEAK_DEFAULT;
void EXTI3_IRQHandler(void) WEAK_DEFAULT;
void EXTI4_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel1_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel2_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel3_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel4_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel5_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel6_IRQHandler(void) WEAK_DEFAULT;
void DMA1_Channel7_IRQHandler(void) WEAK_DEFAULT;
void ADC1_2_IRQHandler(void) WEAK_DEFAULT;
void USB_HP_CAN1_TX_IRQHandler(void) WEAK_DEFAULT;
void USB_LP_CAN1_RX0_IRQHandler(void) WEAK_DEFAULT;
void CAN1_RX1_IRQHandler(void) WEAK_DEFAULT;
void CAN1_SCE_IRQHandler(void) WEAK_DEFAULT;
void EXTI9_5_IRQHandler(void) WEAK_DEFAULT;
void TIM1_BRK_IRQHandler(void) WEAK_DEFAULT;
void TIM1_UP_IRQHandler(void) WEAK_DEFAULT;
void TIM1_TRG_COM_IRQHandler(void) WEAK_DEFAULT;
void TIM1_CC_IRQHandler(void) WEAK_DEFAULT;
void TIM2_IRQHandler(void) WEAK_DEFAULT;
void TIM3_IRQHandler(void) WEAK_DEFAULT;
void TIM4_IRQHandler(void) WEAK_DEFAULT;
void I2C1_EV_IRQHandler(void) WEAK_DEFAULT;
void I2C1_ER_IRQHandler(void) WEAK_DEFAULT;
void I2C2_EV_IRQHandler(void) WEAK_DEFAULT;
void I2C2_ER_IRQHandler(void) WEAK_DEFAULT;
void SPI1_IRQHandler(void) WEAK_DEFAULT;
void SPI2_IRQHandler(void) WEAK_DEFAULT;
void USART1_IRQHandler(void) WEAK_DEFAULT;
void USART2_IRQHandler(void) WEAK_DEFAULT;
void USART3_IRQHandler(void) WEAK_DEFAULT;
void EXTI15_10_IRQHandler(void) WEAK_DEFAULT;
void RTCAlarm_IRQHandler(void) WEAK_DEFAULT;
void USBWakeUp_IRQHandler(void) WEAK_DEFAULT;
void TIM8_BRK_IRQHandler(void) WEAK_DEFAULT;
void TIM8_UP_IRQHandler(void) WEAK_DEFAULT;
void TIM8_TRG_COM_IRQHandler(void) WEAK_DEFAULT;
void TIM8_CC_IRQHandler(void) WEAK_DEFAULT;
void ADC3_IRQHandler(void) WEAK_DEFAULT;
void FSMC_IRQHandler(void) WEAK_DEFAULT;
void SDIO_IRQHandler(void) WEAK_DEFAULT;
void TIM5_IRQHandler(void) WEAK_DEFAULT;
void SPI3_IRQHandler(void) WEAK_DEFAULT;
void UART4_IRQHandler(void) WEAK_DEFAULT;
void UART5_IRQHandler(void) WEAK_DEFAULT;
void TIM6_IRQHandler(void) WEAK_DEFAULT;
void TIM7_IRQHandler(void) WEAK_DEFAULT;
void DMA2_Channel1_IRQHandler(void) WEAK_DEFAULT;
void DMA2_Channel2_IRQHandler(void) WEAK_DEFAULT;
void DMA2_Channel3_IRQHandler(void) WEAK_DEFAULT;
void DMA2_Channel4_5_IRQHandler(void) WEAK_DEFAULT;

// 16 core entries (initial stack pointer plus 15 exception slots) followed by the 60 device
// interrupts, the same count as NVIC_IRQ_COUNT.
#define VECTOR_TABLE_WORDS (16 + 60)

// The .isr_vector section lets the linker script place the table, and "used" stops the compiler
// from discarding it. The order is fixed by the hardware: entry 0 is the initial stack pointer,
// entry 1 the reset vector, then exceptions by number. The zeros are reserved slots.
__attribute__((section(".isr_vector"), used)) const rfkit_vector_t __Vectors[VECTOR_TABLE_WORDS] = {
    (rfkit_vector_t)(uintptr_t)&_estack,
    Reset_Handler,
    NMI_Handler,
    HardFault_Handler,
    MemManage_Handler,
    BusFault_Handler,
    UsageFault_Handler,
    0,
    0,
    0,
    0,
    SVC_Handler,
    DebugMon_Handler,
    0,
    PendSV_Handler,
    SysTick_Handler,
    // IRQ 0..59
    WWDG_IRQHandler,
    PVD_IRQHandler,
    TAMPER_IRQHandler,
    RTC_IRQHandler,
    FLASH_IRQHandler,
    RCC_IRQHandler,
    EXTI0_IRQHandler,
    EXTI1_IRQHandler,
    EXTI2_IRQHandler,
    EXTI3_IRQHandler,
    EXTI4_IRQHandler,
    DMA1_Channel1_IRQHandler,
    DMA1_Channel2_IRQHandler,
    DMA1_Channel3_IRQHandler,
    DMA1_Channel4_IRQHandler,
    DMA1_Channel5_IRQHandler,
    DMA1_Channel6_IRQHandler,
    DMA1_Channel7_IRQHandler,
    ADC1_2_IRQHandler,
    USB_HP_CAN1_TX_IRQHandler,
    USB_LP_CAN1_RX0_IRQHandler,
    CAN1_RX1_IRQHandler,
    CAN1_SCE_IRQHandler,
    EXTI9_5_IRQHandler,
    TIM1_BRK_IRQHandler,
    TIM1_UP_IRQHandler,
    TIM1_TRG_COM_IRQHandler,
    TIM1_CC_IRQHandler,
    TIM2_IRQHandler,
    TIM3_IRQHandler,
    TIM4_IRQHandler,
    I2C1_EV_IRQHandler,
    I2C1_ER_IRQHandler,
    I2C2_EV_IRQHandler,
    I2C2_ER_IRQHandler,
    SPI1_IRQHandler,
    SPI2_IRQHandler,
    USART1_IRQHandler,
    USART2_IRQHandler,
    USART3_IRQHandler,
    EXTI15_10_IRQHandler,
    RTCAlarm_IRQHandler,
    USBWakeUp_IRQHandler,
    TIM8_BRK_IRQHandler,
    TIM8_UP_IRQHandler,
    TIM8_TRG_COM_IRQHandler,
    TIM8_CC_IRQHandler,
    ADC3_IRQHandler,
    FSMC_IRQHandler,
    SDIO_IRQHandler,
    TIM5_IRQHandler,
    SPI3_IRQHandler,
    UART4_IRQHandler,
    UART5_IRQHandler,
    TIM6_IRQHandler,
    TIM7_IRQHandler,
    DMA2_Channel1_IRQHandler,
    DMA2_Channel2_IRQHandler,
    DMA2_Channel3_IRQHandler,
    DMA2_Channel4_5_IRQHandler,
};

// The array length is fixed by VECTOR_TABLE_WORDS, so this holds exactly when each rfkit_vector_t
// entry is one 32-bit word, as the hardware table layout requires.
_Static_assert(sizeof(__Vectors) == VECTOR_TABLE_WORDS * 4, "vector table: 16 + 60 entries");

// A bootloader may jump here with its own table, interrupts and SysTick
// still live. Put the core back in its reset state for this image: our
// table, no enabled or pending device interrupt, SysTick stopped.
static void quiesceCore(void) {
  // From here on, any exception taken uses this image's handlers.
  SCB->VTOR = (uint32_t)(uintptr_t)__Vectors;
  SysTick->CTRL = 0U;
  // Eight ICER/ICPR words cover 256 lines, more than the 60 used here. Writing ones disables and
  // unpends every line; zero bits in these registers have no effect.
  for (uint32_t i = 0; i < 8U; ++i) {
    NVIC->ICER[i] = 0xFFFFFFFFUL;
    NVIC->ICPR[i] = 0xFFFFFFFFUL;
  }
  // DSB makes the VTOR and NVIC writes complete, and ISB makes the following instructions see them
  // before interrupts are enabled again.
  __asm volatile("dsb\n\tisb" : : : "memory");
}

void Reset_Handler(void) {
  // Interrupts stay masked until .data, .bss, the clocks and the constructors are ready, so no
  // handler runs on uninitialised state.
  __disable_irq();
  quiesceCore();

  // Copies .data word by word from its flash load image to RAM. This relies on word-aligned linker
  // symbols; an empty section copies nothing.
  const uint32_t* src = &_sidata;
  for (uint32_t* dst = &_sdata; dst < &_edata;) {
    *dst++ = *src++;
  }
  // Zeroes .bss before any C code reads a static.
  for (uint32_t* dst = &_sbss; dst < &_ebss;) {
    *dst++ = 0U;
  }

  // Must come after the .data copy: system.cpp writes the initialised global SystemCoreClock, and
  // a later copy would put back its initial value.
  rfkit_port_system_init();
  // Constructors run after clock set-up, so any that derive timing from SystemCoreClock see the
  // final rate.
  __libc_init_array();
  // Diagnostics go out a character at a time, as on a serial console: an
  // unbuffered stdout needs no heap buffer and never holds back a line.
  setvbuf(stdout, NULL, _IONBF, 0);

  __enable_irq();  // reset state; a bootloader may have left PRIMASK set
  (void)main();
  for (;;) {
  }
}
