/*
 * Turns a carrier of base + step * channel into synthesizer settings. The carrier selects the
 * first matching row of a five-band table, which fixes the VCO divider, the LO multiplexer code
 * and two front-end fields. A threshold scan inside that row then picks the VCO sub-band. The
 * divider scales the base, the step and the mid frequency into fractional-N words (hz * divider /
 * 32 MHz * 2^24), with an optional ppm ratio alongside. Set_Frequency records the divider and
 * sub-band pair it used, which Set_Frequency_ForHop compares against, and Set_RxAdjustFrequency
 * reads the divider back from R1B3, so both depend on an earlier Set_Frequency.
 */
#include "pan312x_frequency.h"

#include <math.h>

#include "pan312x_regs.h"
#include "pan312x_transport.h"

// AFE segment (divider << 8 | sub-band) of the last programmed carrier; kept
// across chip resets so a hop inside the segment can skip reprogramming.
static uint8_t s_freq_afe_valid = 0;
// Set only at the end of a Set_Frequency call that passed both range checks. s_freq_afe_valid
// stays 0 until the first such call, so the first hop always programs.
static uint16_t s_freq_afe_seg = 0;

// Capacity of subbandMinHz. A row may use fewer: the 190-253 MHz row uses 7 and leaves a trailing
// 0 that the sub-band scan never reaches.
static constexpr uint8_t PAN312X_SUBBAND_MAX = 8;
static constexpr uint8_t PAN312X_VD_SW_LOW_SUBBANDS = 2;  // VD_SW 2 up to sub-band 2, then 1
static constexpr uint8_t PAN312X_VD_SW_LOW = 2;
static constexpr uint8_t PAN312X_VD_SW_HIGH = 1;
// Fixed-point scale of the ppm ratio 32 MHz * 1024 / carrier; e.g. 433.92 MHz gives 75.5, written
// as 75.
static constexpr uint32_t PAN312X_PPM_RATIO_SCALE = 1024u;

// Every row keeps carrier * divider between about 1.52 and 2.2 GHz, e.g. 127 MHz * 12 = 1.524 GHz
// and 550 MHz * 4 = 2.2 GHz. loMuxSel is the code whose s_loDivider entry equals divider.
typedef struct {
  uint32_t minHz;  // inclusive
  uint32_t maxHz;  // inclusive unless maxExclusive
  bool maxExclusive;
  uint8_t divider;    // VCO = carrier * divider
  uint8_t loMuxSel;   // R1B3_LO_MUX_SEL
  uint8_t comatchEn;  // R2C4_TRX_COMATCH_EN
  uint8_t lna2Icore;  // R2D9_RX_LNA2_ICORE
  uint8_t subbandCount;
  uint32_t subbandMinHz[PAN312X_SUBBAND_MAX];  // lower bound of each VCO sub-band
} pan312xBand_ts;

// Tested in this order.
static const pan312xBand_ts s_bands[] = {
    {127000000u,
     183000000u,
     false,
     12,
     4,
     0,
     4,
     8,
     {127000000u, 130000000u, 135000000u, 140000000u, 147000000u, 153000000u, 162000000u,
      170000000u}},
    {190000000u,
     253000000u,
     true,
     8,
     3,
     0,
     4,
     7,
     {190000000u, 195000000u, 203000000u, 210000000u, 220000000u, 230000000u, 243000000u, 0u}},
    {253000000u,
     367000000u,
     false,
     6,
     2,
     0,
     4,
     8,
     {253000000u, 260000000u, 270000000u, 280000000u, 293000000u, 307000000u, 323000000u,
      340000000u}},
    {380000000u,
     550000000u,
     false,
     4,
     1,
     0,
     4,
     8,
     {380000000u, 390000000u, 405000000u, 420000000u, 440000000u, 460000000u, 485000000u,
      510000000u}},
    {760000000u,
     1100000000u,
     false,
     2,
     0,
     1,
     10,
     8,
     {760000000u, 780000000u, 810000000u, 840000000u, 880000000u, 920000000u, 970000000u,
      1020000000u}},
};

// Divider of each R1B3_LO_MUX_SEL code 0..4.
static const uint8_t s_loDivider[] = {2, 4, 6, 8, 12};

// Returns the first row whose range holds hz, or null between 183 and 190, 367 and 380 or 550 and
// 760 MHz, and outside 127 MHz to 1.1 GHz. The 190-253 MHz row excludes its top, so exactly 253
// MHz falls to the next row with divider 6.
static const pan312xBand_ts* pan312x_find_band(uint32_t hz) {
  for (const pan312xBand_ts& b : s_bands) {
    const bool belowTop = b.maxExclusive ? hz < b.maxHz : hz <= b.maxHz;
    if (hz >= b.minHz && belowTop) {
      return &b;
    }
  }
  return nullptr;
}

