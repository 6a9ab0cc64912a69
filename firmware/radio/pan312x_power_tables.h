// Calibrated PA tables, indexed by PAN312xPowerdBm. LDO tables cover
// -20..+20 dBm, DC-DC tables -20..+13 dBm.
#pragma once

#include <stdint.h>

#include "pan312x_power.h"

// Each entry is one 16-bit LDO word per dBm code 0..40, indexed by PAN312xPowerdBm and handed to
// PAN312x_Set_Power_Ldo; each band has a 0603 and a 0402 table.
extern const uint16_t pan31xx_ldo_power_0603_420_445mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0603_470_510mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0603_860_870mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0603_902_928mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0402_420_445mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0402_470_510mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0402_860_870mhz[PAN312X_LDO_POWER_COUNT];
extern const uint16_t pan31xx_ldo_power_0402_902_928mhz[PAN312X_LDO_POWER_COUNT];

// DC-DC words are 32 bits: the low 16 bits form an LDO word, and the PAN31XX_DCDC_POWER_GET_
// macros read the enable and output trim from the same word. With 34 entries, codes 34..40 have no
// entry.
extern const uint32_t pan31xx_dcdc_power_0603_420_445mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0603_470_510mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0603_860_870mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0603_902_928mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0402_420_445mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0402_470_510mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0402_860_870mhz[PAN312X_DCDC_POWER_COUNT];
extern const uint32_t pan31xx_dcdc_power_0402_902_928mhz[PAN312X_DCDC_POWER_COUNT];
