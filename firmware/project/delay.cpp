#include "delay.h"

#include "mcu.h"

#define SYSTICK_RELOAD_MAX 0x00FFFFFFu
#define DELAY_PER_10US_DIV 100000u
#define DELAY_PER_1MS_DIV 1000u

// Wait on COUNTFLAG, one counter period per chunk of up to 2^24 cycles: the
// counter keeps running through interrupts, so interrupt time counts into the
// delay instead of adding to it, and a long delay loses only a few cycles
// per chunk. A flag poll costs the core more than one cycle, so `cycles`
// polls always outlast the wait; the bound only ends a spin on a counter
// that is not running.
static void delay_cycles(uint64_t total) {
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk;
  while (total > 0) {
    const uint32_t chunk =
        total > (uint64_t)SYSTICK_RELOAD_MAX + 1u ? SYSTICK_RELOAD_MAX + 1u : (uint32_t)total;
    SysTick->LOAD = chunk - 1u;
    SysTick->VAL = 0;  // also clears COUNTFLAG
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
    for (uint32_t polls = 0; polls < chunk; polls++) {
      if (SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk) break;
    }
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk;
    total -= chunk;
  }
}

void delay10us(uint32_t u32Cnt) {
  delay_cycles((uint64_t)u32Cnt * (SystemCoreClock / DELAY_PER_10US_DIV));
}

void delay1ms(uint32_t u32Cnt) {
  delay_cycles((uint64_t)u32Cnt * (SystemCoreClock / DELAY_PER_1MS_DIV));
}
