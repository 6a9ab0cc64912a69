// Two boards on one air: serial frames go out as packets and come out of the
// other board, with the link's RSSI, only when both are tuned alike.
#include <gtest/gtest.h>

#include "common/clean_boards.h"
#include "mcu.h"  // IRQ numbers
#include "sim/world/settings.h"
#include "sim/world/world.h"
#include "user_params.h"

namespace rfkit::sim {
namespace {

// A stored settings record as the firmware writes it, with another channel.
std::shared_ptr<FlashMemory> flashWithChannel(std::uint8_t channel) {
  userParams_ts rec = deviceInforDef;
  rec.rfChannel = channel;
  return flashWithSettings(rec);
}

std::vector<std::shared_ptr<AirFrame>> framesFrom(World& w, int board) {
  std::vector<std::shared_ptr<AirFrame>> out;
  for (const auto& f : w.air().frames()) {
    if (f->fromBoard == board) out.push_back(f);
  }
  return out;
}

const std::string kFrame = "0123456789AB";  // 12 bytes

class RadioLink : public BoardTest {};

TEST_F(RadioLink, SerialFrameCrossesTheAirAsOnePacket) {
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.air().setPathLoss(a.index(), b.index(), 70);
  world.run(1 * kSecond);
  ASSERT_NE(a.serialText().find("rf init OK"), std::string::npos) << a.serialText();
  const std::size_t before = b.serialText().size();

  a.sendSerial(kFrame);
  ASSERT_TRUE(world.runUntil([&] { return b.serialText(before).find(kFrame) != std::string::npos; },
                             200 * kMilli))
      << b.serialText(before);

  const auto frames = framesFrom(world, a.index());
  ASSERT_EQ(frames.size(), 1u);
  const AirFrame& f = *frames[0];
  EXPECT_EQ(std::string(f.payload.begin(), f.payload.end()), kFrame);
  EXPECT_TRUE(f.crcOk);
  // Preamble 8 + sync 4 + length 1 + payload 12 + CRC 2 bytes at 0.8 ms each.
  EXPECT_NEAR(static_cast<double>(f.end - f.start), 27 * 0.8e6, 27 * 0.8e6 * 0.01);
  // +20 dBm through 70 dB of path loss, as the receiving board read it.
  ASSERT_EQ(f.deliveries.size(), 1u);
  EXPECT_NEAR(f.deliveries[0].rssiDbm, -50.0, 1.0);
  EXPECT_NE(b.serialText(before).find("rssi=-50"), std::string::npos) << b.serialText(before);
}

TEST_F(RadioLink, BoardOneChannelAwayHearsNothing) {
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B", flashWithChannel(31));  // 436.10 MHz
  world.run(1 * kSecond);
  EXPECT_NEAR(b.radio().terms().carrierHz, 436.1e6, 1.0);
  const std::size_t before = b.serialText().size();
  a.sendSerial(kFrame);
  world.run(300 * kMilli);
  ASSERT_EQ(framesFrom(world, a.index()).size(), 1u);
  EXPECT_EQ(b.serialText(before).find(kFrame), std::string::npos);
  EXPECT_EQ(b.radio().stats().rxFrames, 0u);
}

TEST_F(RadioLink, EachBoardTransmitsOnlyItsOwnFrames) {
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  a.sendSerial("from-A");
  world.run(100 * kMilli);
  const auto fa = framesFrom(world, a.index());
  const auto fb = framesFrom(world, b.index());
  ASSERT_FALSE(fa.empty());
  ASSERT_FALSE(fb.empty());
  EXPECT_EQ(std::string(fa[0]->payload.begin(), fa[0]->payload.end()), "from-A");
  // B forwards the frame to its PC and answers it with a test packet of its own.
  EXPECT_EQ(std::string(fb[0]->payload.begin(), fb[0]->payload.end()), "00001-hello.");
  EXPECT_GT(fb[0]->start, fa[0]->end);
  EXPECT_NE(b.serialText().find("from-A"), std::string::npos);
}

}  // namespace
}  // namespace rfkit::sim

namespace rfkit::sim {
namespace {

class RadioFaults : public BoardTest {};

TEST_F(RadioFaults, BoardWithoutAChipReportsFirmwareIdZeroAndHalts) {
  Board& a = world.addBoard("A");
  a.setRadioFault(Pan312xModel::Fault::NoChip, true);
  world.powerCycle(a);
  world.run(2 * kSecond);
  const std::string out = a.serialText();
  EXPECT_NE(out.find("start to rf init\nfwid=0000\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("rf init OK"), std::string::npos) << out;
  // The halt waits in board time: the tick goes on, start-up goes no further.
  EXPECT_GT(a.mcu().interruptsTaken(TIM1_UP_IRQn), 9000u);
  a.sendSerial("lost");
  world.run(100 * kMilli);
  EXPECT_TRUE(world.air().frames().empty());
}

}  // namespace
}  // namespace rfkit::sim

namespace rfkit::sim {
namespace {

struct Trace {
  std::vector<std::pair<Nanos, std::uint8_t>> serialA, serialB;
  std::vector<std::pair<Nanos, Nanos>> air;
  bool operator==(const Trace&) const = default;
};

Trace exchange() {
  World world;
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  for (int i = 0; i < 5; ++i) {
    a.sendSerial("ping " + std::to_string(i));
    world.run(37 * kMilli);
    b.sendSerial("pong " + std::to_string(i));
    world.run(61 * kMilli);
  }
  Trace t;
  for (const auto& s : a.serialLog()) t.serialA.emplace_back(s.t, s.value);
  for (const auto& s : b.serialLog()) t.serialB.emplace_back(s.t, s.value);
  for (const auto& f : world.air().frames()) t.air.emplace_back(f->start, f->end);
  expectAllClean(world);
  return t;
}

TEST(Determinism, SameRunGivesTheSameBytesAtTheSameTimes) {
  const Trace first = exchange();
  const Trace second = exchange();
  EXPECT_EQ(first.air.size(), 20u);  // ten frames and their answers
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace rfkit::sim
