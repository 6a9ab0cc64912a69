// Look-up tables that turn the stored setting indices into frequencies, data
// rates, power levels and names, and the channel frequency rule.
#pragma once

#include <stdint.h>

#define RF_DEVICE_TYPE_COUNT 5
#define RF_BAUDRATE_COUNT 6
#define RF_TX_POWER_COUNT 41
#define RF_RGM_COUNT 2
#define RF_NAME_SIZE 20

// Hz of one channel-step unit: channelStep counts 10 kHz.
#define RF_STEP_UNIT_HZ (10u * 1000u)

// Carrier frequency in Hz: base + channel x step x 10 kHz, 32-bit unsigned.
#define SET_RF_FREQ_HZ(base, ch, step) \
  ((uint32_t)((uint32_t)(base) + (uint32_t)(ch) * (uint32_t)(step)*RF_STEP_UNIT_HZ))

// Frequencies are shown in MHz: Hz as single precision, divided in double.
#define RF_HZ_PER_MHZ 1000000.0
// Shown instead of the frequency when the chip cannot tune to it.
#define RF_OUT_OF_BAND_TEXT "OutOfBand"

// Base frequency of each device type (band variant), Hz.
extern const uint32_t rfBaseFreqList[RF_DEVICE_TYPE_COUNT];
// Air data rate of each rate index, bit/s.
extern const uint32_t rfBaudrateList[RF_BAUDRATE_COUNT];
// Output power of each power index, dBm: +20 at index 0 down to -20 at 40.
extern const int8_t rfTxPowerList[RF_TX_POWER_COUNT];
// Module name of each device type.
extern const char deviceNameList[RF_DEVICE_TYPE_COUNT][RF_NAME_SIZE];
// Regulator mode names: 0 LDO, 1 DCDC.
extern const char rf_rgm_name[RF_RGM_COUNT][RF_NAME_SIZE];
