// The test packet as the controller builds it, and the sequence number a
// receiver reads back from a payload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rf_test_ctrl.h"
#include "user_params.h"

namespace {

TEST(TestPacket, TextThenNulThenFillUpToThePacketLength) {
  struct Case {
    uint32_t count;
    uint8_t packetLen;
    std::string air;  // the first packetLen bytes
  };
  const Case cases[] = {
      {1, 12, "00001-hello."},
      {1, 20, std::string("00001-hello...\0wwwww", 20)},
      {123456, 16, std::string("123456-hello...\0", 16)},  // six digits push the text on
      {7, 1, "0"},
  };
  for (const Case& c : cases) {
    deviceInfor = deviceInforDef;
    deviceInfor.packetLen = c.packetLen;
    rfTxCount = c.count;
    rfTest_buildPacket();
    ASSERT_EQ(rfTxPacket.len, c.packetLen);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rfTxPacket.payload), rfTxPacket.len),
              c.air);
    // Every byte after the text's NUL is fill, to the end of the payload.
    const std::size_t text = std::strlen(reinterpret_cast<const char*>(rfTxPacket.payload)) + 1;
    for (std::size_t i = text; i < sizeof rfTxPacket.payload; ++i)
      ASSERT_EQ(rfTxPacket.payload[i], 'w') << i;
  }
}

TEST(TestPacket, SequenceIsTheLeadingNumberWithinTheReceivedBytes) {
  struct Case {
    const char* payload;
    uint8_t len;
    uint32_t seq;
  };
  const Case cases[] = {
      {"00042-hello.", 12, 42},
      {"42-hello.", 1, 4},  // never past the received bytes
      {"hello", 5, 0},      // no number
      {"", 0, 0},
      {"-5x", 3, 0},                             // digits only: no sign
      {"99999999999999999999", 20, UINT32_MAX},  // saturates instead of wrapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rfTest_sequenceOf(reinterpret_cast<const uint8_t*>(c.payload), c.len), c.seq)
        << c.payload << " / " << int{c.len};
  }
}

}  // namespace
