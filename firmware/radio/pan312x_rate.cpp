/*
 * Sets modulation, symbol rate and both deviations through chip property reads and writes. Each
 * rate path writes its rate and a channel filter choice, then the parts of a receive profile: the
 * IF code, the ADC and TIA settings, an R231 value, the receive IF offset, and an AGC table chosen
 * by the LO divider code read from R1B3. Rate B also sets or clears the IB-only and slope flags
 * and may run two-point calibration from s_twoPointRows. PAN312x_Set_Rx_Deviation reads the rate
 * back from R186..R188, so it must follow the rate setting; PAN312x_Set_Tx_Deviation stands alone.
 */
#include "pan312x_rate.h"

#include <math.h>

#include "pan312x_agc_tables.h"
#include "pan312x_bringup.h"
#include "pan312x_frequency.h"
#include "pan312x_regs.h"
#include "pan312x_transport.h"

// The index into this table is the rate-B code stored in R186, and only these exact values are
// accepted; for example 250000 is code 6.
const uint32_t PAN312x_RateB_Table[PAN312X_RATE_B_COUNT] = {
    50000, 62500, 80000, 100000, 125000, 200000, 250000, 400000, 500000, 1000000, 2000000,
};

// Receiver settings that follow from the rate.
typedef struct {
  uint32_t ifCode;  // 20-bit IF code = IF * 2^20 / 32 MHz
  uint8_t adcBwsel;
  uint8_t adcIfsel;
  uint8_t adcIbsel;
  uint8_t tiaBwsel;
  uint8_t tiaDcocBwsel;
  uint8_t tiaIbias;
  bool tiaCaptuneFull;  // R2D0 all ones instead of the RC calibration code
  uint8_t pe0db;
  uint32_t rxIfHz;
  // Only LO divider codes 0 and 1 have AGC tables; other codes get the IF offset but no AGC write.
  const uint8_t* agcDiv2;
  const uint8_t* agcDiv4;
} pan312xRxProfile_ts;

// Index 0 serves rate A and rate-B codes 0..8, index 1 serves code 9, and index 2 serves code 10.
// Worked ifCode: 500000 * 1048576 / 32000000 = 16384 = 0x4000.
static const pan312xRxProfile_ts s_profiles[] = {
    // rate A, rate B codes 0..8: 500 kHz IF
    {0x4000, 1, 1, 1, 2, 0, 4, false, 0x7D, 500000, Agc2_500Kbps_LoDiv2, Agc2_500Kbps_LoDiv4},
    // 1 Mbit/s: 1 MHz IF
    {0x8000, 2, 2, 1, 1, 0, 4, false, 0x8F, 1000000, Agc1Mbps_LoDiv2, Agc1Mbps_LoDiv4},
    // 2 Mbit/s: 2 MHz IF
    {0x10000, 3, 3, 3, 0, 1, 7, true, 0xA3, 2000000, Agc2Mbps_LoDiv2, Agc2Mbps_LoDiv4},
};

static constexpr uint8_t PAN312X_RATE_B_CODE_1M = 9;
static constexpr uint8_t PAN312X_RATE_B_CODE_2M = 10;
// Codes 0..4 (50000 to 125000 bit/s) set IB_ONLY and never calibrate.
static constexpr uint8_t PAN312X_RATE_B_LAST_NARROW = 4;       // codes up to here: no calibration
// Codes 0..7 set the slope-valid flag; codes 8..10 clear it.
static constexpr uint8_t PAN312X_RATE_B_LAST_SLOPE_VALID = 7;  // R30E slope valid up to here
// Example: code 6 (250000 bit/s) gives CHF_SEL 4; code 10 takes 0 instead.
static constexpr uint8_t PAN312X_CHF_SEL_RATE_B_TOP = 10;      // CHF_SEL = 10 - code
static constexpr uint8_t PAN312X_R2D0_KEEP_MSK = 0x81;
// Selecting rate B keeps the modulation type and bit 1 of R186.
static constexpr uint8_t PAN312X_R186_RATE_B_KEEP_MSK = 0x0E;
static constexpr uint8_t PAN312X_R2D0_FULL = 0xFE;
static constexpr uint8_t PAN312X_LO_CODE_DIV2 = 0;
static constexpr uint8_t PAN312X_LO_CODE_DIV4 = 1;
// LO divider codes 0..4 index refDiff; any higher code skips calibration.
static constexpr uint8_t PAN312X_LO_CODE_COUNT = 5;

