#include "delay.h"

#include "mcu.h"

#define SYSTICK_RELOAD_MAX 0x00FFFFFFu
#define DELAY_PER_10US_DIV 100000u
#define DELAY_PER_1MS_DIV 1000u
// Each poll of the counter costs the core at least this many cycles, so this
// many polls per cycle of delay is always more than enough; it only stops a
// spin on a counter that is not running.
#define DELAY_POLLS_PER_CYCLE 4u

// Count elapsed core cycles across counter wraps instead of restarting the
// counter for every step: no time is lost between steps, so long delays stay
// accurate.
static void delay_cycles(uint64_t total) {
  SysTick->LOAD = SYSTICK_RELOAD_MAX;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
  uint32_t last = SysTick->VAL;
  uint64_t elapsed = 0;
  const uint64_t pollLimit = total * DELAY_POLLS_PER_CYCLE;
  for (uint64_t polls = 0; elapsed < total && polls < pollLimit; polls++) {
    uint32_t now = SysTick->VAL;
    // Down-counter: a 0 just after the clear reloads to the maximum next cycle.
    elapsed += (last - now) & SYSTICK_RELOAD_MAX;
    last = now;
  }
  SysTick->CTRL = SysTick->CTRL & ~SysTick_CTRL_ENABLE_Msk;
}

void delay10us(uint32_t u32Cnt) {
  delay_cycles((uint64_t)u32Cnt * (SystemCoreClock / DELAY_PER_10US_DIV));
}

void delay1ms(uint32_t u32Cnt) {
  delay_cycles((uint64_t)u32Cnt * (SystemCoreClock / DELAY_PER_1MS_DIV));
}
