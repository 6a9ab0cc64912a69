#include "delay.h"

#include "mcu.h"

#define SYSTICK_RELOAD_MAX 0x00FFFFFFu
#define SYSTICK_WRAP 0x01000000u
#define DELAY_PER_10US_DIV 100000u
#define DELAY_PER_1MS_DIV 1000u
// Each poll of the counter costs the core at least this many cycles, so this
// many polls per cycle of delay is always more than enough; it only stops a
// spin on a counter that is not running.
#define DELAY_POLLS_PER_CYCLE 4u

static void delay_cycles(uint32_t count, uint32_t cyclesPerStep) {
  SysTick->LOAD = SYSTICK_RELOAD_MAX;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
  const uint32_t threshold = SYSTICK_WRAP - cyclesPerStep;
  const uint32_t pollLimit = cyclesPerStep * DELAY_POLLS_PER_CYCLE;
  for (uint32_t i = 0; i < count; i++) {
    SysTick->VAL = 0;  // the counter restarts from the reload value
    for (uint32_t polls = 0; polls < pollLimit; polls++) {
      uint32_t v = SysTick->VAL;
      // 0 right after the restart means the reload has not happened yet.
      if (v != 0 && v <= threshold) {
        break;
      }
    }
  }
  SysTick->CTRL = SysTick->CTRL & ~SysTick_CTRL_ENABLE_Msk;
}

void delay10us(uint32_t u32Cnt) {
  delay_cycles(u32Cnt, SystemCoreClock / DELAY_PER_10US_DIV);
}

void delay1ms(uint32_t u32Cnt) {
  delay_cycles(u32Cnt, SystemCoreClock / DELAY_PER_1MS_DIV);
}
