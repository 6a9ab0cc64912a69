// The application's own steps of start-up and of the main loop, callable on
// their own so that a test can run one step on the simulated board.
#pragma once

#include <stdint.h>

// Port and peripheral clocks, the ADC clock divider.
void rcc_init(void);
// The 200 us application tick (buzzer waveform, stopwatch, scheduler).
void TIM3_CALLBACK(void);
// Frame hand-over from the serial links (interrupt context).
void UART1_CALLBACK(uint8_t* buf, uint16_t len);
void UART3_CALLBACK(uint8_t* buf, uint16_t len);
// Start-up: the page table and its fields from the stored settings.
void app_uiInit(void);
// The 500 ms work: module current, RSSI, edit blink.
void app_slowWork(void);
// Module supply current in mA from the sense voltage on PA1.
float app_moduleCurrent_mA(float volts);

// Millisecond stopwatch of the test controller, advanced by the tick.
extern volatile uint32_t rfTxAndGetAckTime_ms;
