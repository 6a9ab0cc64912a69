// Transmit power: table choice per band and path, decoded entries, codes
// beyond a table and carriers outside the calibrated ranges.
#include <gtest/gtest.h>

#include "pan312x_power.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using Power = FakeChipTest;

// The four PA fields that one table entry sets, decoded from the chip by paOnChip.
struct PaFields {
  int vddPaTrim, pa2ndRamp, paBiasTrim, lpEn;
  // A defaulted comparison lets EXPECT_EQ compare whole entries.
  bool operator==(const PaFields&) const = default;
};

// Lets gtest print a mismatched entry field by field.
std::ostream& operator<<(std::ostream& os, const PaFields& f) {
  return os << "{" << f.vddPaTrim << ", " << f.pa2ndRamp << ", " << f.paBiasTrim << ", " << f.lpEn
            << "}";
}

// Field positions: 0x072C bits 7..3, 0x0448 bits 5..0, 0x0751 bits 7..4 and 0x0740 bit 7.
PaFields paOnChip(const FakeChip& c) {
  return {c.propAt(0x072C) >> 3, c.propAt(0x0448) & 0x3F, c.propAt(0x0751) >> 4,
          c.propAt(0x0740) >> 7};
}

struct PowerCase {
  const char* name;
  std::uint32_t hz, step;
  std::uint16_t channel;
  PAN312xPowerSelect path;
  PAN312xPowerdBm code;
  PaFields pa;
};

// Failure messages show the case by its name rather than as raw struct bytes.
void PrintTo(const PowerCase& c, std::ostream* os) {
  *os << c.name;
}

class PowerTables : public Power, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerTables, EntryOfTheBandAndPathIsApplied) {
  const auto& c = GetParam();
  // Neighbouring bits of the PA registers must survive.
  chip.prop(0x072C) = 0x07;
  chip.prop(0x0448) = 0xC0;
  chip.prop(0x0751) = 0x0F;
  chip.prop(0x0740) = 0x7F;
  PAN312x_Set_Power(c.hz, c.step, c.channel, c.path, c.code);
  EXPECT_EQ(paOnChip(chip), c.pa);
  EXPECT_EQ(chip.propAt(0x072C) & 0x07, 0x07);
  EXPECT_EQ(chip.propAt(0x0448) & 0xC0, 0xC0);
  EXPECT_EQ(chip.propAt(0x0751) & 0x0F, 0x0F);
  EXPECT_EQ(chip.propAt(0x0740) & 0x7F, 0x7F);
}

// The LDO cases from 420 to 445 MHz share one table, and 445 MHz is still inside it. 150 MHz uses
// the same table and gets the same +20 dBm entry. 419 MHz plus one 1 MHz channel lands on 420 MHz
// and gets the 0 dBm entry, so the carrier with its channel offset picks the table.
INSTANTIATE_TEST_SUITE_P(
    Entries, PowerTables,
    ::testing::Values(
        // Service defaults: 0603 LDO, +20 dBm at 433.92 MHz -> 0xFF98.
        PowerCase{"Ldo0603Plus20", 433920000, 0, 0, POWER_LDO_0603, POWER_20dBm, {31, 60, 12, 0}},
        PowerCase{"Ldo0603Minus20", 433920000, 0, 0, POWER_LDO_0603, POWER_N20dBm, {0, 14, 0, 1}},
        PowerCase{"Ldo0603Zero", 433920000, 0, 0, POWER_LDO_0603, POWER_0dBm, {15, 2, 12, 1}},
        PowerCase{"Ldo0603Plus13", 445000000, 0, 0, POWER_LDO_0603, POWER_13dBm, {31, 63, 12, 1}},
        PowerCase{"Ldo0402ZeroAt868", 868000000, 0, 0, POWER_LDO_0402, POWER_0dBm, {3, 5, 12, 1}},
        PowerCase{"LowBandUses420", 150000000, 0, 0, POWER_LDO_0603, POWER_20dBm, {31, 60, 12, 0}},
        PowerCase{"ChannelOffsetCounts",
                  419000000,
                  1000000,
                  1,
                  POWER_LDO_0603,
                  POWER_0dBm,
                  {15, 2, 12, 1}},
        PowerCase{"Ldo0603At915", 915000000, 0, 0, POWER_LDO_0603, POWER_N20dBm, {0, 6, 1, 1}}));

// The DCDC path also sets bit 7 of xdata 0x006 (0x01 becomes 0x81). It writes 26 into the low bits
// of 0x072E while the preset 0xE0 bits stay.
TEST_F(Power, DcdcEntrySwitchesTheConverterAndTrimsItsOutput) {
  chip.xdata(0x006) = 0x01;
  chip.prop(0x072E) = 0xE0;
  PAN312x_Set_Power(915000000, 0, 0, POWER_DCDC_0402, POWER_13dBm);  // 0x3ADFF9
  EXPECT_EQ(paOnChip(chip), (PaFields{27, 63, 12, 1}));
  EXPECT_EQ(chip.xdata(0x006), 0x81);
  EXPECT_EQ(chip.propAt(0x072E), 0xE0 | 26);
}

struct NoPowerCase {
  const char* name;
  std::uint32_t hz;
  PAN312xPowerSelect path;
  int code;
};

void PrintTo(const NoPowerCase& c, std::ostream* os) {
  *os << c.name;
}

class PowerRefused : public Power, public ::testing::WithParamInterface<NoPowerCase> {};

// Each refused case returns before any SPI window, so the log stays empty.
TEST_P(PowerRefused, LeavesThePaAlone) {
  const auto& c = GetParam();
  PAN312x_Set_Power(c.hz, 0, 0, c.path, static_cast<PAN312xPowerdBm>(c.code));
  EXPECT_TRUE(chip.log().empty());
}

// 310, 520 and 850 MHz lie between the calibrated ranges, and 445000001 Hz lies just past the top.
// Codes 41 and 34 lie beyond the LDO and DCDC tables, and path 4 matches no table.
INSTANTIATE_TEST_SUITE_P(
    Cases, PowerRefused,
    ::testing::Values(NoPowerCase{"Above445", 445000001, POWER_LDO_0603, 20},
                      NoPowerCase{"At310", 310000000, POWER_LDO_0603, 20},
                      NoPowerCase{"At520", 520000000, POWER_LDO_0402, 20},
                      NoPowerCase{"At850", 850000000, POWER_DCDC_0603, 20},
                      NoPowerCase{"LdoCodeBeyondTable", 433920000, POWER_LDO_0603, 41},
                      NoPowerCase{"DcdcCodeBeyondTable", 433920000, POWER_DCDC_0603, 34},
                      NoPowerCase{"UnknownPath", 433920000, static_cast<PAN312xPowerSelect>(4),
                                  0}));

}  // namespace
}  // namespace radio_test
