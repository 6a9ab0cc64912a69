// Data rate and deviation: the rate A / rate B choice, receiver profiles and
// IF codes, channel filter, two-point calibration pairs, deviation regimes.
#include <gtest/gtest.h>

#include <vector>

#include "pan312x_agc_tables.h"
#include "pan312x_bringup.h"
#include "pan312x_radio.h"
#include "pan312x_rate.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using Rate = FakeChipTest;

// Takes bits hi..lo inclusive, shifted down, e.g. bits(0xC5, 7, 4) = 0xC.
int bits(std::uint8_t v, int hi, int lo) {
  return (v >> lo) & ((1 << (hi - lo + 1)) - 1);
}

// Reads 37 consecutive registers from 0x0600 to compare with one AGC table.
std::vector<std::uint8_t> agcOnChip(const FakeChip& chip) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < 37; ++i) v.push_back(chip.propAt(static_cast<std::uint16_t>(0x0600 + i)));
  return v;
}

TEST_F(Rate, ServiceDefaultsTenKbitFiveKhz) {
  // rc_code ends up in the TIA cap trim: 0x81 | 0x15 << 1 = 0xAB.
  rc_code = 0x15;
  chip.prop(0x052D) = 0x01;  // 433 MHz band: divide by 4
  chip.prop(0x074A) = 0xFF;  // R2D0
  PAN312x_Set_Tx_Deviation(5000);
  // Rate A code 100 means 10 kbit/s, one step per 100 bit/s, as the record cases 2400 → 24 show.
  PAN312x_Set_Symbol_RateA(100);
  PAN312x_Set_Rx_Deviation(5000);

  EXPECT_EQ(chip.propAt(0x043C), 0x80);   // R142
  EXPECT_EQ(chip.propLe(0x0454, 2), 2u);  // in-band scale code
  EXPECT_EQ(chip.propAt(0x0501), 100);    // rate A code
  EXPECT_EQ(chip.propAt(0x0502), 0);
  EXPECT_EQ(bits(chip.propAt(0x0500), 0, 0), 0);
  EXPECT_EQ(bits(chip.propAt(0x044A), 7, 4), 0xC);       // CHF_SEL
  EXPECT_EQ(chip.propLe(0x044B, 3) & 0xFFFFF, 0x4000u);  // 500 kHz IF
  EXPECT_EQ(bits(chip.propAt(0x0448), 7, 6), 1);
  EXPECT_EQ(bits(chip.propAt(0x0447), 6, 5), 1);
  EXPECT_EQ(bits(chip.propAt(0x074C), 7, 6), 1);
  EXPECT_EQ(bits(chip.propAt(0x0740), 5, 4), 2);
  EXPECT_EQ(bits(chip.propAt(0x073D), 2, 2), 0);
  EXPECT_EQ(bits(chip.propAt(0x074B), 5, 3), 4);
  EXPECT_EQ(chip.propAt(0x074A), 0x81 | (0x15 << 1));  // RC code in the TIA cap trim
  EXPECT_EQ(chip.propLe(0x0513, 3), 0x100000u);        // 500 kHz offset, divide by 4
  EXPECT_EQ(agcOnChip(chip),
            std::vector<std::uint8_t>(Agc2_500Kbps_LoDiv4, Agc2_500Kbps_LoDiv4 + 37));
  EXPECT_EQ(bits(chip.propAt(0x0788), 1, 1), 1);
  EXPECT_EQ(chip.propAt(0x062B), 0x7D);
  // h = 1: the below-one regime with 512.
  EXPECT_EQ(chip.propLe(0x0440, 2), 0x0200u);
  EXPECT_EQ(bits(chip.propAt(0x0445), 6, 6), 0);
}

struct RecordRateCase {
  std::uint32_t dataRate;
  bool rateB;
  int code;  // rate A code or rate B index
  int chf;
};

class RecordRate : public Rate, public ::testing::WithParamInterface<RecordRateCase> {};

