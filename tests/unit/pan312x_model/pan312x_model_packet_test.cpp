// The chip model's packet engine: the FIFO and a frame put on the air.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "unit/pan312x_model/chip_test.h"

namespace rfkit::sim {
namespace {

TEST_F(ChipTest, FifoTakes128BytesAndTransmitConsumesThem) {
  bus.bringUp();
  Bytes full(128);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
  bus.writeFifo(full);
  EXPECT_EQ(chip.txFifoLevel(), 128u);
  bus.startTx(128);
  ASSERT_TRUE(chip.lastTransmitted());
  EXPECT_EQ(chip.lastTransmitted()->payload, full);
  EXPECT_EQ(chip.txFifoLevel(), 0u);
  bus.runTo(chip.lastTransmitted()->end + kMicro);
  EXPECT_EQ(chip.state(), State::Ready);

  // Flush through R1C0 empties what was written.
  bus.writeFifo({1, 2, 3});
  bus.setProperty(0x053A, {0x05});
  bus.setProperty(0x053A, {0x00});
  EXPECT_EQ(chip.txFifoLevel(), 0u);

  // A received packet longer than the FIFO: the length register tells the
  // packet's length, the FIFO keeps its first 128 bytes.
  bus.startRx();
  Bytes big(200);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(chip.injectReceived(big, -60));
  EXPECT_EQ(bus.getProperty(0x0207, 2), 200u);
  EXPECT_EQ(chip.rxFifoLevel(), 128u);
  EXPECT_EQ(chip.stats().rxOverflows, 1u);
  EXPECT_EQ(bus.readFifo(128), Bytes(big.begin(), big.begin() + 128));
}

TEST(ChipFaults, MissingTxDoneStillPutsTheFrameOnTheAir) {
  Pan312xModel chip;
  ChipBus bus(chip);
  bus.bringUp();
  testing::programLink(bus, {});
  chip.setFault(Pan312xModel::Fault::MissingTxDone, true);
  testing::transmit(bus, {1, 2, 3, 4});
  ASSERT_TRUE(chip.lastTransmitted());
  bus.runTo(chip.lastTransmitted()->end + kMilli);
  EXPECT_EQ(chip.state(), State::Ready);
  EXPECT_EQ(bus.status() & 0x01, 0u);
  EXPECT_FALSE(bus.host.irq);
  EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
}

}  // namespace
}  // namespace rfkit::sim
