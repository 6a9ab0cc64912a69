// Module supply current sense: the sense pin's voltage, measured against the MCU's
// internal reference so that the supply voltage cancels out.
#pragma once

#include <stdint.h>

#include "board_wiring.h"
#include "mcu.h"

#define ADC_INPUT_CHANNEL BOARD_CURRENT_SENSE_CHANNEL
#define ADC_REF_CHANNEL ADC_Channel_17  // VREFINT
#define ADC_REF_VOLTAGE 1.2             // volts, nominal VREFINT

extern ADC_InitTypeDef ADC_InitStructure;

// Set up and calibrate ADC1 (GPIOA clock and ADC prescaler already set).
void myADC_init(void);
// One conversion of channel chl, 12-bit right aligned; 0 if it never ends.
uint16_t myADC_getADC(uint8_t chl);
// PA1 in volts; 0.0 when the reference reads 0 (no valid measurement).
float myADC_getVoltageValue(void);
