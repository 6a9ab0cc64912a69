// The board image on an image board, where only the image can show it: the
// pace of its LCD bus as the register port drives the pins, and its idle loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clean_boards.h"
#include "sim/scenario/scenario.h"
#include "sim/world/image_core.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

// The host boards have always charged 200 ns a pin write; the register
// port's frame paces the image's writes so the LCD sees no shorter phase.
TEST(ImageBoard, LcdBusPhasesAreNoShorterThanOnePinWrite) {
  World world;
  Board& a = world.addBoard("A", nullptr, ImageCore::imagePath(""));
  a.lcd().setBusTimingChecks(true);
  world.run(1 * kSecond);
  ASSERT_NE(a.serialText().find("rf init OK"), std::string::npos) << a.serialText();
  std::printf("%-34s %-9s %10s %10s\n", "LCD bus timing on the image", "", "minimum", "shortest");
  for (std::size_t r = 0; r < LcdModel::kBusTiming.size(); ++r) {
    const auto& rule = LcdModel::kBusTiming[r];
    const Nanos seen = a.lcd().shortestSeen(r);
    std::printf("%-34s %-9s %7llu ns %7llu ns\n", rule.what, rule.symbol,
                static_cast<unsigned long long>(rule.min), static_cast<unsigned long long>(seen));
    EXPECT_NE(seen, kNever) << rule.what;
    EXPECT_GE(seen, 200u) << rule.what;
  }
  expectAllClean(world);
}

// Booted and idle, the image's main loop passes without changing anything
// between ticks: the core skips to the next event instead of emulating it.
TEST(ImageBoard, AnIdleImageSkipsItsWaitingLoop) {
  World world;
  Board& a = world.addBoard("A", nullptr, ImageCore::imagePath(""));
  world.run(1 * kSecond);
  const auto& core = a.imageCore()->core();
  const std::uint64_t passes = a.loopPasses(), skips = core.idleSkips();
  const std::uint64_t busy = core.busyCycles(), all = core.cycles();
  world.run(1 * kSecond);
  EXPECT_GT(a.loopPasses(), passes);
  EXPECT_GT(core.idleSkips(), skips);
  // Most of an idle second is skipped, not run.
  EXPECT_LT(core.busyCycles() - busy, (core.cycles() - all) / 2);
  EXPECT_FALSE(a.halted());
  expectAllClean(world);
}

// With interrupts entering between any two instructions, not only where a
// block starts, the image's shared state (events, FIFOs, the radio's flags)
// still holds: a packet exchange runs as on the block-start core.
TEST(ImageBoard, PacketExchangeHoldsWithInterruptsAnywhere) {
  const std::filesystem::path scn =
      std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path()) / ".." / ".." /
      ".." / "scenarios" / "rxaa_answers.scn";
  std::ifstream in(scn);
  ASSERT_TRUE(in) << scn;
  World world;
  world.addWiring([](Board& b, Mcu&) { b.setInterruptsAnywhere(0x5EED + b.index()); });
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.setImageBoards(true);
  EXPECT_EQ(runner.runScript(in, scn.filename().string(), scn.parent_path()), 0) << out.str();
  for (const auto& b : world.boards()) {
    ASSERT_TRUE(b->runsImage()) << b->name();
    const auto& core = b->imageCore()->core();
    EXPECT_TRUE(core.interruptsAnywhere());
    EXPECT_GT(core.midBlockEntries(), 100u) << b->name();
  }
  expectAllClean(world);
}

}  // namespace
}  // namespace rfkit::sim
