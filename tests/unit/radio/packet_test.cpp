// Packet engine: the service's default record, Manchester choices,
// whitening recipes, CRC record, exit states, node id filter.
#include <gtest/gtest.h>

#include "pan312x_packet.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using Packet = FakeChipTest;

// The record is value-initialised, so every field not set here is zero, including Manchester,
// whitening, CRC and node id. Tests change single fields from this base.
PAN312xPacketInit defaults() {
  PAN312xPacketInit p{};
  p.PreambleLength = 8;
  p.PreambleSeclect = PREAMBLE_0101;
  p.SyncwordLength = 4;
  p.SyncwordPattern = 0x2DD42DD4;
  p.PacketType = VARIABLE_PACKET_TYPE;
  return p;
}

// Presetting these bytes to 0xFF proves the init clears each disabled bit rather than leaving it
// as found.
TEST_F(Packet, DefaultRecord) {
  // Start from a chip with every packet-engine bit set.
  for (std::uint16_t a : {0x0400, 0x0401, 0x0407, 0x0428, 0x0425}) chip.prop(a) = 0xFF;
  const PAN312xPacketInit p = defaults();
  PAN312x_PktInit(&p);
  EXPECT_EQ(chip.propAt(0x0406), 8);               // preamble length
  // Bits 3..2 hold the preamble select, and 1 stands for the 0101 pattern.
  EXPECT_EQ((chip.propAt(0x0401) >> 2) & 3, 1);    // 0101 preamble
  // A 4-byte sync word is written as length code 4 in the low three bits.
  EXPECT_EQ(chip.propAt(0x0407) & 7, 4);           // sync word length code
  EXPECT_EQ(chip.propLe(0x0503, 4), 0x2DD42DD4u);  // sent D4 2D D4 2D
  // The first write to 0x0503 must carry D4 2D D4 2D, the word 0x2DD42DD4 sent least-significant
  // byte first.
  EXPECT_EQ(chip.find("set 0503=D42DD42D"), chip.find("set 0503"));
  EXPECT_EQ(chip.propAt(0x0401) & 0x01, 0);  // preamble Manchester off
  EXPECT_EQ(chip.propAt(0x0407) & 0x08, 0);  // sync word Manchester off
  EXPECT_EQ(chip.propAt(0x0428) & 0x20, 0);  // payload Manchester off
  EXPECT_EQ(chip.propAt(0x0400) & 0x04, 0);  // Hamming off
  EXPECT_EQ(chip.propAt(0x0428) & 0x02, 0);  // whitening off
  EXPECT_EQ(chip.propAt(0x0425) & 0x10, 0);  // PN9 IBM off
  EXPECT_FALSE(chip.wasWritten(0x0402));     // no non-standard preamble
}

// The preamble takes enable in bit 0 and mode in bit 1 of 0x0401. 0x0407 starts with sync-word
// Manchester bit 3 and mode bit 4 set. Disabling Manchester clears bit 3 while bit 4 survives.
TEST_F(Packet, ManchesterPerField) {
  PAN312xPacketInit p = defaults();
  p.PreambleManchester = S_ENABLE;
  p.PreambleManchesterMode = MANCHESTER_ZeroToOne;
  p.SyncwordManchester = S_DISABLE;
  p.SyncwordManchesterMode = MANCHESTER_ZeroToOne;
  chip.prop(0x0407) = 0x18;
  PAN312x_PktInit(&p);
  EXPECT_EQ(chip.propAt(0x0401) & 0x03, 0x03);  // enabled, mode 1
  EXPECT_EQ(chip.propAt(0x0407) & 0x08, 0);     // disabled
  EXPECT_EQ(chip.propAt(0x0407) & 0x10, 0x10);  // its mode untouched
}

// Init writes the pattern at 0x0402 only because the select is non-standard. Afterwards 0x0401 =
// 0x04 puts select code 1, the 0101 preamble, in bits 3..2, and the setter then writes nothing.
TEST_F(Packet, NonStandardPreamblePatternOnlyWithThatPreamble) {
  PAN312xPacketInit p = defaults();
  p.PreambleSeclect = PREAMBLE_NON_STANDARD;
  p.NonStandardPreamblePattern = 0xA1B2C3D4;
  PAN312x_PktInit(&p);
  EXPECT_EQ(chip.propLe(0x0402, 4), 0xA1B2C3D4u);
  chip.clearLog();
  chip.prop(0x0401) = 0x04;
  PAN312x_Set_NonStandardPreamblePattern(0x11111111);
  EXPECT_FALSE(chip.wasWritten(0x0402));
}

