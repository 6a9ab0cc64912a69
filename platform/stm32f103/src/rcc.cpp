// Peripheral clock gating, ADC clock prescaler and the bus clock rates.
#include "stm32f103_regs.h"

void RCC_APB2PeriphClockCmd(uint32_t periph, FunctionalState state) {
  if (state != DISABLE) {
    RCC->APB2ENR |= periph;
  } else {
    RCC->APB2ENR &= ~periph;
  }
}

void RCC_APB1PeriphClockCmd(uint32_t periph, FunctionalState state) {
  if (state != DISABLE) {
    RCC->APB1ENR |= periph;
  } else {
    RCC->APB1ENR &= ~periph;
  }
}

void RCC_ADCCLKConfig(uint32_t pclk2Div) {
  uint32_t cfgr = RCC->CFGR;
  // Clears the whole ADCPRE field first, so the new divider replaces the old one instead of being
  // OR-ed into it.
  cfgr &= ~RCC_CFGR_ADCPRE_Msk;
  cfgr |= pclk2Div & RCC_CFGR_ADCPRE_Msk;
  RCC->CFGR = cfgr;
}

// PPREx field: 0xx = /1, 100 = /2, 101 = /4, 110 = /8, 111 = /16.
static uint32_t apbShift(uint32_t ppre) {
  // Example: PPRE = 5 (binary 101) has bit 2 set, so the shift is (5 & 3) + 1 = 2 and the bus runs
  // at a quarter of the core clock. Values 0..3 give shift 0.
  return (ppre & 4U) != 0U ? (ppre & 3U) + 1U : 0U;
}

uint32_t rfkit_port_pclk1(void) {
  uint32_t ppre = (RCC->CFGR & RCC_CFGR_PPRE1_Msk) >> RCC_CFGR_PPRE1_Pos;
  // Example: 72 MHz with PPRE1 = 4 gives 72 MHz >> 1 = 36 MHz.
  return SystemCoreClock >> apbShift(ppre);
}

uint32_t rfkit_port_pclk2(void) {
  uint32_t ppre = (RCC->CFGR & RCC_CFGR_PPRE2_Msk) >> RCC_CFGR_PPRE2_Pos;
  return SystemCoreClock >> apbShift(ppre);
}