// Returns the last index among the first subbandCount entries whose lower bound is at or below hz.
// Example: 433.92 MHz in the 380-550 MHz row passes 390, 405 and 420 MHz but not 440 MHz, giving
// sub-band 3.
static uint8_t pan312x_find_subband(const pan312xBand_ts* band, uint32_t hz) {
  uint8_t i = 0;
  while (i + 1u < band->subbandCount && hz >= band->subbandMinHz[i + 1u]) {
    i++;
  }
  return i;
}

uint8_t PAN312x_LoDividerOfCode(uint8_t lo_mux_sel) {
  return lo_mux_sel < sizeof(s_loDivider) ? s_loDivider[lo_mux_sel] : 0;
}

uint16_t PAN312x_Get_FrequencyAfeSegment(uint32_t final_hz) {
  const pan312xBand_ts* band = pan312x_find_band(final_hz);
  if (band == nullptr) {
    return PAN312X_AFE_SEGMENT_NONE;
  }
  // Divider in the high byte, sub-band in the low byte, e.g. 433.92 MHz gives 4 << 8 | 3 = 0x0403.
  // The largest divider is 12, so a real segment never equals PAN312X_AFE_SEGMENT_NONE.
  return (uint16_t)((band->divider << 8) | pan312x_find_subband(band, final_hz));
}

// value * divider / ref * 2^24 in double precision.
static double pan312x_synth_units(uint32_t hz, uint8_t divider) {
  return (double)hz * divider / PAN312X_REF_FREQ_HZ * PAN312X_FRACTION_SCALE;
}

void PAN312x_Set_Frequency(uint32_t base_frequency, uint32_t frequency_step,
                           uint16_t channel_number) {
  const uint32_t final_frequency = base_frequency + frequency_step * channel_number;
  const pan312xBand_ts* band = pan312x_find_band(final_frequency);
  if (band == nullptr) {
    return;  // no divider for it: leave every synthesizer word as it is
  }
  const double base_word = pan312x_synth_units(base_frequency, band->divider);
  // 2147483648 is 2^31, the limit of the int32 cast below. With divider 4 that limit is reached at
  // a base of 1.024 GHz.
  if (base_word >= 2147483648.0) {
    return;  // a base this far from the carrier has no synthesizer word
  }
  int32_t base_frequency_tmp = (int32_t)base_word;
  // Split into integer and fraction below; e.g. 25 kHz with divider 4 is 52,428.8 units.
  const float frequency_step_tmp = (float)pan312x_synth_units(frequency_step, band->divider);
  const float mid_frequency_tmp =
      (float)pan312x_synth_units(PAN312X_MID_FREQUENCY_HZ, band->divider);
  const uint8_t subband = pan312x_find_subband(band, final_frequency);

  uint8_t tmp = 0, vco_tmp = 0, vco_vd_sw_tmp = 0;
  // Each read's success is kept, so a register whose read failed is left untouched instead of
  // being written with fields built on a zero byte.
  const bool haveLo = PAN312xProp_Read(PROPERTY_ADDR_R1B3, &tmp);
  const bool haveVco = PAN312xProp_Read(PROPERTY_ADDR_R2D2, &vco_tmp);
  const bool haveVdSw = PAN312xProp_Read(PROPERTY_ADDR_R2D4, &vco_vd_sw_tmp);
  tmp = (uint8_t)((tmp & ~PROPERTY_MSK_R1B3_LO_MUX_SEL) |
                  (band->loMuxSel << PROPERTY_POS_R1B3_LO_MUX_SEL));
  vco_tmp = (uint8_t)((vco_tmp & ~PROPERTY_MSK_R2D2_PLL_VCO_FCSEL) |
                      (subband << PROPERTY_POS_R2D2_PLL_VCO_FCSEL));
  const uint8_t vdSw =
      subband <= PAN312X_VD_SW_LOW_SUBBANDS ? PAN312X_VD_SW_LOW : PAN312X_VD_SW_HIGH;
  vco_vd_sw_tmp = (uint8_t)((vco_vd_sw_tmp & ~PROPERTY_MSK_R2D4_PLL_VCO_VD_SW) |
                            (vdSw << PROPERTY_POS_R2D4_PLL_VCO_VD_SW));

  PAN312xProp_SetField(PROPERTY_ADDR_R2C4, PROPERTY_MSK_R2C4_TRX_COMATCH_EN,
                       PROPERTY_POS_R2C4_TRX_COMATCH_EN, band->comatchEn);
  PAN312xProp_SetField(PROPERTY_ADDR_R2D9, PROPERTY_MSK_R2D9_RX_LNA2_ICORE,
                       PROPERTY_POS_R2D9_RX_LNA2_ICORE, band->lna2Icore);
  if (haveLo) PAN312xProp_Write(PROPERTY_ADDR_R1B3, tmp);
  if (haveVco) PAN312xProp_Write(PROPERTY_ADDR_R2D2, vco_tmp);
  if (haveVdSw) PAN312xProp_Write(PROPERTY_ADDR_R2D4, vco_vd_sw_tmp);

  // The chip adds only the integer step per channel; the fraction, summed
  // over the channels, goes into the base word.
  const float step_int = truncf(frequency_step_tmp);
  const float freq_step_fraction = frequency_step_tmp - step_int;
  // Worked: fraction 0.8 on channel 10 adds round(8.0) = 8 units to the base word.
  base_frequency_tmp += (int32_t)roundf((float)channel_number * freq_step_fraction);

  (void)PAN312x_Set_PropertyB4(PROPERTY_ADDR_R195, (uint32_t)base_frequency_tmp);
  (void)PAN312x_Set_PropertyB2(PROPERTY_ADDR_R191, (uint16_t)(uint64_t)step_int);
  (void)PAN312x_Set_PropertyB2(PROPERTY_ADDR_R193, channel_number);
  PAN312xProp_Modify(PROPERTY_ADDR_R236, 0, PROPERTY_MSK_R236_HI_LO_SET);
  (void)PAN312x_Set_PropertyB3(PROPERTY_ADDR_R199, (uint32_t)mid_frequency_tmp);

  uint8_t ppm = 0;
  if (PAN312xProp_Read(PROPERTY_ADDR_R322, &ppm) && (ppm & PROPERTY_MSK_R322_REG_PPM_ENABLE)) {
    const float ratio =
        (float)PAN312X_REF_FREQ_HZ * (float)PAN312X_PPM_RATIO_SCALE / (float)final_frequency;
    // Across the supported bands the ratio runs from about 29 (1.1 GHz) to 258 (127 MHz), so the
    // high byte is 0 or 1.
    const uint32_t carrier_frequency = (uint32_t)ratio;
    uint8_t r14b = 0;
    // Two bytes go out starting at R14A: the ratio's low byte, then R14B's current value with the
    // ratio's high byte ORed in.
    if (PAN312xProp_Read(PROPERTY_ADDR_R14B, &r14b)) {
      // Earlier REG_FREQC_H bits are not cleared.
      const uint8_t words[2] = {(uint8_t)carrier_frequency,
                                (uint8_t)(r14b | (uint8_t)(carrier_frequency >> 8))};
      (void)PAN312x_Set_Property(PROPERTY_ADDR_R14A, sizeof(words), words);
    }
  }

  s_freq_afe_seg = PAN312x_Get_FrequencyAfeSegment(final_frequency);
  s_freq_afe_valid = 1;
}

