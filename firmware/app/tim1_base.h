// The TIM1 time base: an update interrupt every period_us + 1 microseconds
// that calls one client callback (the application's 200 us tick).
#pragma once

#include <stdint.h>

typedef void (*TIM_CALLBACK)(void);

// Start TIM1 with the given period and client callback.
void myTim1_init(uint32_t period_us, TIM_CALLBACK cb);
// The time base's node callback on the TIM1 chain.
void tim1_callback(uint8_t status, uint32_t param);
