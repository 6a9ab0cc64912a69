// Chip bring-up: reset pulse, TCXO switch before the trigger, bounded waits,
// RC and two-point calibration results, power and clock controls.
#include <gtest/gtest.h>

#include "pan312x_bringup.h"
#include "pan312x_types.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using rfkit::sim::kMilli;
using BringUp = FakeChipTest;

// Only the last two edges on PC5 are examined: a fall, then a rise. This allows for whatever the
// timeline holds before the pulse.
TEST_F(BringUp, ResetPulseHoldsTheChipTwentyMilliseconds) {
  mcu.recordPin(rfkit::sim::PC, 5);
  PAN312x_Reset();
  const auto& t = mcu.pinTimeline(rfkit::sim::PC, 5);
  ASSERT_GE(t.size(), 3u);
  const auto& low = t[t.size() - 2];
  const auto& high = t.back();
  EXPECT_FALSE(low.level);
  EXPECT_TRUE(high.level);
  // The low phase must last at least 20 ms and less than 21 ms.
  EXPECT_GE(high.t - low.t, 20 * kMilli);
  EXPECT_LT(high.t - low.t, 21 * kMilli);
  // After raising the pin, PAN312x_Reset must wait at least another 20 ms before it returns.
  EXPECT_GE(mcu.now() - high.t, 20 * kMilli);
}

TEST_F(BringUp, WithoutTcxoControlNothingPrecedesTheProcessorRelease) {
  // With TCXO control off, the only operations allowed before the write of 0x1C to page-0 register
  // 0x04 are reads of page-0 register 0x00.
  TcxoControlByGpio = 0;
  PAN312x_Fsk_Init();
  const int release = chip.find("reg:04=1C");
  ASSERT_GE(release, 0);
  for (int i = 0; i < release; ++i) EXPECT_EQ(chip.log()[i], "reg:00?") << i;
}

TEST_F(BringUp, TcxoOnGpio9IsSwitchedOnBeforeTheTrigger) {
  TcxoControlByGpio = 1;
  // The preset high bits must be cleared by the mux write (0xC7 to 0x07), which shows the low bits
  // are kept.
  chip.direct(0x60, 0x15) = 0xC7;
  PAN312x_Fsk_Init();
  const int release = chip.find("reg:04=1C");
  const int mux = chip.find("reg60:15=07");
  const int oe = chip.find("reg60:19=40");
  const int level = chip.find("reg60:17=40");
  ASSERT_GE(release, 0);
  // Required order: mux, then output enable, then level, each on page 0x60, and all of them before
  // the release write.
  EXPECT_TRUE(mux >= 0 && mux < oe && oe < level && level < release)
      << mux << " " << oe << " " << level << " " << release;
  // Direct register 0x05 selects the page, so it must end back at page 0.
  EXPECT_EQ(chip.direct(0, 0x05), 0);  // page back to 0
}

TEST_F(BringUp, RcCalibrationCodeReachesTheAdcCapTrim) {
  // Bit 6 marks the calibration as done and the low bits carry the code, so rc_code must come out
  // as 0x2A.
  chip.prop(0x0749) = 0x40 | 0x2A;
  chip.prop(0x0753) = 0x40;
  PAN312x_Fsk_Init();
  EXPECT_EQ(rc_code, 0x2A);
  EXPECT_EQ(chip.propAt(0x0449), 0x2A);
  EXPECT_EQ(chip.propAt(0x0753), 0x48);  // RC enable kept, its reset released
  EXPECT_EQ(chip.xdata(0x003), 0x10);
}

TEST_F(BringUp, RegisterDefaultsKeepTheBitsTheyDoNotOwn) {
  // Presets of all ones show which bits PAN312x_RegMap_Init keeps. At 0x073E, for example, bits 0
  // and 1 stay (0x03) and RESSEL 2 adds 0x08, giving 0x0B.
  chip.prop(0x0740) = 0xFF;  // R2C6: only the deglitch bit is cleared
  chip.prop(0x073E) = 0xFF;  // R2C4: bits 0..1 kept, RESSEL 2, BUFSEL 0
  chip.prop(0x0751) = 0xF1;  // R2D7: RC trim 6
  PAN312x_RegMap_Init();
  EXPECT_EQ(chip.propAt(0x0740), 0xFE);
  EXPECT_EQ(chip.propAt(0x073E), 0x0B);
  // 0xF1 with trim 6 at bits 1 to 3 gives 0xF1 | 0x0C = 0xFD.
  EXPECT_EQ(chip.propAt(0x0751), 0xFD);
  // The last two addresses have no preset, so unset properties read 0 and these are whole-byte
  // values.
  EXPECT_EQ(chip.propAt(0x0738), 0x2E);
  EXPECT_EQ(chip.propAt(0x07B2), 0x22);
}

TEST_F(BringUp, NoChipEndsTheTriggerWithinItsBound) {
  // NoChip answers every byte with 0, so the trigger must time out after at least 100 ms and in
  // under 1 s.
  chip.fault = FakeChip::Fault::NoChip;
  const auto t0 = mcu.now();
  EXPECT_EQ(PAN312x_Trigger(), PAN312x_TIMEOUT);
  EXPECT_GE(mcu.now() - t0, 100 * kMilli);
  EXPECT_LT(mcu.now() - t0, 1000 * kMilli);
}

TEST_F(BringUp, FirmwareThatNeverAnswersEndsTheTriggerWithinItsBound) {
  // With StuckBusy the release write still goes out, then every CTS answer is busy. The call must
  // still time out in under 1 s.
  chip.fault = FakeChip::Fault::StuckBusy;
  const auto t0 = mcu.now();
  EXPECT_EQ(PAN312x_Trigger(), PAN312x_TIMEOUT);
  EXPECT_GE(chip.find("reg:04=1C"), 0);
  EXPECT_LT(mcu.now() - t0, 1000 * kMilli);
}