// Rate A channel filter by rate code.
static constexpr uint16_t PAN312X_RATE_A_CODE_40K = 400;
static constexpr uint16_t PAN312X_RATE_A_CODE_10K = 100;
static constexpr uint16_t PAN312X_RATE_A_CODE_MIN = 2;
static constexpr uint8_t PAN312X_CHF_SEL_40K = 0xB;
static constexpr uint8_t PAN312X_CHF_SEL_10K_40K = 0xC;
static constexpr uint8_t PAN312X_CHF_SEL_BELOW_10K = 0xD;

// Two-point calibration: deviation and reference difference (per LO divider
// code 0..4) for a rate B code and modulation index; 0 = no defined value.
typedef struct {
  // A row matches when the rate code equals code1 with h equal to h1, or code2 with h equal to h2.
  // For both matches, each row's txDeviation equals rate * h / 2; for example, code 8 (500000
  // bit/s) at h 0.5 gives 125000.
  uint8_t code1;
  float h1;
  uint8_t code2;  // 0xFF: single match
  float h2;
  uint32_t txDeviation;
  uint16_t refDiff[PAN312X_LO_CODE_COUNT];
} pan312xTwoPointRow_ts;

// h is compared for exact equality. 200000 bit/s with 100000 Hz deviation (h exactly 1.0) finds
// the first row, while 101000 Hz finds none and skips calibration.
static const pan312xTwoPointRow_ts s_twoPointRows[] = {
    {5, 1.0f, 7, 0.5f, 100000, {205, 410, 614, 819, 1229}},
    {5, 0.5f, 0xFF, 0.0f, 50000, {102, 205, 307, 410, 614}},
    {6, 0.5f, 0xFF, 0.0f, 62500, {128, 256, 384, 512, 768}},
    {6, 1.0f, 8, 0.5f, 125000, {256, 512, 768, 1024, 1536}},
    {7, 1.0f, 0xFF, 0.0f, 200000, {410, 819, 1229, 1638, 2458}},
    {8, 1.0f, 9, 0.5f, 250000, {512, 1024, 1536, 2048, 3072}},
    {9, 1.0f, 10, 0.5f, 500000, {1024, 2048, 3072, 4096, 0}},
    {10, 1.0f, 0xFF, 0.0f, 1000000, {2048, 4096, 0, 0, 0}},
};

// Transmit deviation regimes.
static constexpr uint32_t PAN312X_TX_DEV_MAX = 1000000;
// Accepted transmit deviations are exactly 1000000 Hz, 2401..500000 Hz (wide) and 500..2400 Hz
// (narrow); any other value, including 500001..999999, writes nothing.
static constexpr uint32_t PAN312X_TX_DEV_WIDE_MAX = 500000;
static constexpr uint32_t PAN312X_TX_DEV_NARROW_MAX = 2400;
static constexpr uint32_t PAN312X_TX_DEV_MIN = 500;
static constexpr uint8_t PAN312X_FSK_DEV_MAX = 0xFF;
static constexpr uint8_t PAN312X_FSK_DEV_WIDE = 0x80;
static constexpr uint16_t PAN312X_IB_SCL_AT_MAX = 128;
static constexpr uint16_t PAN312X_IB_SCL_CAP = 511;
static constexpr uint16_t PAN312X_IB_SCL_NARROW = 1;
static constexpr uint32_t PAN312X_FSK_DEV_NARROW_SCALE = 128;
// The wide scale is deviation * 256 / 500000, truncated: 100000 Hz gives 51.2, so 51.
static constexpr double PAN312X_IB_SCL_SCALE = 256.0;

