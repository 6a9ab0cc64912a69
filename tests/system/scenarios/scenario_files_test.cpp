// The scenario files shipped with the simulator run without a failed line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clean_boards.h"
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

class ScenarioFiles : public ::testing::TestWithParam<fs::path> {};

TEST_P(ScenarioFiles, RunsClean) {
  const fs::path& f = GetParam();
  const fs::path work = fs::temp_directory_path() / ("rfkit-scenario-" + f.stem().string());
  fs::create_directories(work);
  const fs::path here = fs::current_path();
  fs::current_path(work);  // snapshots land here
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::ifstream in(f);
  EXPECT_EQ(runner.runScript(in, f.filename().string()), 0) << out.str();
  fs::current_path(here);
  expectAllClean(world, f.filename().string());
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScenarioFiles, ::testing::ValuesIn(scenarioFiles()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace rfkit::sim