TEST_F(BringUp, RcCalibrationThatNeverFinishesLeavesTheCodeAndEnds) {
  rc_code = 0x11;
  // Bit 6 is never set, so PAN312x_RC_Calibration must stop waiting on its own in under 1 s and
  // leave rc_code unchanged.
  chip.prop(0x0749) = 0x00;
  const auto t0 = mcu.now();
  PAN312x_RC_Calibration();
  EXPECT_LT(mcu.now() - t0, 1000 * kMilli);
  EXPECT_EQ(rc_code, 0x11);
  EXPECT_FALSE(chip.wasWritten(0x0449));
  EXPECT_EQ(chip.xdata(0x003), 0x10);  // the state machine is released
}

// code and dev are the first two arguments to PAN312x_Two_Point_Calibration. dacIsel is the
// expected field at bits 4 to 6 of 0x0752.
struct TwoPointCase {
  std::uint8_t code;
  std::uint32_t dev;
  int dacIsel;
};

class TwoPoint : public BringUp, public ::testing::WithParamInterface<TwoPointCase> {};

TEST_P(TwoPoint, DacCurrentForTheWidestDeviations) {
  chip.prop(0x045D) = 0xE5;  // VCO code 0x25
  chip.prop(0x0458) = 0xF3;  // automatic code
  chip.prop(0x0461) = 0xBF;
  chip.prop(0x052D) = 0x01;
  // The third argument, 410, must be stored little-endian at 0x0463 and 0x0464.
  PAN312x_Two_Point_Calibration(GetParam().code, GetParam().dev, 410);
  EXPECT_EQ((chip.propAt(0x0752) >> 4) & 7, GetParam().dacIsel);
  EXPECT_EQ(chip.propLe(0x0463, 2), 410u);
  EXPECT_EQ(vcol_cal_code, 0x25);
  EXPECT_EQ(tp_auto_code, 0xF3);
  // The expected 0xA0 | 0x13 equals the top three bits of the 0xBF preset (0xBF & 0xE0) and the
  // low five bits of 0xF3 (0xF3 & 0x1F).
  EXPECT_EQ(chip.propAt(0x045F), 0xA0 | 0x13);  // R167 top bits + automatic code
  EXPECT_EQ(chip.propAt(0x045E) & 0x40, 0);     // calibration switched off
  EXPECT_EQ(chip.propAt(0x051E) & 0x01, 0);
  EXPECT_EQ(chip.xdata(0x003), 0x10);
}

// The DAC current switches between 499999 and 500000 at code 9: deviations of 500000 and above
// give 7, smaller ones give 2.
INSTANTIATE_TEST_SUITE_P(Deviations, TwoPoint,
                         ::testing::Values(TwoPointCase{9, 500000, 7}, TwoPointCase{9, 499999, 2},
                                           TwoPointCase{10, 1000000, 7},
                                           TwoPointCase{5, 100000, 2}));

TEST_F(BringUp, CrystalTrimKeepsTheLowBits) {
  chip.prop(0x0741) = 0x02;
  // The trim goes into bits 2 to 7 and bits 0 and 1 are kept. For example, 0x3F << 2 = 0xFC, plus
  // the preset 0x02, gives 0xFE.
  PAN312x_Set_XthCapTrim(0x3F);
  EXPECT_EQ(chip.propAt(0x0741), 0xFE);
  chip.prop(0x0741) = 0xFF;
  // 0x40 does not fit in six bits. It becomes 0 in the field, so only the kept low bits 0x03
  // remain.
  PAN312x_Set_XthCapTrim(0x40);
  EXPECT_EQ(chip.propAt(0x0741), 0x03);
}

TEST_F(BringUp, ModemResetIsAPulseEndingAtZero) {
  chip.xdata(0x100) = 0x55;
  PAN312x_Reset_Modem();
  // Exactly two extended-data writes are expected, set then cleared, with no read of the preset
  // 0x55.
  EXPECT_EQ(chip.log(), (std::vector<std::string>{"xset 0100=80", "xset 0100=00"}));
  EXPECT_EQ(chip.xdata(0x100), 0);
}

TEST_F(BringUp, WakeUpPulsesTheSpiTriggerOnTheSystemPage) {
  chip.direct(0, 0x04) = 0x5C;
  chip.direct(0x60, 0x07) = 0x80;
  PAN312x_WakeUp_BySpi();
  // Register 0x04 on page 0 goes from 0x5C to 0x1C, so only bit 6 is cleared.
  EXPECT_EQ(chip.direct(0, 0x04), 0x1C);
  // On page 0x60, register 0x07 is written 0x83 and then 0x82, in that order.
  const int on = chip.find("reg60:07=83");
  const int off = chip.find("reg60:07=82");
  EXPECT_TRUE(on >= 0 && off > on);
  EXPECT_EQ(chip.direct(0, 0x05), 0);
}

TEST_F(BringUp, DcdcSwitch) {
  chip.prop(0x073F) = 0xFF;
  // Enabling writes 0x80 to extended byte 0x006 and clears the top two bits of 0x073F (0xFF to
  // 0x3F). Disabling writes 0 to the same byte.
  PAN312x_DCDC_Enable();
  EXPECT_EQ(chip.xdata(0x006), 0x80);
  EXPECT_EQ(chip.propAt(0x073F), 0x3F);
  PAN312x_DCDC_Disable();
  EXPECT_EQ(chip.xdata(0x006), 0x00);
}

}  // namespace
}  // namespace radio_test