void PAN312x_Set_RxAdjustFrequency(uint32_t AdjustFrequency) {
  uint8_t lo = 0;
  if (!PAN312xProp_Read(PROPERTY_ADDR_R1B3, &lo)) {
    return;
  }
  const uint8_t divider = PAN312x_LoDividerOfCode(
      (uint8_t)((lo & PROPERTY_MSK_R1B3_LO_MUX_SEL) >> PROPERTY_POS_R1B3_LO_MUX_SEL));
  if (divider == 0) {
    return;  // a divider code this driver never writes: no defined offset
  }
  const float word = (float)AdjustFrequency * (float)divider / (float)PAN312X_REF_FREQ_HZ *
                     (float)PAN312X_FRACTION_SCALE;
  (void)PAN312x_Set_PropertyB3(PROPERTY_ADDR_R199, (uint32_t)word);
}

// Writes R193 only. The base word and step stay as the last Set_Frequency left them, including the
// fractional correction it computed for its own channel number.
void PAN312x_Set_Frequency_Channel_Number(uint16_t channel_number) {
  (void)PAN312x_Set_PropertyB2(PROPERTY_ADDR_R193, channel_number);
}

uint8_t PAN312x_Set_Frequency_ForHop(uint32_t base_frequency, uint32_t frequency_step,
                                     uint16_t channel_number) {
  const uint16_t seg =
      PAN312x_Get_FrequencyAfeSegment(base_frequency + frequency_step * channel_number);
  // Skips only when a segment is recorded and the new carrier lies in a band. An out-of-band
  // carrier gives NONE and always reaches Set_Frequency, which then returns early, yet 1 is still
  // returned. On a skip nothing is written, not even the channel number.
  if (s_freq_afe_valid && seg == s_freq_afe_seg && seg != PAN312X_AFE_SEGMENT_NONE) {
    return 0;
  }
  PAN312x_Set_Frequency(base_frequency, frequency_step, channel_number);
  return 1;
}
