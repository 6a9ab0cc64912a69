// Busy-wait delays on the core's SysTick counter (nothing else uses it).
// They spin with interrupts enabled; interrupt time adds to the delay.
#pragma once

#include <stdint.h>

void delay10us(uint32_t u32Cnt);
void delay1ms(uint32_t u32Cnt);
