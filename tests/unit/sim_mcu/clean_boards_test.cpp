// The end-of-test check of board and system tests catches an unclean board.
#include "common/clean_boards.h"

#include <gtest/gtest-spi.h>

#include "sim/air/air_monitor.h"

namespace rfkit::sim {
namespace {

// Each case takes a board that has run for one second with nothing wrong, spoils it in one way,
// and then requires two things: a.clean() turns false, and expectAllClean raises a nonfatal
// failure containing the case's text. That text is the issue's source and its description joined
// by ": ".
TEST(CleanBoards, AModelIssueOrABusyRadioFailsTheCheck) {
  struct Case {
    const char* name;
    // spoil gets the World as well as the Board because the air case transmits through the world's
    // channel, not through the board.
    void (*spoil)(World&, Board&);
    const char* reported;
  };
  const Case cases[] = {
      {"a byte on SPI1 with chip select high",
       [](World&, Board& b) { b.radio().spiExchange(0x5A, b.now()); },
       "A/radio: SPI byte 0x5A with chip select high"},
      {"chip select left low",
       [](World&, Board& b) {
         // The radio's chip-select pin is driven low and left there. No byte moves, yet the check
         // still reports that the bus is not at rest.
         const PinId csn = kBoardWiring.radioCsn;
         b.radio().onPinChange(csn.port, csn.pin, false, b.now());
       },
       "A: radio bus not at rest"},
      {"a frame in a format no peer speaks",
       [](World& w, Board& b) {
         AirChannel::Transmission tx{b.index(), b.now(), {}, AirMonitor::systemFormat(), {1, 2}};
         tx.signal.bitRate = 10000;
         tx.format.crc.seed = 0x0000;
         w.air().transmit(tx);
       },
       "A/air: frame 1 sent in another format: CRC seed 0x0 (the system's 0xFFFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh World, so an issue from one case cannot carry into the next.
    World world;
    Board& a = world.addBoard("A");
    world.run(1 * kSecond);
    // This is an ASSERT so the case stops if the board is already unclean; the checks after spoil
    // would then prove nothing.
    ASSERT_TRUE(a.clean());
    // expectAllClean must pass here, so the failure captured below can only come from spoil.
    expectAllClean(world);
    c.spoil(world, a);
    EXPECT_FALSE(a.clean());
    // The macro passes only if the statement raises a nonfatal failure whose message contains
    // c.reported.
    EXPECT_NONFATAL_FAILURE(expectAllClean(world), c.reported);
  }
}

TEST(CleanBoards, AMisuseRepeatedInALoopStaysReadable) {
  World world;
  Board& a = world.addBoard("A");
  world.run(1 * kSecond);
  // The same misuse is repeated 100000 times to show that the issue log stays bounded however long
  // a loop runs.
  for (int i = 0; i < 100000; ++i) a.radio().spiExchange(0x5A, a.now());
  const auto issues = a.issues();
  ASSERT_EQ(issues.size(), IssueLog::kKeptPerRule + 1);
  // The radio's own counter is not capped: it counts every exchange even though the log keeps only
  // a few.
  EXPECT_EQ(a.radio().violationCount(), 100000u);
  // The final log entry summarises the repeats and still names the misuse, so a reader sees both
  // what repeated and how often.
  EXPECT_NE(issues.back().what.find("99996 more like the above"), std::string::npos)
      << issues.back().what;
  EXPECT_NE(issues.back().what.find("SPI byte 0x5A with chip select high"), std::string::npos);
}

TEST(CleanBoards, AnIssueBeforeAPowerCycleStillCounts) {
  World world;
  Board& a = world.addBoard("A");
  world.run(1 * kSecond);
  a.radio().spiExchange(0x5A, a.now());
  // The issue is recorded before the power cycle. Exactly one issue afterwards means the cycle and
  // the extra second of running add none of their own.
  world.powerCycle(a);
  world.run(1 * kSecond);
  EXPECT_FALSE(a.clean());
  const auto issues = a.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source, "A/radio");
  EXPECT_EQ(issues[0].what, "SPI byte 0x5A with chip select high");
  EXPECT_NONFATAL_FAILURE(expectAllClean(world), "A/radio: SPI byte 0x5A with chip select high");
}

TEST(CleanBoards, ABoardThatMeansToSendAnotherFormatSaysSo) {
  World world;
  Board& a = world.addBoard("A");
  world.run(100 * kMilli);
  // Checking is switched off for board A only, so its deliberately different sync word is not
  // reported by expectAllClean.
  world.air().monitor().setChecked(a.index(), false);
  AirChannel::Transmission tx{a.index(), a.now(), {}, AirMonitor::systemFormat(), {1, 2}};
  tx.signal.bitRate = 10000;
  tx.format.sync = {0x12345678, 4};
  world.air().transmit(tx);
  world.run(100 * kMilli);
  expectAllClean(world);
}

}  // namespace
}  // namespace rfkit::sim