// Receive deviation regimes by modulation index h = 2 * dev / rate.
static constexpr float PAN312X_RX_H_MIN = 0.5f;
static constexpr float PAN312X_RX_H_ONE = 1.0f;
static constexpr float PAN312X_RX_H_MAX = 20.0f;
static constexpr double PAN312X_RX_DEV_SCALE = 16384.0;
static constexpr uint16_t PAN312X_RX_DEV_HIGH_H = 512;
static constexpr uint32_t PAN312X_FLTR_DEV_UNIT = 100;
static constexpr uint32_t PAN312X_DECIMAT_RATE_SPLIT = 10000;
static constexpr double PAN312X_DECIMAT_RATIO_DIGITS = 10000.0;
static constexpr double PAN312X_DECIMAT_NUMERATOR = 320000.0;
static constexpr double PAN312X_DECIMAT_NUM_LIMIT = 2147483648.0;

// ---- helpers -------------------------------------------------------------------------

static void pan312x_set_field(uint16_t addr, uint8_t msk, uint8_t pos, uint8_t value) {
  PAN312xProp_SetField(addr, msk, pos, value);
}

// On a failed read, *code is left untouched and false is returned; callers then skip the IF offset
// and the AGC load.
static bool pan312x_lo_code(uint8_t* code) {
  uint8_t v;
  if (!PAN312xProp_Read(PROPERTY_ADDR_R1B3, &v)) {
    return false;
  }
  *code = (uint8_t)((v & PROPERTY_MSK_R1B3_LO_MUX_SEL) >> PROPERTY_POS_R1B3_LO_MUX_SEL);
  return true;
}

// IF code into R151..R153; the upper bits of R153 are kept.
static void pan312x_write_if_code(uint32_t ifCode) {
  uint8_t r153;
  // A failed read of R153 skips all three writes, so R151 and R152 also keep their old values.
  if (!PAN312xProp_Read(PROPERTY_ADDR_R153, &r153)) {
    return;
  }
  // Bits 0..7 and 8..15 fill R151 and R152. Bits 16 and up, limited to the IF_H mask, replace only
  // those bits of R153.
  const uint8_t words[3] = {
      (uint8_t)ifCode, (uint8_t)(ifCode >> 8),
      (uint8_t)((r153 & ~PROPERTY_MSK_R153_IF_H) | ((ifCode >> 16) & PROPERTY_MSK_R153_IF_H))};
  (void)PAN312x_Set_Property(PROPERTY_ADDR_R151, sizeof(words), words);
}

static void pan312x_apply_front_end(const pan312xRxProfile_ts* p) {
  pan312x_set_field(PROPERTY_ADDR_R14E, PROPERTY_MSK_R14E_RX_ADC_BWSEL,
                    PROPERTY_POS_R14E_RX_ADC_BWSEL, p->adcBwsel);
  pan312x_set_field(PROPERTY_ADDR_R14D, PROPERTY_MSK_R14D_RX_ADC_IFSEL,
                    PROPERTY_POS_R14D_RX_ADC_IFSEL, p->adcIfsel);
  pan312x_set_field(PROPERTY_ADDR_R2D2, PROPERTY_MSK_R2D2_RX_ADC_IBSEL,
                    PROPERTY_POS_R2D2_RX_ADC_IBSEL, p->adcIbsel);
  pan312x_set_field(PROPERTY_ADDR_R2C6, PROPERTY_MSK_R2C6_RX_TIA_BWSEL,
                    PROPERTY_POS_R2C6_RX_TIA_BWSEL, p->tiaBwsel);
  pan312x_set_field(PROPERTY_ADDR_R2C3, PROPERTY_MSK_R2C3_RX_TIA_DCOC_BWSEL,
                    PROPERTY_POS_R2C3_RX_TIA_DCOC_BWSEL, p->tiaDcocBwsel);
  pan312x_set_field(PROPERTY_ADDR_R2D1, PROPERTY_MSK_R2D1_RX_TIA_IBIAS,
                    PROPERTY_POS_R2D1_RX_TIA_IBIAS, p->tiaIbias);
  // Only the 2 Mbit/s profile sets tiaCaptuneFull. The others write rc_code into the captune
  // field, so they use whatever rc_code holds at call time.
  if (p->tiaCaptuneFull) {
    PAN312xProp_Modify(PROPERTY_ADDR_R2D0, 0, PAN312X_R2D0_FULL);
  } else {
    PAN312xProp_Modify(PROPERTY_ADDR_R2D0, (uint8_t)~PAN312X_R2D0_KEEP_MSK,
                       (uint8_t)(rc_code << PROPERTY_POS_R2D0_RX_TIA_CAPTUNE));
  }
}

