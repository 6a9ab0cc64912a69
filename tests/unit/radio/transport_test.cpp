// Byte-exact frames of the transport and the board link: properties, the CTS
// handshake, operation-register chunking, FIFO bounds, direct registers.
#include <gtest/gtest.h>

#include <numeric>

#include "pan312x_port.h"
#include "pan312x_transport.h"
#include "radio_fixture.h"
#include "rf_port_pins.h"

namespace radio_test {
namespace {

using Transport = SpiScriptTest;

// The address goes out high byte first and the value low byte first, so 0x0539 and 0x1234 are sent
// as 05 39 34 12.
TEST_F(Transport, SetPropertyB2SendsAddressThenValueLowByteFirst) {
  spi.expect(cmd({0x1D, 0x05, 0x39, 0x34, 0x12}));
  EXPECT_EQ(PAN312x_Set_PropertyB2(0x0539, 0x1234), PAN312x_OK);
}

// The frame carries a count of 1. The value is the third byte of the reply window, after the 0x00
// and the repeated 0x40.
TEST_F(Transport, GetPropertyB1ReadsTheValueAfterTheRepeatedCtsByte) {
  spi.expect(cmd({0x1F, 0x01, 0x04, 0x28}) + raw({0x44, 0xFF, 0xFF}, {0x00, 0x40, 0xA7}));
  EXPECT_EQ(PAN312x_Get_PropertyB1(0x0428), 0xA7);
}

struct CtsCase {
  const char* name;
  Bytes answers;  // CTS bytes the chip gives, in order
  // The value that `PAN312x_Set_PropertyB1` must return for these answers.
  int result;
};

// Makes gtest print the case name instead of dumping the struct's bytes.
void PrintTo(const CtsCase& c, std::ostream* os) {
  *os << c.name;
}

class CtsHandshake : public Transport, public ::testing::WithParamInterface<CtsCase> {};

// Each answer is its own poll window. Because the script is strict, a poll after the driver should
// have stopped would show up as an unexpected window.
TEST_P(CtsHandshake, PollsUntilReadyAndStopsWithoutMarker) {
  const CtsCase& c = GetParam();
  spi.expect(cmd({0x1D, 0x02, 0x00, 0x20}, c.answers));
  EXPECT_EQ(PAN312x_Set_PropertyB1(0x0200, 0x20), c.result);
}

// 0x40 ends with OK, and 0xC0 is polled again. In these cases, any other answer ends with
// PAN312x_CTS_ERROR and no further poll, even after a busy answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, CtsHandshake,
    ::testing::Values(CtsCase{"ready", {0x40}, PAN312x_OK},
                      CtsCase{"busyThenReady", {0xC0, 0xC0, 0x40}, PAN312x_OK},
                      CtsCase{"deadLink", {0x00}, PAN312x_CTS_ERROR},
                      CtsCase{"busyBitOnly", {0x80}, PAN312x_CTS_ERROR},
                      CtsCase{"noMarker", {0x3F}, PAN312x_CTS_ERROR},
                      CtsCase{"busyThenNoMarker", {0xC0, 0x00}, PAN312x_CTS_ERROR}),
    [](const auto& info) { return std::string(info.param.name); });

// The test feeds exactly PAN312X_CMD_CTS_POLL_MAX busy answers. The command then returns
// PAN312x_TIMEOUT and leaves PRIMASK clear.
TEST_F(Transport, ChipStuckBusyEndsTheCommandWithTimeoutAndUnmasksInterrupts) {
  spi.expect(cmd({0x19}, Bytes(PAN312X_CMD_CTS_POLL_MAX, 0xC0)));
  static const uint8_t kReady[] = {0x19};
  EXPECT_EQ(__PAN312xCmd_Write(kReady, 1), PAN312x_TIMEOUT);
  EXPECT_FALSE(mcu.primaskSet());
}

// 65 bytes from 0x0100 go out as 30 + 30 + 5. The low address byte advances 0x00, 0x1E, 0x3C,
// address bit 8 stays in 0xB1, and the return value is the full count.
TEST_F(Transport, ExtendedDataBlocksGoOutInChunksOfThirty) {
  Bytes data(65);
  std::iota(data.begin(), data.end(), 1);
  auto chunk = [&](std::uint8_t lo, std::size_t from, std::size_t n) {
    Bytes f{0x0F, 0xB1, lo};
    f.insert(f.end(), data.begin() + from, data.begin() + from + n);
    return cmd(f);
  };
  spi.expect(chunk(0x00, 0, 30) + chunk(0x1E, 30, 30) + chunk(0x3C, 60, 5));
  EXPECT_EQ(PAN312x_SetXdatas(0x0100, data.data(), 65), 65);
}

// The second chunk starts at 0xF0 + 30 = 0x10E, which is sent as 0x0E because this address space
// is one byte wide. Each chunk is a 0x80 query with its own count.
TEST_F(Transport, DataSpaceReadWrapsItsAddressBetweenChunks) {
  Bytes first(30), second(10);
  std::iota(first.begin(), first.end(), 0x80);
  std::iota(second.begin(), second.end(), 0x20);
  spi.expect(query({0x0F, 0x80, 0xF0, 30}, first) + query({0x0F, 0x80, 0x0E, 10}, second));
  Bytes got(40, 0);
  EXPECT_EQ(PAN312x_GetDatas(0xF0, got.data(), 40), 40);
  Bytes want = first;
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(got, want);
}

// The second chunk, at 0x10 + 30 = 0x2E, fails its poll. The error code comes back instead of a
// byte count.
TEST_F(Transport, FailedChunkStopsTheBlockWithItsError) {
  Bytes data(40, 0x5A);
  Bytes f1{0x0F, 0xB0, 0x10};
  f1.insert(f1.end(), data.begin(), data.begin() + 30);
  Bytes f2{0x0F, 0xB0, 0x2E};
  f2.insert(f2.end(), data.begin() + 30, data.end());
  spi.expect(cmd(f1) + cmd(f2, {0x00}));
  EXPECT_EQ(PAN312x_SetXdatas(0x0010, data.data(), 40), PAN312x_CTS_ERROR);
}

// Writes of 129 and 0 bytes and reads of 0 and 129 bytes produce no traffic. 128 bytes go out as
// 0x03 plus the data in one window. A 3-byte read fills only in[0..2], so in[3] stays 0.
TEST_F(Transport, FifoTransfersOutsideOneTo128BytesAreSkipped) {
  Bytes full(128);
  std::iota(full.begin(), full.end(), 0);
  Bytes frame{0x03};
  frame.insert(frame.end(), full.begin(), full.end());
  spi.expect(raw(frame) + regRead(0x01, {9, 8, 7}));
  Bytes big(129, 0xEE);
  PAN312x_Write_Fifo(big.data(), 129);
  PAN312x_Write_Fifo(big.data(), 0);
  PAN312x_Write_Fifo(full.data(), 128);
  std::uint8_t in[200] = {};
  PAN312x_Read_Fifo(in, 0);
  PAN312x_Read_Fifo(in, 129);
  PAN312x_Read_Fifo(in, 3);
  EXPECT_EQ(Bytes(in, in + 4), (Bytes{9, 8, 7, 0}));
}

// 0xC3, with its top bit set, comes back intact from an 8-bit read.
TEST_F(Transport, DirectRegisterReadReturnsTheWholeByteRange) {
  spi.expect(regRead(0x00, {0xC3}) + regWrite(0x05, {0x60}));
  EXPECT_EQ(PAN312xReg_ReadB1(0x00), 0xC3);
  EXPECT_EQ(PAN312xReg_WriteB1(0x05, 0x60), PAN312x_OK);
}

// Four bytes take two 0x40 queries at word addresses 0x10 and 0x11. Each query answers two bytes
// that are stored in the order received.
TEST_F(Transport, InformationWordsAreOneFramePerWord) {
  spi.expect(query({0x0F, 0x40, 0x10}, {0x34, 0x12}) + query({0x0F, 0x40, 0x11}, {0x78, 0x56}));
  std::uint8_t b[4] = {};
  EXPECT_EQ(PAN312x_GetInfoDatas(0x10, b, 4), 4);
  EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x34, 0x12, 0x78, 0x56}));
}

