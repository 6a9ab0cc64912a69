// Frequency programming: the 433.92 MHz words byte for byte, band and
// sub-band boundaries, the channel step fraction, unsupported carriers.
#include <gtest/gtest.h>

#include "pan312x_frequency.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using FrequencyFrames = SpiScriptTest;

// The script pins every chip-select window in order. The divider and sub-band registers are read,
// the front-end bits are changed, and all are written back before the carrier words. The receive
// offset at 0x0513 and the 0x0444 write come last. The base word bytes A3 70 3D 36, read
// little-endian, are 0x363D70A3 = 909996195, the value the step test below checks.
TEST_F(FrequencyFrames, WorkedExample43392MHz) {
  spi.expect(getProp(0x052D, {0xF8}) + getProp(0x074C, {0xC7}) + getProp(0x074E, {0xFE}) +
             rmw(0x073E, 0x03, 0x01) + rmw(0x0753, 0xA5, 0x45) + setProp(0x052D, {0xF9}) +
             setProp(0x074C, {0xDF}) + setProp(0x074E, {0xFD}) +
             setProp(0x050F, {0xA3, 0x70, 0x3D, 0x36}) + setProp(0x050B, {0x00, 0x00}) +
             setProp(0x050D, {0x00, 0x00}) + rmw(0x0630, 0x00, 0x08) +
             setProp(0x0513, {0x00, 0x00, 0x10}) + getProp(0x079C, {0x40}) +
             getProp(0x0445, {0x80}) + setProp(0x0444, {0x4B, 0x80}));
  // With step 0 and channel 0, the step word 0x050B and the channel word 0x050D are still written,
  // as zeros.
  PAN312x_Set_Frequency(433920000, 0, 0);
  // The segment is worked out from the carrier alone with no SPI window, so it adds nothing to the
  // script.
  EXPECT_EQ(PAN312x_Get_FrequencyAfeSegment(433920000), 0x0403);
}

// Each call is refused before any SPI window opens. 600 MHz and 1100000001 Hz fall in gaps of the
// segment table below. The third base is in band, but 545 MHz + 6 × 1 MHz = 551 MHz passes the 550
// MHz top of that band.
TEST_F(FrequencyFrames, CarrierOutsideTheBandsTouchesNothing) {
  PAN312x_Set_Frequency(600000000, 0, 0);
  PAN312x_Set_Frequency(1100000001, 0, 0);
  // Base inside a band, channel offset outside it.
  PAN312x_Set_Frequency(545000000, 1000000, 6);
  EXPECT_EQ(spi.windows(), 0u);
}

TEST_F(FrequencyFrames, RxOffsetFollowsTheSelectedDivider) {
  // Each call reads the divider code at 0x052D first. Code 0x01 gives offset word 0x100000 and
  // code 0x04 three times that, 0x300000. Code 0x05 ends after the read with no write.
  spi.expect(getProp(0x052D, {0x01}) + setProp(0x0513, {0x00, 0x00, 0x10}) +
             getProp(0x052D, {0x04}) + setProp(0x0513, {0x00, 0x00, 0x30}) +
             getProp(0x052D, {0x05}));
  PAN312x_Set_RxAdjustFrequency(500000);
  PAN312x_Set_RxAdjustFrequency(500000);
  PAN312x_Set_RxAdjustFrequency(500000);  // a divider code this driver never sets
}

// One carrier and its expected segment, with 0xFFFF where no band covers it.
struct SegmentCase {
  std::uint32_t hz;
  std::uint16_t segment;
};

class Segments : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(Segments, BandAndSubBandOfTheCarrier) {
  EXPECT_EQ(PAN312x_Get_FrequencyAfeSegment(GetParam().hz), GetParam().segment)
      << GetParam().hz << " Hz";
}

// Cases sit on both sides of each band edge, and both ends are inclusive: 183 MHz and 1.1 GHz are
// still in band. 253 MHz already opens the next band at sub-band 0, while 252999999 Hz is sub-band
// 6 of the band below. The expected values carry the band in the high byte and the sub-band, 0 to
// 7, in the low byte.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, Segments,
    ::testing::Values(SegmentCase{126999999, 0xFFFF}, SegmentCase{127000000, 0x0C00},
                      SegmentCase{150000000, 0x0C04}, SegmentCase{183000000, 0x0C07},
                      SegmentCase{183000001, 0xFFFF}, SegmentCase{190000000, 0x0800},
                      SegmentCase{252999999, 0x0806}, SegmentCase{253000000, 0x0600},
                      SegmentCase{367000000, 0x0607}, SegmentCase{379999999, 0xFFFF},
                      SegmentCase{419999999, 0x0402}, SegmentCase{420000000, 0x0403},
                      SegmentCase{433920000, 0x0403}, SegmentCase{550000000, 0x0407},
                      SegmentCase{600000000, 0xFFFF}, SegmentCase{760000000, 0x0200},
                      SegmentCase{868000000, 0x0203}, SegmentCase{1100000000, 0x0207},
                      SegmentCase{1100000001, 0xFFFF}));