// Record rates up to 40 kbit/s use rate A, with bit 0 of 0x0500 clear and a code of rate / 100
// truncated (2450 → 24). 50 and 125 kbit/s switch to rate B, with the index in bits 7..4. Code 400
// = 0x190 needs nine bits: 0x90 goes in 0x0501 and the ninth bit in bit 0 of 0x0502.
TEST_P(RecordRate, RadioInitChoosesTheRateMechanism) {
  const auto& c = GetParam();
  PAN312xRadioInit r{
      433920000,      0,         0, MOD_2FSK, c.dataRate, c.dataRate / 4, c.dataRate / 4,
      POWER_LDO_0603, POWER_0dBm};
  PAN312x_RadioInit(&r);
  const std::uint8_t r186 = chip.propAt(0x0500);
  EXPECT_EQ(bits(r186, 0, 0), c.rateB ? 1 : 0);
  if (c.rateB) {
    EXPECT_EQ(bits(r186, 7, 4), c.code);
  } else {
    EXPECT_EQ(chip.propAt(0x0501) | (chip.propAt(0x0502) & 1) << 8, c.code);
  }
  EXPECT_EQ(bits(chip.propAt(0x044A), 7, 4), c.chf);
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordRate,
                         ::testing::Values(RecordRateCase{2400, false, 24, 0xD},
                                           RecordRateCase{2450, false, 24, 0xD},
                                           RecordRateCase{10000, false, 100, 0xC},
                                           RecordRateCase{40000, false, 400, 0xB},
                                           RecordRateCase{50000, true, 0, 10},
                                           RecordRateCase{125000, true, 4, 6}));

// Rate B takes only rates in its table. 40001 and 300000 are not in it, and nothing is written.
TEST_F(Rate, RateNotInTheRateBTableIsRefused) {
  PAN312x_Set_Symbol_RateB(40001, 20000);
  PAN312x_Set_Symbol_RateB(300000, 150000);
  EXPECT_TRUE(chip.log().empty());
}

// 0x044D starts at 0xC0, which shows that only its low bit takes bit 16 of the IF code 0x10000,
// giving 0xC1. The 2 MHz offset at divide by 2 is 0x200000, four times the 0x80000 written for 500
// kHz.
TEST_F(Rate, TwoMegabitProfileAndCalibration) {
  chip.prop(0x052D) = 0x00;  // divide by 2
  chip.prop(0x044D) = 0xC0;  // R153 upper bits are kept
  // h = 2 × 500000 / 2000000 = 0.5.
  PAN312x_Set_Symbol_RateB(2000000, 500000);
  EXPECT_EQ(bits(chip.propAt(0x0500), 7, 4), 10);
  EXPECT_EQ(bits(chip.propAt(0x044A), 7, 4), 0);
  EXPECT_EQ(chip.propAt(0x044B), 0x00);
  EXPECT_EQ(chip.propAt(0x044C), 0x00);
  EXPECT_EQ(chip.propAt(0x044D), 0xC1);  // IF code 0x10000
  EXPECT_EQ(bits(chip.propAt(0x0448), 7, 6), 3);
  EXPECT_EQ(bits(chip.propAt(0x073D), 2, 2), 1);
  EXPECT_EQ(bits(chip.propAt(0x074B), 5, 3), 7);
  EXPECT_EQ(chip.propAt(0x074A), 0xFE);
  EXPECT_EQ(chip.propAt(0x062B), 0xA3);
  EXPECT_EQ(chip.propLe(0x0513, 3), 0x200000u);  // 2 MHz offset
  EXPECT_EQ(agcOnChip(chip), std::vector<std::uint8_t>(Agc2Mbps_LoDiv2, Agc2Mbps_LoDiv2 + 37));
  EXPECT_EQ(bits(chip.propAt(0x0788), 1, 1), 0);
  EXPECT_EQ(bits(chip.propAt(0x0451), 7, 7), 0);
  // h = 0.5 at 2 Mbit/s: calibrated with 500 kHz and its divide-by-2 reference.
  EXPECT_EQ(chip.propLe(0x0463, 2), 1024u);
  EXPECT_EQ(bits(chip.propAt(0x0752), 6, 4), 7);
}