// Each call makes its own 0x25 query. The id comes from the first two reply bytes, low byte first
// (03 00 gives 3). The build word comes from the last two (95 2A gives 0x2A95), and the test
// expects that word to split into 2027-05-09, hour 12.
TEST_F(Transport, FirmwareIdAndBuildDateComeFromOneReply) {
  spi.expect(query({0x25}, {0x03, 0x00, 0x95, 0x2A}) + query({0x25}, {0x03, 0x00, 0x95, 0x2A}));
  std::uint16_t id = 0;
  EXPECT_EQ(PAN312x_Get_FwId(&id), PAN312x_OK);
  EXPECT_EQ(id, 3);
  PAN312xFwBuildTime t{};
  EXPECT_EQ(PAN312x_Get_FwBuildTime(&t), PAN312x_OK);
  EXPECT_EQ(t.ymdh, 0x2A95);
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 9);
  EXPECT_EQ(t.hour, 12);
}

// No reply window follows a poll answered 0x00, so `id` keeps its earlier value.
TEST_F(Transport, FirmwareIdIsLeftAloneWhenTheChipDoesNotAnswer) {
  spi.expect(cmd({0x25}, {0x00}));
  std::uint16_t id = 0x1234;
  EXPECT_EQ(PAN312x_Get_FwId(&id), PAN312x_CTS_ERROR);
  EXPECT_EQ(id, 0x1234);
}

