// Range test through the firmware of two boards: the serial bridge on A,
// the received frames and their RSSI as B's firmware prints them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clean_boards.h"
#include "sim/scenario/range_test.h"
#include "sim/scenario/scenario.h"
#include "sim/world/keys.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

// The receiving board counts in the packet-receive test: an idle board would
// answer every frame, and its answers would collide with the next ones.
constexpr const char* kReceiveTest = "press B ok\npress B down\npress B ok\npress B ok\n";

void startReceiveTest(World& world, Board& b) {
  openModePage(world, b, 1);
  toggleItem(world, b, 0);
}

class RangeTest : public BoardTest {};
class AirCommands : public BoardTest {};

TEST_F(RangeTest, PacketErrorsRiseAndTheReportedRssiFollowsThePathLoss) {
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  startReceiveTest(world, b);
  RangeSpec sweep;
  sweep.fromDb = 120;
  sweep.toDb = 140;
  sweep.stepDb = 4;
  sweep.frames = 8;
  const auto steps = runRangeTest(world, a, b, sweep);
  ASSERT_EQ(steps.size(), 6u);
  for (const auto& s : steps) EXPECT_EQ(s.sent, sweep.frames) << s.pathLossDb;
  // +20 dBm: -100 dBm at 120 dB is well above sensitivity, -120 dBm at
  // 140 dB well below.
  EXPECT_EQ(steps.front().received, sweep.frames);
  EXPECT_NEAR(steps.front().levelDbm, -100, 0.5);
  ASSERT_TRUE(steps.front().rssiDbm);
  EXPECT_NEAR(*steps.front().rssiDbm, -100, 1.5) << "as B's firmware read it";
  EXPECT_EQ(steps.back().received, 0);
  EXPECT_FALSE(steps.back().rssiDbm);
  for (std::size_t i = 1; i < steps.size(); ++i)
    EXPECT_LE(steps[i].received, steps[i - 1].received);

  const fs::path png = fs::temp_directory_path() / "rfkit-range-test.png";
  writeRangePlot(png, steps, "A -> B");
  std::ifstream in(png, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  fs::remove(png);
}

// A scenario near sensitivity, run twice with one seed and once with another.
std::string runMarginalScenario(int seed) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::istringstream script("seed " + std::to_string(seed) + "\nboard A\nboard B\nrun 1s\n" +
                            kReceiveTest +
                            "range-test A B 133dB 134dB step 1dB frames 12\n"
                            "expect-clean A\nexpect-clean B\n");
  EXPECT_EQ(runner.runScript(script, "marginal"), 0) << out.str();
  expectAllClean(world, "seed " + std::to_string(seed));
  return out.str();
}

TEST_F(RangeTest, SameSeedSameRunOtherSeedOtherErrors) {
  const std::string first = runMarginalScenario(5);
  EXPECT_EQ(runMarginalScenario(5), first);
  EXPECT_NE(runMarginalScenario(6), first) << first;
}

TEST_F(AirCommands, CrystalErrorChainAndPcapFromAScenario) {
  const fs::path pcap = fs::temp_directory_path() / "rfkit-air-commands.pcap";
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::istringstream script("board A\nboard B\nrun 1s\n" + std::string(kReceiveTest) +
                            "send A \"on time\"\nexpect serial B \"on time\" within 300ms\n"
                            "crystal B +80ppm\nchain B\n"
                            "send A \"far off\"\nexpect air \"far off\" within 200ms\nrun 200ms\n"
                            "pcap " +
                            pcap.string() + "\nexpect-clean A\nexpect-clean B\n");
  EXPECT_EQ(runner.runScript(script, "commands"), 0) << out.str();
  EXPECT_EQ(world.board("B").serialText().find("far off"), std::string::npos)
      << "80 ppm puts A's signal outside B's filter";
  EXPECT_NE(out.str().find("B: crystal 80 ppm"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("B: chain 436.0"), std::string::npos) << out.str();
  ASSERT_EQ(world.air().frames().size(), 2u);
  EXPECT_EQ(world.air().frames()[1]->deliveries.at(0).fate, Fate::Mismatch);
  EXPECT_GT(fs::file_size(pcap), 24u + 2 * 16);
  fs::remove(pcap);
}

}  // namespace
}  // namespace rfkit::sim
