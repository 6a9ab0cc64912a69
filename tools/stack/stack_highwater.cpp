// rfkit-stack: runs scenario files with every board on the board image and
// prints, per board, the deepest stack the run reached (read off the paint
// the core puts on the stack at reset) beside the image's reservation:
//   <scenario> <board> <bytes used> <bytes reserved>
// The exit status is 1 if a scenario failed, a board ran deeper than its
// reservation or the image could not be loaded.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/scenario/scenario.h"
#include "sim/world/image_core.h"
#include "sim/world/world.h"

namespace fs = std::filesystem;
using rfkit::sim::ScenarioRunner;
using rfkit::sim::World;

namespace {

bool measure(const fs::path& file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "rfkit-stack: cannot read " << file << "\n";
    return false;
  }
  if (rfkit::sim::scenarioSavesWorlds(in)) {
    std::cerr << "rfkit-stack: " << file.filename().string()
              << " saves worlds, which image boards cannot: skipped\n";
    return true;
  }
  in.clear();
  in.seekg(0);
  // Snapshots and traces the scenario writes land in a scratch folder.
  const fs::path here = fs::current_path();
  const fs::path work = fs::temp_directory_path() / ("rfkit-stack-" + file.stem().string());
  fs::create_directories(work);
  fs::current_path(work);
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.setImageBoards(true);
  const int failed = runner.runScript(in, file.filename().string(), file.parent_path());
  fs::current_path(here);
  if (failed != 0) {
    std::cerr << "rfkit-stack: " << file << ": " << failed << " failed line(s)\n" << out.str();
    return false;
  }
  bool ok = true;
  for (const auto& b : world.boards()) {
    rfkit::sim::ImageCore* core = b->imageCore();
    if (core == nullptr) continue;
    const auto& c = core->core();
    std::printf("%s %s %u %u\n", file.stem().c_str(), b->name().c_str(), c.stackUsed(),
                c.stackReservation());
    if (c.stackUsed() > c.stackReservation()) ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: rfkit-stack SCENARIO.scn...\n";
    return 2;
  }
  bool ok = true;
  try {
    for (int i = 1; i < argc; ++i) ok = measure(fs::absolute(argv[i])) && ok;
  } catch (const std::exception& e) {
    std::cerr << "rfkit-stack: " << e.what() << "\n";
    return 1;
  }
  return ok ? 0 : 1;
}
