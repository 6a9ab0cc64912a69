// The scenario files shipped with the simulator run without a failed line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/clean_boards.h"
#include "common/shipped_scenarios.h"
#include "sim/scenario/scenario.h"
#include "sim/world/image_core.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

class ScenarioFiles : public ::testing::TestWithParam<fs::path> {};

// Runs one shipped scenario; with `image` every board runs the board image
// on the emulated core.
void runShipped(const fs::path& f, bool image) {
  const std::string tag = (image ? "rfkit-image-scenario-" : "rfkit-scenario-") + f.stem().string();
  const fs::path work = fs::temp_directory_path() / tag;
  fs::create_directories(work);
  const fs::path here = fs::current_path();
  fs::current_path(work);  // snapshots land here
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.setImageBoards(image);
  std::ifstream in(f);
  ASSERT_TRUE(in) << f;
  // Includes are found next to the file.
  EXPECT_EQ(runner.runScript(in, f.filename().string(), f.parent_path()), 0) << out.str();
  EXPECT_GT(runner.commandLines(), 0) << f;
  fs::current_path(here);
  // A transaction on the radio's bus in flight at the scenario's last instant
  // is no fault; one that never ends is.
  world.runUntil(
      [&] {
        for (const auto& b : world.boards()) {
          if (b->powered() && !b->radio().atRest()) return false;
        }
        return true;
      },
      kMilli, 10 * kMicro);
  for (const auto& b : world.boards()) {
    EXPECT_EQ(b->runsImage(), image) << b->name();
    if (ImageCore* core = b->imageCore()) {
      // The deepest stack of the run, for the size figures.
      const auto& c = core->core();
      std::cout << "stack " << b->name() << " " << c.stackUsed() << " bytes of "
                << c.stackReservation() << " reserved\n";
      EXPECT_GT(c.stackReservation(), 0u);
      EXPECT_LE(c.stackUsed(), c.stackReservation()) << b->name();
    }
  }
  expectAllClean(world, f.filename().string());
}

TEST_P(ScenarioFiles, RunsClean) {
  runShipped(GetParam(), false);
}

// The same scenario with the board image itself on every board.
class ImageScenarioFiles : public ScenarioFiles {};

TEST_P(ImageScenarioFiles, RunsClean) {
  std::ifstream in(GetParam());
  if (scenarioSavesWorlds(in)) GTEST_SKIP() << "image boards take no snapshots";
  runShipped(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScenarioFiles, ::testing::ValuesIn(shippedScenarios()),
                         shippedScenarioName);
INSTANTIATE_TEST_SUITE_P(Shipped, ImageScenarioFiles, ::testing::ValuesIn(shippedScenarios()),
                         shippedScenarioName);

}  // namespace
}  // namespace rfkit::sim