// Receive IF offset, then the AGC table of the divide-by-2 or -4 bands.
static void pan312x_apply_rx_if_and_agc(const pan312xRxProfile_ts* p, uint8_t lo) {
  PAN312x_Set_RxAdjustFrequency(p->rxIfHz);
  const uint8_t* agc = nullptr;
  if (lo == PAN312X_LO_CODE_DIV2) {
    agc = p->agcDiv2;
  } else if (lo == PAN312X_LO_CODE_DIV4) {
    agc = p->agcDiv4;
  }
  // The AGC table is written in two runs: its first PAN312X_AGC_BLOCK1_LEN bytes from R206, and
  // the next PAN312X_AGC_BLOCK2_LEN bytes from R21E.
  if (agc != nullptr) {
    (void)PAN312x_Set_Property(PROPERTY_ADDR_R206, PAN312X_AGC_BLOCK1_LEN, agc);
    (void)PAN312x_Set_Property(PROPERTY_ADDR_R21E, PAN312X_AGC_BLOCK2_LEN,
                               agc + PAN312X_AGC_BLOCK1_LEN);
  }
}

// ---- modulation and rate ---------------------------------------------------------------

void PAN312x_Set_ModulationType(PAN312xModulationSelect ModType) {
  uint8_t code;
  switch (ModType) {
    case MOD_2FSK:
    case MOD_4FSK:
    case MOD_2GFSK:
    case MOD_4GFSK:
      // The four FSK variants are written as their own enum value; MSK and GMSK reuse the 2FSK and
      // 2GFSK codes.
      code = ModType;
      break;
    case MOD_MSK:
      code = MOD_2FSK;
      break;
    case MOD_GMSK:
      code = MOD_2GFSK;
      break;
    default:
      return;  // would spill into the rate field
  }
  PAN312xProp_Modify(PROPERTY_ADDR_R186, PROPERTY_MSK_R186_REG_MODTYPE,
                     (uint8_t)(code << PROPERTY_POS_R186_REG_MODTYPE));
}

void PAN312x_Set_Symbol_RateA(uint16_t symbol_rate_a) {
  // Clearing SYMB_AB_SEL selects rate A; the value written to R188 has zeros outside SYMBRATE_A_H.
  pan312x_set_field(PROPERTY_ADDR_R186, PROPERTY_MSK_R186_REG_SYMB_AB_SEL,
                    PROPERTY_POS_R186_REG_SYMB_AB_SEL, 0);
  PAN312xProp_Write(PROPERTY_ADDR_R187, (uint8_t)symbol_rate_a);
  PAN312xProp_Write(PROPERTY_ADDR_R188,
                    (uint8_t)((symbol_rate_a >> 8) & PROPERTY_MSK_R188_REG_SYMBRATE_A_H));

  // Filter mapping by rate-A code: exactly 400 gives 0xB, 100..399 give 0xC, 2..99 give 0xD, and
  // 0, 1 or above 400 leave 0.
  uint8_t chf = 0;
  if (symbol_rate_a == PAN312X_RATE_A_CODE_40K) {
    chf = PAN312X_CHF_SEL_40K;
  } else if (symbol_rate_a >= PAN312X_RATE_A_CODE_10K && symbol_rate_a < PAN312X_RATE_A_CODE_40K) {
    chf = PAN312X_CHF_SEL_10K_40K;
  } else if (symbol_rate_a >= PAN312X_RATE_A_CODE_MIN && symbol_rate_a < PAN312X_RATE_A_CODE_10K) {
    chf = PAN312X_CHF_SEL_BELOW_10K;
  }
  pan312x_set_field(PROPERTY_ADDR_R150, PROPERTY_MSK_R150_REG_CHF_SEL,
                    PROPERTY_POS_R150_REG_CHF_SEL, chf);

  // Rate A always uses profile 0, the 500 kHz IF, and always sets slope valid.
  const pan312xRxProfile_ts* p = &s_profiles[0];
  pan312x_write_if_code(p->ifCode);
  pan312x_apply_front_end(p);
  uint8_t lo;
  if (pan312x_lo_code(&lo)) {
    pan312x_apply_rx_if_and_agc(p, lo);
  }
  pan312x_set_field(PROPERTY_ADDR_R30E, PROPERTY_MSK_R30E_REG_SLOPE_FREQ_VLD,
                    PROPERTY_POS_R30E_REG_SLOPE_FREQ_VLD, 1);
  PAN312xProp_Write(PROPERTY_ADDR_R231, p->pe0db);
}