// The PN7 recipe writes taps as two nibbles (0x15 for taps 5 and 1) and output bit 1 in the upper
// nibble of 0x0410. It also writes length 7, seed 0xFFFF, and enable plus calibration reset in
// bits 1..0 of 0x0428.
TEST_F(Packet, WhiteningPn7) {
  PAN312x_Set_Payload_Whitening_Pattern(WHITENING_PN7);
  EXPECT_EQ(chip.propAt(0x0411), 0x15);         // taps 5 and 1
  EXPECT_EQ(chip.propAt(0x0410) >> 4, 1);       // output bit
  EXPECT_EQ(chip.propAt(0x0410) & 0x08, 0);     // mode 0
  EXPECT_EQ(chip.propAt(0x0414) & 0x0F, 7);     // length
  EXPECT_EQ(chip.propLe(0x0412, 2), 0xFFFFu);   // seed
  EXPECT_EQ(chip.propAt(0x0428) & 0x03, 0x03);  // enabled, calibration reset
}

// PN13 sets bit 7 of 0x0414 above its length 13 and writes taps 4 | 5 << 4 = 0x54. Switching to
// PN9 IBM leaves that bit set: the result 0x80 | 9 sits beside mode 1 and the PN9 IBM bit 4 of
// 0x0425.
TEST_F(Packet, WhiteningPn13SelectIsNeverClearedAgain) {
  PAN312x_Set_Payload_Whitening_Pattern(WHITENING_PN13);
  EXPECT_EQ(chip.propAt(0x0414), 0x80 | 13);
  EXPECT_EQ(chip.propAt(0x0411), 4 | 5 << 4);
  PAN312x_Set_Payload_Whitening_Pattern(WHITENING_PN9_IBM);
  EXPECT_EQ(chip.propAt(0x0414), 0x80 | 9);
  EXPECT_EQ(chip.propAt(0x0410) & 0x08, 0x08);  // mode 1
  EXPECT_EQ(chip.propAt(0x0425) & 0x10, 0x10);  // PN9 IBM on
}

// Code 10 matches no recipe. The enable and reset bits are still set, but the preset taps 0x21
// stay and no seed is written.
TEST_F(Packet, UnknownWhiteningPatternStopsAfterTheCommonSteps) {
  chip.prop(0x0411) = 0x21;
  PAN312x_Set_Payload_Whitening_Pattern(10);
  EXPECT_EQ(chip.propAt(0x0428) & 0x03, 0x03);
  EXPECT_EQ(chip.propAt(0x0411), 0x21);
  EXPECT_FALSE(chip.wasWritten(0x0412));
}

// A value of 16 does not fit the four-bit fields, so each call returns before any SPI traffic.
TEST_F(Packet, WhiteningFieldsOutOfRangeWriteNothing) {
  PAN312x_Set_Whitening_BitSel(16, 1, 1);
  PAN312x_Set_Whitening_BitSel(1, 1, 16);
  PAN312x_Set_Whitening_Length(16);
  EXPECT_TRUE(chip.log().empty());
}

// STATE_TRxSlave is stored masked to its low two bits, which equals STATE_TX. The unknown
// condition 0x0204 leaves the log empty.
TEST_F(Packet, ExitStateKeepsTheLowTwoBits) {
  PAN312x_Set_ExitState(EXIT_STATE_COND_TX_OK, STATE_TRxSlave);
  EXPECT_EQ(chip.propAt(0x0331), STATE_TX);
  PAN312x_Set_RxValid_ExitState(STATE_RX);
  EXPECT_EQ(chip.propAt(0x032F), STATE_RX);
  chip.clearLog();
  PAN312x_Set_ExitState(static_cast<PAN312xExitStateCond>(0x0204), STATE_RX);
  EXPECT_TRUE(chip.log().empty());
}