// Nothing is expected, so any window from the 31-byte write would register as unexpected.
TEST_F(Transport, OversizedPropertyWriteIsRefusedWithoutTraffic) {
  std::uint8_t v[31] = {};
  EXPECT_EQ(PAN312x_Set_Property(0x0600, 31, v), PAN312x_ERROR);
}

// ---- board link ----------------------------------------------------------------------

using BoardLink = SpiScriptTest;

// A write uses addr*2+1 and a read uses addr*2, with 0x00 fillers instead of 0xFF. Address 0x80
// wraps to 0x01 and 0x00.
TEST_F(BoardLink, StandAloneRegisterBlocksUseTheAddressRuleAndTheirFiller) {
  spi.expect(raw({0x21, 0xAA, 0xBB}) + raw({0x20, 0x00, 0x00}, {0x00, 0x11, 0x22}) +
             raw({0x01, 0xCC}) + raw({0x00, 0x00}, {0x00, 0x33}));
  std::uint8_t w[2] = {0xAA, 0xBB}, r[2] = {};
  PAN312x_Write_Register_Bytes(0x10, w, 2);
  PAN312x_Read_Register_Bytes(0x10, r, 2);
  EXPECT_EQ(Bytes(r, r + 2), (Bytes{0x11, 0x22}));
  std::uint8_t c = 0xCC;
  PAN312x_Write_Register_Bytes(0x80, &c, 1);
  PAN312x_Read_Register_Bytes(0x80, r, 1);
  EXPECT_EQ(r[0], 0x33);
}

// Both calls return the length they were given, zero or negative, and no SPI byte is exchanged;
// `bytes()` counts even bytes sent outside chip select.
TEST_F(BoardLink, EmptyAndNegativeBlocksExchangeNothing) {
  std::uint8_t b[4] = {};
  EXPECT_EQ(PAN312x_DataWrite(b, 0), 0);
  EXPECT_EQ(PAN312x_DataRead(b, 0), 0);
  EXPECT_EQ(PAN312x_DataWrite(b, -3), -3);
  EXPECT_EQ(PAN312x_DataRead(b, -3), -3);
  EXPECT_EQ(spi.bytes(), 0u);
}

}  // namespace
}  // namespace radio_test