static const pan312xTwoPointRow_ts* pan312x_two_point_row(uint8_t code, float h) {
  for (const pan312xTwoPointRow_ts& row : s_twoPointRows) {
    if ((row.code1 == code && row.h1 == h) || (row.code2 == code && row.h2 == h)) {
      return &row;
    }
  }
  return nullptr;
}

void PAN312x_Set_Symbol_RateB(uint32_t DataRate, uint32_t TxDeviation) {
  uint8_t code = 0;
  while (code < PAN312X_RATE_B_COUNT && PAN312x_RateB_Table[code] != DataRate) {
    code++;
  }
  if (code >= PAN312X_RATE_B_COUNT) {
    return;  // not a rate B rate: the chip keeps its current rate
  }
  // Example: 250000 bit/s with 125000 Hz deviation gives h = 1.0.
  const float h = 2.0f * (float)TxDeviation / (float)DataRate;

  uint8_t r186;
  // If R186 cannot be read, the rate-B selection is not written, yet the filter, profile and
  // calibration steps below still run.
  if (PAN312xProp_Read(PROPERTY_ADDR_R186, &r186)) {
    // Bits in PAN312X_R186_RATE_B_KEEP_MSK survive. The code goes to the SYMBRATE_B field,
    // SYMB_AB_SEL is set, and every other bit becomes 0.
    PAN312xProp_Write(PROPERTY_ADDR_R186, (uint8_t)((r186 & PAN312X_R186_RATE_B_KEEP_MSK) |
                                                    (code << PROPERTY_POS_R186_REG_SYMBRATE_B) |
                                                    PROPERTY_MSK_R186_REG_SYMB_AB_SEL));
  }
  const uint8_t chf =
      code < PAN312X_RATE_B_CODE_2M ? (uint8_t)(PAN312X_CHF_SEL_RATE_B_TOP - code) : 0;
  pan312x_set_field(PROPERTY_ADDR_R150, PROPERTY_MSK_R150_REG_CHF_SEL,
                    PROPERTY_POS_R150_REG_CHF_SEL, chf);

  const pan312xRxProfile_ts* p = &s_profiles[code == PAN312X_RATE_B_CODE_2M   ? 2
                                             : code == PAN312X_RATE_B_CODE_1M ? 1
                                                                              : 0];
  pan312x_write_if_code(p->ifCode);
  pan312x_apply_front_end(p);
  PAN312xProp_Write(PROPERTY_ADDR_R231, p->pe0db);
  uint8_t lo = 0;
  const bool haveLo = pan312x_lo_code(&lo);
  if (haveLo) {
    pan312x_apply_rx_if_and_agc(p, lo);
  }
  pan312x_set_field(PROPERTY_ADDR_R30E, PROPERTY_MSK_R30E_REG_SLOPE_FREQ_VLD,
                    PROPERTY_POS_R30E_REG_SLOPE_FREQ_VLD,
                    code <= PAN312X_RATE_B_LAST_SLOPE_VALID ? 1 : 0);

  if (code <= PAN312X_RATE_B_LAST_NARROW) {
    pan312x_set_field(PROPERTY_ADDR_R157, PROPERTY_MSK_R157_IB_ONLY, PROPERTY_POS_R157_IB_ONLY, 1);
    return;
  }
  pan312x_set_field(PROPERTY_ADDR_R157, PROPERTY_MSK_R157_IB_ONLY, PROPERTY_POS_R157_IB_ONLY, 0);
  // Only calibrate with a defined deviation and reference difference.
  const pan312xTwoPointRow_ts* row = pan312x_two_point_row(code, h);
  // Example: code 6 at h 1.0 with LO code 1 gives refDiff 512 and calibrates with 125000 Hz. Code
  // 9 at h 1.0 with LO code 4 has refDiff 0 and is skipped.
  if (row == nullptr || !haveLo || lo >= PAN312X_LO_CODE_COUNT || row->refDiff[lo] == 0) {
    return;
  }
  PAN312x_Two_Point_Calibration(code, row->txDeviation, row->refDiff[lo]);
}

