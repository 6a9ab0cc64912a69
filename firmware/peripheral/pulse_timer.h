// Period measurement of a pulse train on one timer input (falling edges):
// TIM2 channel 2, TIM2 channel 3 on PB10 (partial remap 2) or TIM3 channel 4.
// Two consecutive edges make one measurement, reported with its frequency
// from the capture interrupt. One channel at a time: they share the state.
#pragma once

#include <stdint.h>

typedef void (*CaptureCallback)(uint32_t captureValue1, uint32_t captureValue2, uint32_t freq);

void pulseTimerTIM2_CH2_init(CaptureCallback cb);
void pulseTimerTIM2_CH3_init(CaptureCallback cb);
void pulseTimerTIM3_CH4_init(CaptureCallback cb);
void pulseTimerTIM2_CH3_disable(void);
// Chain entries of the capture interrupts (arguments unused).
void tim2ch2_callback(uint8_t status, uint32_t param);
void tim2ch3_callback(uint8_t status, uint32_t param);
void tim3ch4_callback(uint8_t status, uint32_t param);
// Timer counts between two captures of the free-running 16-bit counter: a
// capture equal to the first is one whole turn of it.
uint32_t pulseTimer_counts(uint16_t start, uint16_t end);