// lo goes to divider register 0x052D. refDiff is the word expected at 0x0463, and ibOnly is the
// expected bit 7 of 0x0451, which starts set.
struct CalCase {
  std::uint32_t rate, dev;
  std::uint8_t lo;
  int refDiff;  // -1: no calibration
  int ibOnly;
};

class Calibration : public Rate, public ::testing::WithParamInterface<CalCase> {};

TEST_P(Calibration, PairsOfRateAndIndexPickTheReference) {
  const auto& c = GetParam();
  chip.prop(0x052D) = c.lo;
  chip.prop(0x0451) = 0x80;
  PAN312x_Set_Symbol_RateB(c.rate, c.dev);
  EXPECT_EQ(bits(chip.propAt(0x0451), 7, 7), c.ibOnly);
  if (c.refDiff < 0) {
    EXPECT_FALSE(chip.wasWritten(0x0463));
  } else {
    EXPECT_EQ(chip.propLe(0x0463, 2), static_cast<std::uint32_t>(c.refDiff));
  }
}

// Calibration needs a known pair of rate index and h = 2 × dev / rate. At 200 kbit/s, 100 kHz
// gives h = 1 and 50 kHz gives h = 0.5, but 80 kHz gives 0.8, which has no pair. Only the 125
// kbit/s case leaves bit 7 of 0x0451 set.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Calibration,
    ::testing::Values(CalCase{125000, 62500, 1, -1, 1},    // code 4: no calibration
                      CalCase{200000, 100000, 1, 410, 0},  // code 5, h = 1
                      CalCase{200000, 50000, 4, 614, 0},   // code 5, h = 0.5
                      CalCase{400000, 100000, 3, 819, 0},  // code 7, h = 0.5
                      CalCase{200000, 80000, 1, -1, 0},    // h = 0.8: no pair
                      CalCase{2000000, 1000000, 2, -1, 0}  // no reference for divide by 6
                      ));

// fskDev is the expected 0x043C byte and scale the expected 0x0454 word.
struct TxDevCase {
  std::uint32_t dev;
  int fskDev;  // -1: nothing written
  int scale;
};

class TxDeviation : public Rate, public ::testing::WithParamInterface<TxDevCase> {};

TEST_P(TxDeviation, Regimes) {
  const auto& c = GetParam();
  PAN312x_Set_Tx_Deviation(c.dev);
  if (c.fskDev < 0) {
    EXPECT_TRUE(chip.log().empty());
    return;
  }
  EXPECT_EQ(chip.propAt(0x043C), c.fskDev);
  EXPECT_EQ(chip.propLe(0x0454, 2), static_cast<std::uint32_t>(c.scale));
}

// Below 500 Hz nothing is written. From 500 to 2400 Hz, 0x043C varies with scale 1 (500 → 26, 2400
// → 128). Above 2400 Hz, 0x043C stays 0x80 and the scale grows (5000 → 2, 500000 → 256). 500001 to
// 999999 Hz are refused, exactly 1 MHz gives 0xFF with scale 128, and anything higher is refused.
INSTANTIATE_TEST_SUITE_P(Regimes, TxDeviation,
                         ::testing::Values(TxDevCase{499, -1, 0}, TxDevCase{500, 26, 1},
                                           TxDevCase{2400, 128, 1}, TxDevCase{2401, 0x80, 1},
                                           TxDevCase{5000, 0x80, 2}, TxDevCase{500000, 0x80, 256},
                                           TxDevCase{500001, -1, 0}, TxDevCase{999999, -1, 0},
                                           TxDevCase{1000000, 0xFF, 128},
                                           TxDevCase{1000001, -1, 0}));

// 50 kHz at 10 kbit/s gives h = 10, the above-one path. Its 500 = 0x1F4 is split: 0xF4 goes in
// 0x0437 and the ninth bit is OR-ed into bit 0 of 0x0438, so the preset 0x80 becomes 0x81.
TEST_F(Rate, HighDeviationReceiveWorkedExample) {
  chip.prop(0x0438) = 0x80;  // R13E: its bit 0 is OR-ed, upper bits kept
  chip.prop(0x0501) = 100;   // 10 kbit/s programmed
  PAN312x_Set_Rx_Deviation(50000);
  EXPECT_EQ(chip.propLe(0x0440, 2), 0x0200u);
  EXPECT_EQ(chip.propAt(0x0437), 500 & 0xFF);
  EXPECT_EQ(chip.propAt(0x0438), 0x81);
  EXPECT_EQ(bits(chip.propAt(0x044A), 7, 4), 7);
  EXPECT_EQ(bits(chip.propAt(0x0445), 6, 6), 1);
  EXPECT_EQ(bits(chip.propAt(0x064C), 6, 6), 1);
  EXPECT_EQ(chip.propLe(0x064A, 2), 32000u);
}