// ---- deviation ----------------------------------------------------------------------------

void PAN312x_Set_Tx_Deviation(uint32_t tx_deviation) {
  uint8_t fskDev;
  uint16_t scale;
  if (tx_deviation == PAN312X_TX_DEV_MAX) {
    fskDev = PAN312X_FSK_DEV_MAX;
    scale = PAN312X_IB_SCL_AT_MAX;
  } else if (tx_deviation > PAN312X_TX_DEV_NARROW_MAX && tx_deviation <= PAN312X_TX_DEV_WIDE_MAX) {
    fskDev = PAN312X_FSK_DEV_WIDE;
    const double s = (double)tx_deviation * PAN312X_IB_SCL_SCALE / PAN312X_TX_DEV_WIDE_MAX;
    scale = s > PAN312X_IB_SCL_CAP ? PAN312X_IB_SCL_CAP : (uint16_t)s;
  } else if (tx_deviation >= PAN312X_TX_DEV_MIN && tx_deviation <= PAN312X_TX_DEV_NARROW_MAX) {
    // Example: 1200 Hz gives fskDev 1200 * 128 / 2400 = 64, with scale 1.
    fskDev = (uint8_t)(tx_deviation * PAN312X_FSK_DEV_NARROW_SCALE / PAN312X_TX_DEV_NARROW_MAX);
    scale = PAN312X_IB_SCL_NARROW;
  } else {
    return;
  }
  // R15A takes the 16-bit scale through PAN312x_Set_PropertyB2.
  PAN312xProp_Write(PROPERTY_ADDR_R142, fskDev);
  (void)PAN312x_Set_PropertyB2(PROPERTY_ADDR_R15A, scale);
}

// The rate the chip is programmed with, or 0 when it holds no known rate.
static uint32_t pan312x_programmed_rate(void) {
  uint8_t r186;
  if (!PAN312xProp_Read(PROPERTY_ADDR_R186, &r186)) {
    // Any failed read gives 0, which makes PAN312x_Set_Rx_Deviation write nothing.
    return 0;
  }
  // With SYMB_AB_SEL set, the rate comes from the rate-B table, and an out-of-range code gives 0.
  // Otherwise the rate-A code from R187 and the masked R188 is scaled by PAN312X_RATE_A_UNIT_BPS.
  if (r186 & PROPERTY_MSK_R186_REG_SYMB_AB_SEL) {
    const uint8_t code =
        (uint8_t)((r186 & PROPERTY_MSK_R186_REG_SYMBRATE_B) >> PROPERTY_POS_R186_REG_SYMBRATE_B);
    return code < PAN312X_RATE_B_COUNT ? PAN312x_RateB_Table[code] : 0;
  }
  uint8_t lo, hi;
  if (!PAN312xProp_Read(PROPERTY_ADDR_R187, &lo) || !PAN312xProp_Read(PROPERTY_ADDR_R188, &hi)) {
    return 0;
  }
  return ((uint32_t)(hi & PROPERTY_MSK_R188_REG_SYMBRATE_A_H) << 8 | lo) * PAN312X_RATE_A_UNIT_BPS;
}

