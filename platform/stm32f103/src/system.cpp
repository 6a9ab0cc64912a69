// Clock tree set-up run by the reset handler: 72 MHz from the 8 MHz crystal
// through the PLL, or 64 MHz from the internal RC if the crystal does not
// start. Every wait is bounded; SystemCoreClock always tells the truth.
#include "stm32f103_regs.h"

uint32_t SystemCoreClock = RCC_HSI_HZ;

// Back to the reset clock tree: HSI as SYSCLK, PLL and HSE off, prescalers 1.
// Needed because a bootloader may hand over with the PLL already running,
// and the PLL can only be reconfigured while it is off.
static void resetClockTree(void) {
  RCC->CR |= RCC_CR_HSION;
  (void)rfkit_waitBits(RCC->CR, RCC_CR_HSIRDY, RCC_CR_HSIRDY, RCC_HSI_STARTUP_POLLS);
  RCC->CFGR &= ~(RCC_CFGR_SW_Msk | RCC_CFGR_MCO_Msk);
  (void)rfkit_waitBits(RCC->CFGR, RCC_CFGR_SWS_Msk, RCC_CFGR_SWS_HSI, RCC_SWITCH_POLLS);
  SystemCoreClock = RCC_HSI_HZ;
  RCC->CR &= ~(RCC_CR_PLLON | RCC_CR_CSSON);
  (void)rfkit_waitBits(RCC->CR, RCC_CR_PLLRDY, 0U, RCC_PLL_LOCK_POLLS);
  RCC->CR &= ~RCC_CR_HSEON;
  RCC->CR &= ~RCC_CR_HSEBYP;  // only writable with HSE off
  RCC->CFGR = 0U;
  RCC->CIR = RCC_CIR_ALL_CLEAR;
}

// Every peripheral back to its reset state, every interrupt line disabled
// and forgotten, SysTick stopped. A bootloader may hand over with peripherals
// running and their interrupts enabled (a USART with TXEIE set would
// interrupt forever once interrupts are taken), and the vector table still
// points at the bootloader's until main moves it.
static void resetPeripherals(void) {
  for (uint32_t i = 0; i < NVIC_REGISTER_WORDS; i++) {
    NVIC->ICER[i] = 0xFFFFFFFFU;
    NVIC->ICPR[i] = 0xFFFFFFFFU;
  }
  SysTick->CTRL = 0U;
  RCC->APB2RSTR = RCC_APB2RSTR_ALL;
  RCC->APB2RSTR = 0U;
  RCC->APB1RSTR = RCC_APB1RSTR_ALL;
  RCC->APB1RSTR = 0U;
  RCC->APB2ENR = 0U;
  RCC->APB1ENR = 0U;
  RCC->AHBENR = RCC_AHBENR_RESET;
}

// Start the PLL with the given source/multiplier and make it SYSCLK.
static bool runFromPll(uint32_t pllConfig) {
  // Two wait states and prefetch before the clock goes above 48 MHz.
  FLASH->ACR = (FLASH->ACR & ~FLASH_ACR_LATENCY_Msk) | FLASH_ACR_LATENCY_2 | FLASH_ACR_PRFTBE;
  // AHB /1, APB2 /1, APB1 /2 (APB1 must stay at or below 36 MHz).
  RCC->CFGR = RCC_CFGR_HPRE_DIV1 | RCC_CFGR_PPRE2_DIV1 | RCC_CFGR_PPRE1_DIV2 | pllConfig;
  RCC->CR |= RCC_CR_PLLON;
  if (!rfkit_waitBits(RCC->CR, RCC_CR_PLLRDY, RCC_CR_PLLRDY, RCC_PLL_LOCK_POLLS)) {
    RCC->CR &= ~RCC_CR_PLLON;
    return false;
  }
  RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_SW_Msk) | RCC_CFGR_SW_PLL;
  if (!rfkit_waitBits(RCC->CFGR, RCC_CFGR_SWS_Msk, RCC_CFGR_SWS_PLL, RCC_SWITCH_POLLS)) {
    RCC->CFGR &= ~RCC_CFGR_SW_Msk;  // stay on HSI
    RCC->CR &= ~RCC_CR_PLLON;
    return false;
  }
  return true;
}

void SystemInit(void) {
  resetPeripherals();
  resetClockTree();

  RCC->CR |= RCC_CR_HSEON;
  if (rfkit_waitBits(RCC->CR, RCC_CR_HSERDY, RCC_CR_HSERDY, RCC_HSE_STARTUP_POLLS)) {
    // 8 MHz crystal x 9 = 72 MHz.
    if (runFromPll(RCC_CFGR_PLLSRC_HSE | RCC_CFGR_PLLMULL9)) {
      SystemCoreClock = RCC_HSE_HZ * 9U;
      return;
    }
  }
  RCC->CR &= ~RCC_CR_HSEON;

  // No crystal: HSI / 2 x 16 = 64 MHz, the most the internal RC can give.
  if (runFromPll(RCC_CFGR_PLLMULL16)) {
    SystemCoreClock = (RCC_HSI_HZ / 2U) * 16U;
    return;
  }
  // No PLL either: the bare internal RC (APB1 stays /2; the baud rate
  // set-up reads the prescalers back, so UART timing still holds).
  SystemCoreClock = RCC_HSI_HZ;
}

// The reset handler is C; the contract's SystemInit has C++ linkage.
extern "C" void rfkit_port_system_init(void) {
  SystemInit();
}
