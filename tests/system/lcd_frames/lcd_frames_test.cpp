// Two boards at work, run with the LCD frames handed over whole and again with
// every frame put out pin by pin (something watching the bus), and with the
// world stopping the boards at odd times: the same frames at the same board
// times, the same screens, serial output, LEDs and air, run after run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/clean_boards.h"
#include "sim/world/air_log.h"
#include "sim/world/keys.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

// A logic analyser's lead on the LCD bus: it wants every edge.
class BusLead : public Device {
 public:
  void onPinChange(Port, int, bool, Nanos) override { ++edges; }
  std::uint64_t edges = 0;
};

enum class Watch { kNothing, kLead, kTimingChecks };

struct BoardRun {
  std::vector<LcdModel::FrameRecord> frames;
  std::vector<std::uint8_t> ram;  // all 21 controller pages
  SerialLog serial;
  std::vector<PinEdge> led1, led2;
  Nanos now = 0;
  std::uint64_t pinWrites = 0, wholeFrames = 0, ticks = 0, loopPasses = 0, breaches = 0;
  // Entries and board time of every interrupt, and the radio's SPI traffic:
  // a cheaper kernel or chip model must not move any of them.
  std::vector<std::uint64_t> interrupts;
  std::vector<std::uint64_t> radio;
};

struct WorldRun {
  std::vector<BoardRun> boards;
  std::vector<std::string> air;
};

bool same(const SerialLog& a, const SerialLog& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.t == y.t && x.value == y.value; });
}
bool same(const std::vector<PinEdge>& a, const std::vector<PinEdge>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.t == y.t && x.level == y.level; });
}

// A sends packets in TXWA and B answers them; meanwhile a serial frame
// goes into A's UART1 now and then. About 4.5 s of board time. With a
// `step`, the world stops the boards that often (as a script or a harness
// checking a condition would): what a board does must not depend on it.
WorldRun runScenario(Watch watch, Nanos step = 0) {
  BusLead lead;
  World world;
  world.addWiring([&](Board& b, Mcu& mcu) {
    b.lcd().keepFrames(true);
    if (watch == Watch::kTimingChecks) b.lcd().setBusTimingChecks(true);
    if (watch == Watch::kLead) {
      mcu.subscribePin(kBoardWiring.lcdClock.port, kBoardWiring.lcdClock.pin, &lead);
      mcu.subscribePin(kBoardWiring.lcdData.port, kBoardWiring.lcdData.pin, &lead);
    }
  });
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  const auto run = [&](Nanos d) {
    if (step == 0) return world.run(d);
    for (const Nanos end = world.now() + d; world.now() < end;)
      world.runTo(std::min(end, world.now() + step));
  };
  run(1 * kSecond);
  openModePage(world, a, 0);  // packet transmit
  toggleItem(world, a, 1);    // TXWA
  for (int i = 0; i < 10; ++i) {
    a.sendSerial("frame " + std::to_string(i));
    run(200 * kMilli);
  }

  WorldRun r;
  for (Board* board : {&a, &b}) {
    BoardRun br;
    const LcdModel& lcd = board->lcd();
    br.frames = lcd.keptFrames();
    for (int p = 0; p < LcdModel::kRamPages; ++p)
      for (int c = 0; c < LcdModel::kRamColumns; ++c) br.ram.push_back(lcd.ram(c, p));
    br.serial = board->serialLog();
    br.led1 = board->led1();
    br.led2 = board->led2();
    br.now = board->now();
    br.pinWrites = board->mcu().pinWrites();
    br.wholeFrames = board->mcu().wholeFrames();
    br.ticks = board->mcu().interruptsTaken(25);  // TIM1 update
    br.loopPasses = board->mcu().loopPasses();
    br.breaches = lcd.busTimingBreaches();
    for (int irq = 0; irq < kHostIrqCount; ++irq) {
      br.interrupts.push_back(board->mcu().interruptsTaken(irq));
      br.interrupts.push_back(board->mcu().interruptTime(irq));
    }
    const Pan312xModel::Stats& st = board->radio().stats();
    br.radio = {st.spiBytes, st.windows,  st.commands, st.ctsPolls,
                st.txFrames, st.rxFrames, st.crcErrors};
    r.boards.push_back(std::move(br));
  }
  for (const auto& f : world.air().frames()) r.air.push_back(airLogLine(world, *f));
  if (watch == Watch::kLead) {
    EXPECT_GT(lead.edges, 100'000u);
  }
  expectAllClean(world);
  return r;
}

TEST(LcdFrames, WholeOrPinByPinTheBoardsShowAndSendTheSameAtTheSameTimes) {
  const WorldRun whole = runScenario(Watch::kNothing);
  for (const BoardRun& b : whole.boards) {
    EXPECT_GT(b.frames.size(), 192u * 12u);  // at least the boot's clear screen
    EXPECT_EQ(b.wholeFrames, b.frames.size());
    EXPECT_EQ(b.breaches, 0u);  // the checks are off
  }
  EXPECT_GT(whole.air.size(), 20u);
  for (const BoardRun& b : whole.boards) {
    EXPECT_GT(b.radio[0], 1000u);            // SPI bytes: the packets went through the chip
    EXPECT_GT(b.interrupts[2 * 25], 1000u);  // TIM1 ticks
  }
  // A redraws its page fields for every packet.
  EXPECT_GT(whole.boards[0].frames.size(), whole.boards[1].frames.size() + 10'000u);

  struct Case {
    const char* name;
    Watch watch;
    Nanos step = 0;
  };
  for (const Case& c :
       {Case{"the same again", Watch::kNothing}, Case{"a lead on the bus", Watch::kLead},
        Case{"the LCD's timing checks", Watch::kTimingChecks},
        Case{"stopped every 37 us", Watch::kNothing, 37 * kMicro},
        Case{"stopped every 10 ms", Watch::kNothing, 10 * kMilli}}) {
    SCOPED_TRACE(c.name);
    const WorldRun other = runScenario(c.watch, c.step);
    ASSERT_EQ(other.boards.size(), whole.boards.size());
    for (std::size_t i = 0; i < whole.boards.size(); ++i) {
      SCOPED_TRACE(i == 0 ? "board A" : "board B");
      const BoardRun& w = whole.boards[i];
      const BoardRun& o = other.boards[i];
      EXPECT_EQ(o.frames.size(), w.frames.size());
      EXPECT_TRUE(o.frames == w.frames);  // bytes, start and stop of every frame
      EXPECT_TRUE(o.ram == w.ram);
      EXPECT_TRUE(same(o.serial, w.serial));
      EXPECT_TRUE(same(o.led1, w.led1));
      EXPECT_TRUE(same(o.led2, w.led2));
      EXPECT_EQ(o.now, w.now);
      EXPECT_EQ(o.pinWrites, w.pinWrites);
      EXPECT_EQ(o.ticks, w.ticks);
      EXPECT_EQ(o.loopPasses, w.loopPasses);
      EXPECT_EQ(o.interrupts, w.interrupts);
      EXPECT_EQ(o.radio, w.radio);
      if (c.watch == Watch::kNothing) {
        EXPECT_EQ(o.wholeFrames, w.wholeFrames);
      } else {
        EXPECT_EQ(o.wholeFrames, 0u);
      }
      // Switched on, the checks report the driver's bus (200 ns a pin
      // write, under the controller's minimums); the board stays clean.
      EXPECT_EQ(o.breaches > 0, c.watch == Watch::kTimingChecks);
    }
    EXPECT_EQ(other.air, whole.air);
  }
}

}  // namespace
}  // namespace rfkit::sim