// With h = 2 × dev / rate, 2400 Hz at 10 kbit/s gives 0.48 and 100001 Hz gives 20.0002. Both are
// outside 0.5 to 20, so no register is set.
TEST_F(Rate, ReceiveIndexOutsideHalfToTwentyWritesNothing) {
  chip.prop(0x0501) = 100;
  PAN312x_Set_Rx_Deviation(2400);    // h = 0.48
  PAN312x_Set_Rx_Deviation(100001);  // h = 20.0002
  EXPECT_EQ(chip.count("set"), 0);
}

// With bit 0 of 0x0500 set, the rate comes from the rate B index in bits 7..4; code 5 is 200
// kbit/s. So 100 kHz is h = 1 and takes the 512 word. Index 0xB is not one this driver sets, and
// that call writes nothing.
TEST_F(Rate, ReceiveDeviationReadsTheRateBackFromTheChip) {
  chip.prop(0x0500) = 0x51;          // rate B code 5: 200 kbit/s
  PAN312x_Set_Rx_Deviation(100000);  // h = 1 at 200 kbit/s, 10 at rate A 100
  EXPECT_EQ(chip.propLe(0x0440, 2), 512u);
  EXPECT_EQ(bits(chip.propAt(0x0445), 6, 6), 0);
  chip.prop(0x0500) = 0xB1;  // a rate B code this driver never sets
  chip.clearLog();
  PAN312x_Set_Rx_Deviation(100000);
  EXPECT_EQ(chip.count("set"), 0);
}

struct ChfCase {
  std::uint32_t rxDev;
  int chf;
};

class ChannelFilter : public Rate, public ::testing::WithParamInterface<ChfCase> {};

// The filter code comes from twice the receive deviation, and a bandwidth exactly on an edge keeps
// the higher code. 2 × 20000 = 40 kHz gives 11 while 20001 Hz gives 10; 5000 Hz gives 13 and 5001
// Hz gives 12. 500001 Hz gives code 0.
TEST_P(ChannelFilter, FromTwiceTheDeviation) {
  PAN312x_Set_Rx_Deviation_H_HighOne(512, GetParam().rxDev, 4800);
  EXPECT_EQ(bits(chip.propAt(0x044A), 7, 4), GetParam().chf) << GetParam().rxDev;
}

INSTANTIATE_TEST_SUITE_P(Bandwidths, ChannelFilter,
                         ::testing::Values(ChfCase{20000, 11}, ChfCase{20001, 10},
                                           ChfCase{5000, 13}, ChfCase{5001, 12}, ChfCase{500001, 0},
                                           ChfCase{31251, 8}));

// Starting from 0xF3, only bits 3..2 change: 4GFSK sets both (0xFF), GMSK only bit 3 (0xFB) and
// MSK neither (0xF3). Code 6 is unknown and writes nothing.
TEST_F(Rate, ModulationTypes) {
  chip.prop(0x0500) = 0xF3;
  PAN312x_Set_ModulationType(MOD_4GFSK);
  EXPECT_EQ(chip.propAt(0x0500), 0xFF);
  PAN312x_Set_ModulationType(MOD_GMSK);
  EXPECT_EQ(chip.propAt(0x0500), 0xFB);
  PAN312x_Set_ModulationType(MOD_MSK);
  EXPECT_EQ(chip.propAt(0x0500), 0xF3);
  chip.clearLog();
  PAN312x_Set_ModulationType(static_cast<PAN312xModulationSelect>(6));
  EXPECT_TRUE(chip.log().empty());
}

}  // namespace
}  // namespace radio_test