void PAN312x_Set_Rx_Deviation(uint32_t rx_deviation) {
  const uint32_t data_rate = pan312x_programmed_rate();
  if (data_rate == 0) {
    return;
  }
  const float h = 2.0f * (float)rx_deviation / (float)data_rate;
  if (h >= PAN312X_RX_H_MIN && h <= PAN312X_RX_H_ONE) {
    // Example: 50000 Hz at 100000 bit/s gives h 1.0 and 50000 * 16384 / 100000 / 8 / 2 = 512, the
    // same value the high-h path always passes.
    const double t = (double)rx_deviation * PAN312X_RX_DEV_SCALE / data_rate / 8 / 2;
    PAN312x_Set_Rx_Deviation_H_BelowOne((uint16_t)(uint32_t)t);
  } else if (h > PAN312X_RX_H_ONE && h <= PAN312X_RX_H_MAX) {
    PAN312x_Set_Rx_Deviation_H_HighOne(PAN312X_RX_DEV_HIGH_H, rx_deviation, data_rate);
  }
}

static void pan312x_write_rx_dev_outer(uint16_t rx_deviation_tmp) {
  // The 16-bit value goes to R146 and R147 in one call, with its high byte limited to the R147
  // outer-deviation mask.
  const uint8_t words[2] = {
      (uint8_t)rx_deviation_tmp,
      (uint8_t)((rx_deviation_tmp >> 8) & PROPERTY_MSK_R147_REG_RX_TR_DEV_OUTER_H)};
  (void)PAN312x_Set_Property(PROPERTY_ADDR_R146, sizeof(words), words);
}

void PAN312x_Set_Rx_Deviation_H_BelowOne(uint16_t rx_deviation_tmp) {
  pan312x_write_rx_dev_outer(rx_deviation_tmp);
  uint8_t r13e;
  if (PAN312xProp_Read(PROPERTY_ADDR_R13E, &r13e)) {
    // Below h 1 the filter deviation is zeroed: R13D becomes 0 and the high field of R13E is
    // cleared while its other bits stay. Both decimation enables are then turned off.
    const uint8_t words[2] = {0, (uint8_t)(r13e & ~PROPERTY_MSK_R13E_REG_FLTR_DEV_H)};
    (void)PAN312x_Set_Property(PROPERTY_ADDR_R13D, sizeof(words), words);
  }
  pan312x_set_field(PROPERTY_ADDR_R14B, PROPERTY_MSK_R14B_HIGH_DEV_DECIMAT_EN,
                    PROPERTY_POS_R14B_HIGH_DEV_DECIMAT_EN, 0);
  pan312x_set_field(PROPERTY_ADDR_R252, PROPERTY_MSK_R252_DECIMAT_LAST_MANU_EN,
                    PROPERTY_POS_R252_DECIMAT_LAST_MANU_EN, 0);
}

// Channel filter for a receive bandwidth of 2 * deviation.
static uint8_t pan312x_chf_sel(uint32_t symbrate_rbw) {
  static const uint32_t kAbove[] = {1000000, 500000, 400000, 250000, 200000, 125000,
                                    100000,  80000,  62500,  50000,  40000};
  static constexpr uint32_t kExact = 40000;
  static constexpr uint32_t kNarrow = 10000;
  // The bounds descend, and the result counts how many bounds are at or above the bandwidth. For
  // example, 300000 passes 1000000, 500000 and 400000 and exceeds 250000, giving 3. Above 1000000
  // gives 0, exactly 40000 gives 11, 10001..39999 give 12, and 10000 or less gives 13.
  uint8_t sel = 0;
  for (uint32_t bound : kAbove) {
    if (symbrate_rbw > bound) {
      return sel;
    }
    sel++;
  }
  if (symbrate_rbw == kExact) {
    return sel;  // 11
  }
  return symbrate_rbw > kNarrow ? (uint8_t)(sel + 1) : (uint8_t)(sel + 2);
}

