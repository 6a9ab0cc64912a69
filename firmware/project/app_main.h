// The application's own steps of start-up and of the main loop, callable on
// their own so that a test can run one step on the simulated board.
#pragma once

#include <stdint.h>

#include "keypad.h"

// Port and peripheral clocks, the ADC clock divider.
void rcc_init(void);
// The 200 us application tick (buzzer waveform, stopwatch, scheduler).
void TIM3_CALLBACK(void);
// Frame hand-over from the serial links (interrupt context).
void UART1_CALLBACK(uint8_t* buf, uint16_t len);
// In the UART3 image and in the object module (whoever links the console).
void UART3_CALLBACK(uint8_t* buf, uint16_t len);
// Start-up: the page table and its fields from the stored settings.
void app_uiInit(void);
// The 500 ms work: module current, RSSI, edit blink, continuous-receive
// statistics.
void app_slowWork(void);
// Module supply current in mA from the sense voltage on PA1.
float app_moduleCurrent_mA(float volts);
// Carrier frequency of the stored settings, Hz.
uint32_t app_frequencyHz(void);
// The radio finished a transmission: a serial frame waiting for it may go.
void app_bridgeTxDone(void);
// One pass of the main loop. Kept a function of its own in the image: a
// debugger breaks on it by name, and the simulator's emulated core finds the
// loop's head by it.
__attribute__((noinline)) void app_loopPass(void);

// Last result of KeyValueChange, read by the key dispatch.
extern KeyParamExt_ts* getKeyReturn;
