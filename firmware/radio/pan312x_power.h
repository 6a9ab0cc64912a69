// PAN312x transmit power: one calibrated PA setting per whole dBm, taken
// from the table of the power path, module variant and frequency band.
#pragma once

#include <stdint.h>

typedef enum : uint8_t {
  POWER_LDO_0402 = 0,
  POWER_LDO_0603 = 1,
  POWER_DCDC_0402 = 2,
  POWER_DCDC_0603 = 3,
} PAN312xPowerSelect;

// Code c stands for (c - 20) dBm and is the table index.
typedef enum : uint8_t {
  POWER_N20dBm = 0,
  POWER_N19dBm = 1,
  POWER_N18dBm = 2,
  POWER_N17dBm = 3,
  POWER_N16dBm = 4,
  POWER_N15dBm = 5,
  POWER_N14dBm = 6,
  POWER_N13dBm = 7,
  POWER_N12dBm = 8,
  POWER_N11dBm = 9,
  POWER_N10dBm = 10,
  POWER_N9dBm = 11,
  POWER_N8dBm = 12,
  POWER_N7dBm = 13,
  POWER_N6dBm = 14,
  POWER_N5dBm = 15,
  POWER_N4dBm = 16,
  POWER_N3dBm = 17,
  POWER_N2dBm = 18,
  POWER_N1dBm = 19,
  POWER_0dBm = 20,
  POWER_1dBm = 21,
  POWER_2dBm = 22,
  POWER_3dBm = 23,
  POWER_4dBm = 24,
  POWER_5dBm = 25,
  POWER_6dBm = 26,
  POWER_7dBm = 27,
  POWER_8dBm = 28,
  POWER_9dBm = 29,
  POWER_10dBm = 30,
  POWER_11dBm = 31,
  POWER_12dBm = 32,
  POWER_13dBm = 33,
  POWER_14dBm = 34,
  POWER_15dBm = 35,
  POWER_16dBm = 36,
  POWER_17dBm = 37,
  POWER_18dBm = 38,
  POWER_19dBm = 39,
  POWER_20dBm = 40,
} PAN312xPowerdBm;

static constexpr uint8_t PAN312X_LDO_POWER_COUNT = 41;   // -20 .. +20 dBm
static constexpr uint8_t PAN312X_DCDC_POWER_COUNT = 34;  // -20 .. +13 dBm
static constexpr int8_t PAN312X_POWER_CODE_OFFSET_DBM = 20;

// Apply the table entry for PowerdBm at the carrier Frequency + FrequencyStep
// * ChannelNumber. Carriers outside the calibrated bands and codes beyond the
// path's table leave the PA as it is.
void PAN312x_Set_Power(uint32_t Frequency, uint32_t FrequencyStep, uint16_t ChannelNumber,
                       PAN312xPowerSelect PowerSelect, PAN312xPowerdBm PowerdBm);
void PAN312x_Set_Power_Ldo(uint16_t Power);
void PAN312x_Set_Power_Dcdc(uint32_t Power);