void PAN312x_Set_Rx_Deviation_H_HighOne(uint16_t rx_deviation_tmp, uint32_t rx_deviation,
                                        uint32_t data_rate) {
  if (data_rate == 0) {
    return;
  }
  pan312x_write_rx_dev_outer(rx_deviation_tmp);
  // Example: 150000 Hz gives fltr_dev 1500 = 0x5DC. 0xDC goes to R13D, and the higher bits,
  // limited by the FLTR_DEV_H mask, go into R13E.
  const uint16_t fltr_dev = (uint16_t)(rx_deviation / PAN312X_FLTR_DEV_UNIT);
  uint8_t r13e;
  if (PAN312xProp_Read(PROPERTY_ADDR_R13E, &r13e)) {
    // Bit 0 of R13E is OR-ed, not replaced.
    const uint8_t words[2] = {
        (uint8_t)fltr_dev, (uint8_t)(r13e | ((fltr_dev >> 8) & PROPERTY_MSK_R13E_REG_FLTR_DEV_H))};
    (void)PAN312x_Set_Property(PROPERTY_ADDR_R13D, sizeof(words), words);
  }
  const uint32_t symbrate_rbw = 2u * rx_deviation;
  pan312x_set_field(PROPERTY_ADDR_R150, PROPERTY_MSK_R150_REG_CHF_SEL,
                    PROPERTY_POS_R150_REG_CHF_SEL, pan312x_chf_sel(symbrate_rbw));
  // Decimation is on only when 2 * deviation exceeds the rate.
  const uint8_t decimate = symbrate_rbw > data_rate ? 1 : 0;
  pan312x_set_field(PROPERTY_ADDR_R14B, PROPERTY_MSK_R14B_HIGH_DEV_DECIMAT_EN,
                    PROPERTY_POS_R14B_HIGH_DEV_DECIMAT_EN, decimate);
  pan312x_set_field(PROPERTY_ADDR_R252, PROPERTY_MSK_R252_DECIMAT_LAST_MANU_EN,
                    PROPERTY_POS_R252_DECIMAT_LAST_MANU_EN, decimate);

  // Example: 2 * 150000 = 300000 against 100000 bit/s. Both are at least 10000, so a = b = 8 and
  // the ratio rounds to 3.0000.
  const double a = symbrate_rbw < PAN312X_DECIMAT_RATE_SPLIT ? 16.0 : 8.0;
  const double b = data_rate < PAN312X_DECIMAT_RATE_SPLIT ? 16.0 : 8.0;
  const double high_dev_decimat_num =
      round(a * symbrate_rbw / b / data_rate * PAN312X_DECIMAT_RATIO_DIGITS) /
      PAN312X_DECIMAT_RATIO_DIGITS;
  // Continuing: 320000 / 3.0 = 106666.67, truncated to 106666 = 0x1A0AA. Bytes 0xAA and 0xA0 and
  // the bits from 16 up go to the three properties starting at R250.
  const double quotient = PAN312X_DECIMAT_NUMERATOR / high_dev_decimat_num;
  if (!(quotient < PAN312X_DECIMAT_NUM_LIMIT)) {
    return;  // the ratio is too small for a count the cast can hold
  }
  const int32_t decimat_last_manu_num = (int32_t)quotient;
  uint8_t r252;
  // The high count bits are OR-ed into R252 rather than replacing its field. A failed read skips
  // the count, while the decimation enables above are already set.
  if (PAN312xProp_Read(PROPERTY_ADDR_R252, &r252)) {
    const uint8_t words[3] = {(uint8_t)decimat_last_manu_num, (uint8_t)(decimat_last_manu_num >> 8),
                              (uint8_t)(r252 | ((decimat_last_manu_num >> 16) &
                                                PROPERTY_MSK_R252_DECIMAT_LAST_MANU_NUM_H))};
    (void)PAN312x_Set_Property(PROPERTY_ADDR_R250, sizeof(words), words);
  }
}