// The presets set bits this record must clear: the mode and invert bits of 0x0410, bit-order bit 6
// of 0x0407 and byte-order bit 6 of 0x0425.
TEST_F(Packet, CrcRecord) {
  chip.prop(0x0410) = 0x03;
  chip.prop(0x0407) = 0x40;
  chip.prop(0x0425) = 0x40;
  PAN312xCrcInit c{
      CRC_MODE_16_BIT,         0x8005,    0xFFFF,    CRC_BIT_ORDER_MSB_FIRST, CRC_BYTE_MSB_FIRST,
      CRC_RANGE_WHOLE_PAYLOAD, S_DISABLE, CRC_ENABLE};
  PAN312x_CrcInit(&c);
  EXPECT_EQ(chip.propAt(0x0410) & 0x07, 0x01);  // 16-bit, not inverted
  EXPECT_EQ(chip.propLe(0x0408, 4), 0x8005u);
  EXPECT_EQ(chip.propLe(0x040C, 4), 0xFFFFu);
  EXPECT_EQ(chip.propAt(0x0407) & 0x40, 0);     // MSB first
  EXPECT_EQ(chip.propAt(0x0425) & 0x40, 0);     // MSB byte first
  EXPECT_EQ(chip.propAt(0x0428) & 0x10, 0x10);  // CRC inserted
}

// Mode 4 is out of range, so bits 1..0 of 0x0410 keep the preset 2. The inversion bit 2, the
// polynomial, the seed (even 0) and both LSB-first order bits are still written.
TEST_F(Packet, CrcModeOutOfRangeIsSkippedButTheRestIsWritten) {
  chip.prop(0x0410) = 0x02;
  PAN312xCrcInit c{static_cast<PAN312xCrcMode>(4),
                   0x1021,
                   0,
                   CRC_BIT_ORDER_LSB_FIRST,
                   CRC_BYTE_LSB_FIRST,
                   CRC_RANGE_WHOLE_PAYLOAD,
                   S_ENABLE,
                   CRC_ENABLE};
  PAN312x_CrcInit(&c);
  EXPECT_EQ(chip.propAt(0x0410) & 0x03, 0x02);
  EXPECT_EQ(chip.propAt(0x0410) & 0x04, 0x04);
  EXPECT_EQ(chip.propLe(0x0408, 4), 0x1021u);
  EXPECT_TRUE(chip.wasWritten(0x040C));
  EXPECT_EQ(chip.propAt(0x0407) & 0x40, 0x40);
  EXPECT_EQ(chip.propAt(0x0425) & 0x40, 0x40);
}

// Node id byte 0x0202 packs length × 4 plus the position code: 3 × 4 + 2 = 14 for a 3-byte id
// after the length. With control 0x50, pattern 1 at 0x0316 and pattern 3 at 0x031E are written,
// while pattern 2 at 0x031A is skipped.
TEST_F(Packet, FilterPatternsFollowTheirEnableFlags) {
  PAN312xPacketInit p = defaults();
  p.NodeIdState = S_ENABLE;
  p.RxNodeIdLength = 3;
  p.RxNodeIdPos = NODE_ID_POSITION_AFTER_LENGTH;
  p.PacketFilterCtrl = 0x50;
  p.PacketFilterMask = 0xFF00FF00;
  p.PacketFilterPat1Value = 0x11;
  p.PacketFilterPat2Value = 0x22;
  p.PacketFilterPat3Value = 0x33;
  PAN312x_RxNodeIdInit(&p);
  EXPECT_EQ(chip.propAt(0x0202), 3 * 4 + 2);
  EXPECT_EQ(chip.propAt(0x0201), 0x50);
  EXPECT_EQ(chip.propLe(0x0312, 4), 0xFF00FF00u);
  EXPECT_EQ(chip.propLe(0x0316, 4), 0x11u);
  EXPECT_FALSE(chip.wasWritten(0x031A));
  EXPECT_EQ(chip.propLe(0x031E, 4), 0x33u);
}

// From 0x31 only bit 7 is added, giving 0xB1: the timeout setting keeps the other bits of 0x051E.
TEST_F(Packet, SyncwordTimeoutKeepsTheOtherR1A4Controls) {
  chip.prop(0x051E) = 0x31;
  const PAN312xPacketInit p = defaults();
  PAN312x_SetSyncwordTimeout(&p);
  EXPECT_EQ(chip.propAt(0x051E), 0xB1);
}

}  // namespace
}  // namespace radio_test
