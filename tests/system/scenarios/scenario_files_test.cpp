// The scenario files shipped with the simulator run without a failed line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/scenario/scenario.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> scenarioFiles() {
  const fs::path dir = fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "scenarios";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".scn") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ScenarioFiles, EachRunsClean) {
  const auto files = scenarioFiles();
  ASSERT_FALSE(files.empty());
  const fs::path work = fs::temp_directory_path() / "rfkit-scenarios";
  fs::create_directories(work);
  const fs::path here = fs::current_path();
  fs::current_path(work);  // snapshots land here
  for (const auto& f : files) {
    World world;
    std::ostringstream out;
    ScenarioRunner runner(world, out);
    std::ifstream in(f);
    EXPECT_EQ(runner.runScript(in, f.filename().string()), 0) << out.str();
  }
  fs::current_path(here);
}

}  // namespace
}  // namespace rfkit::sim
