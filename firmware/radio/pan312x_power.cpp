/*
 * Chooses and applies the PA setting for one carrier. PAN312x_Set_Power computes the carrier,
 * takes the first band of s_powerBands that holds it, picks one of that band's four tables by
 * power path and module variant, and indexes it by the dBm code. PAN312x_Set_Power_Ldo splits an
 * LDO word into four PA properties. A DC-DC word first goes through that same routine with its low
 * 16 bits, then adds the DC-DC enable and the output trim.
 */
#include "pan312x_power.h"

#include "pan312x_power_tables.h"
#include "pan312x_regs.h"
#include "pan312x_transport.h"

typedef struct {
  uint32_t minHz;  // inclusive
  uint32_t maxHz;  // inclusive
  const uint16_t* ldo0603;
  const uint16_t* ldo0402;
  const uint32_t* dcdc0603;
  const uint32_t* dcdc0402;
} pan312xPowerBand_ts;

// Calibrated carrier ranges, tested in this order. The 127-183 MHz range
// shares the 420-445 MHz calibration.
static const pan312xPowerBand_ts s_powerBands[] = {
    {127000000u, 183000000u, pan31xx_ldo_power_0603_420_445mhz, pan31xx_ldo_power_0402_420_445mhz,
     pan31xx_dcdc_power_0603_420_445mhz, pan31xx_dcdc_power_0402_420_445mhz},
    {420000000u, 445000000u, pan31xx_ldo_power_0603_420_445mhz, pan31xx_ldo_power_0402_420_445mhz,
     pan31xx_dcdc_power_0603_420_445mhz, pan31xx_dcdc_power_0402_420_445mhz},
    {470000000u, 510000000u, pan31xx_ldo_power_0603_470_510mhz, pan31xx_ldo_power_0402_470_510mhz,
     pan31xx_dcdc_power_0603_470_510mhz, pan31xx_dcdc_power_0402_470_510mhz},
    {860000000u, 870000000u, pan31xx_ldo_power_0603_860_870mhz, pan31xx_ldo_power_0402_860_870mhz,
     pan31xx_dcdc_power_0603_860_870mhz, pan31xx_dcdc_power_0402_860_870mhz},
    {902000000u, 928000000u, pan31xx_ldo_power_0603_902_928mhz, pan31xx_ldo_power_0402_902_928mhz,
     pan31xx_dcdc_power_0603_902_928mhz, pan31xx_dcdc_power_0402_902_928mhz},
};

void PAN312x_Set_Power(uint32_t Frequency, uint32_t FrequencyStep, uint16_t ChannelNumber,
                       PAN312xPowerSelect PowerSelect, PAN312xPowerdBm PowerdBm) {
  // Worked example: base 433000000 Hz, step 25000 Hz and channel 4 give 433100000 Hz, which is
  // inside the 420-445 MHz band.
  const uint32_t freq_tmp = Frequency + FrequencyStep * ChannelNumber;
  const pan312xPowerBand_ts* band = nullptr;
  for (const pan312xPowerBand_ts& b : s_powerBands) {
    if (freq_tmp >= b.minHz && freq_tmp <= b.maxHz) {
      band = &b;
      break;
    }
  }
  // A carrier between bands, such as 450 MHz, writes nothing.
  if (band == nullptr) {
    return;
  }
  // A code beyond the path's table is refused: the PA keeps its setting.
  switch (PowerSelect) {
    case POWER_LDO_0603:
      if (PowerdBm < PAN312X_LDO_POWER_COUNT) PAN312x_Set_Power_Ldo(band->ldo0603[PowerdBm]);
      break;
    case POWER_LDO_0402:
      if (PowerdBm < PAN312X_LDO_POWER_COUNT) PAN312x_Set_Power_Ldo(band->ldo0402[PowerdBm]);
      break;
    case POWER_DCDC_0603:
      // Example: POWER_15dBm is code 35, past the 34 DC-DC entries, so it is refused here while
      // the LDO paths accept it.
      if (PowerdBm < PAN312X_DCDC_POWER_COUNT) PAN312x_Set_Power_Dcdc(band->dcdc0603[PowerdBm]);
      break;
    case POWER_DCDC_0402:
      if (PowerdBm < PAN312X_DCDC_POWER_COUNT) PAN312x_Set_Power_Dcdc(band->dcdc0402[PowerdBm]);
      break;
    default:
      break;
  }
}

void PAN312x_Set_Power_Ldo(uint16_t Power) {
  PAN312xProp_SetField(PROPERTY_ADDR_R2B2, PROPERTY_MSK_R2B2_VDD_PA_TRIM,
                       PROPERTY_POS_R2B2_VDD_PA_TRIM, PAN31XX_LDO_POWER_GET_VDD_PA_TRIM(Power));
  PAN312xProp_SetField(PROPERTY_ADDR_R14E, PROPERTY_MSK_R14E_PA_2ND_RAMP,
                       PROPERTY_POS_R14E_PA_2ND_RAMP, PAN31XX_LDO_POWER_GET_PA_2ND_RAMP(Power));
  PAN312xProp_SetField(PROPERTY_ADDR_R2D7, PROPERTY_MSK_R2D7_PA_BIAS_TRIM,
                       PROPERTY_POS_R2D7_PA_BIAS_TRIM, PAN31XX_LDO_POWER_GET_PA_BIAS_TRIM(Power));
  PAN312xProp_SetField(PROPERTY_ADDR_R2C6, PROPERTY_MSK_R2C6_PA_LP_SEL, PROPERTY_POS_R2C6_PA_LP_SEL,
                       PAN31XX_LDO_POWER_GET_LP_EN(Power));
}

void PAN312x_Set_Power_Dcdc(uint32_t Power) {
  // The cast keeps the low 16 bits, which carry the LDO fields, so every DC-DC setting rewrites
  // all four LDO properties first.
  PAN312x_Set_Power_Ldo((uint16_t)Power);
  // The enable bit is in the XDATA register space rather than the property space, under
  // R006_EN_DCDC_Msk.
  PAN312xXdata_Modify(XDATA_ADDR_R006, R006_EN_DCDC_Msk,
                      (uint8_t)(PAN31XX_DCDC_POWER_GET_DCDC_EN(Power) << R006_EN_DCDC_Pos));
  PAN312xProp_SetField(PROPERTY_ADDR_R2B4, PROPERTY_MSK_R2B4_DCDC_VOUT_TRIM,
                       PROPERTY_POS_R2B4_DCDC_VOUT_TRIM,
                       PAN31XX_DCDC_POWER_GET_DCDC_VOUT_TRIM(Power));
}