using Frequency = FakeChipTest;

// Masks a value and shifts the field down to bit 0, e.g. field(0x1C, 0x38, 3) = 0x18 >> 3 = 3.
std::uint8_t field(std::uint8_t v, std::uint8_t msk, int pos) {
  return (v & msk) >> pos;
}

// A 25 kHz step is 52428.8 step units, truncated to 0xCCCC in the step word. The leftover
// fraction, multiplied by the channel and rounded, is added to the base word: 10 channels add 8.
// The sub-band follows the final carrier, 433.92 + 10 × 0.025 = 434.17 MHz.
TEST_F(Frequency, StepFractionAccumulatesIntoTheBaseWord) {
  PAN312x_Set_Frequency(433920000, 25000, 10);
  EXPECT_EQ(chip.propLe(0x050B, 2), 0xCCCCu);          // 52428.8 -> 52428
  EXPECT_EQ(chip.propLe(0x050D, 2), 10u);              // channel
  EXPECT_EQ(chip.propLe(0x050F, 4), 909996195u + 8u);  // + round(10 * 0.8008)
  EXPECT_EQ(field(chip.propAt(0x074C), 0x38, 3), 3);   // 434.17 MHz: sub-band 3
}

// The base word keeps 439.99 MHz because 20 kHz × 1 adds a fraction that rounds to 0. The channel
// still reaches 440.01 MHz, and both sub-band fields follow that final carrier, giving 4 in
// 0x074C.
TEST_F(Frequency, SubBandFromTheFinalCarrierWordFromTheBase) {
  PAN312x_Set_Frequency(439990000, 20000, 1);
  EXPECT_EQ(field(chip.propAt(0x074C), 0x38, 3), 4);  // 440.01 MHz
  EXPECT_EQ(field(chip.propAt(0x074E), 0x03, 0), 1);
  EXPECT_EQ(chip.propLe(0x050F, 4), 0x36FFAE14u);  // 439.99 MHz, fraction 0.04 rounds to 0
}

TEST_F(Frequency, BandSelectsDividerFrontEndAndLnaCurrent) {
  // Setting the low nibble first shows that the LNA current replaces only the upper nibble of
  // 0x0753.
  chip.prop(0x0753) = 0x0F;
  PAN312x_Set_Frequency(868000000, 0, 0);
  EXPECT_EQ(field(chip.propAt(0x052D), 0x07, 0), 0);  // divide by 2
  EXPECT_EQ(field(chip.propAt(0x073E), 0x02, 1), 1);  // co-match on
  EXPECT_EQ(chip.propAt(0x0753), 0xAF);               // LNA2 current 10, low bits kept
  EXPECT_EQ(field(chip.propAt(0x074E), 0x03, 0), 1);  // sub-band 3
  EXPECT_EQ(chip.propLe(0x050F, 4), 0x36400000u);
  // At divide by 2 the 500 kHz offset word is 0x80000, half the 0x100000 written at divide by 4.
  EXPECT_EQ(chip.propLe(0x0513, 3), 0x80000u);  // 500 kHz IF at divide by 2
  EXPECT_FALSE(chip.wasWritten(0x0444));        // ppm compensation off
}

// The hop call returns 1 when it reprograms and 0 when the new carrier stays in the current
// segment. Channel 40 is 433.92 + 40 × 0.025 = 434.92 MHz, still inside, so there is no SPI
// traffic at all. Channel 400 reaches 443.92 MHz in sub-band 4 and reprograms.
TEST_F(Frequency, HopInsideTheSegmentSkipsReprogramming) {
  EXPECT_EQ(PAN312x_Set_Frequency_ForHop(433920000, 25000, 0), 1);
  chip.clearLog();
  EXPECT_EQ(PAN312x_Set_Frequency_ForHop(433920000, 25000, 40), 0);
  EXPECT_TRUE(chip.log().empty());
  EXPECT_EQ(PAN312x_Set_Frequency_ForHop(433920000, 25000, 400), 1);  // 443.92 MHz: sub-band 4
  EXPECT_EQ(field(chip.propAt(0x074C), 0x38, 3), 4);
}

}  // namespace
}  // namespace radio_test
