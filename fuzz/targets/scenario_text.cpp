// Scenario text into rfkit-sim's runner. A bad line must come back as a
// scenario error, never as a crash or another exception. Durations are cut
// to 20 ms, so one input stays quick; the runner touches no file the text
// names (a mutated `pcap /path` or `board A firmware lib.so` would write or
// load it).
#include <sstream>
#include <string>

#include "fuzz/harness/fuzz_board.h"
#include "sim/scenario/scenario.h"

namespace {

std::string clampDurations(const std::string& text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    try {
      if (rfkit::sim::parseDuration(word) > 20 * rfkit::sim::kMilli) word = "20ms";
    } catch (const rfkit::sim::ScenarioError&) {
    }
    out += word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::sim;
  rfkit::fuzz::setUpProcess();
  if (size > 4096) return 0;
  const std::string text = clampDurations(std::string(data, data + size));
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.forbidFiles();
  std::istringstream in(text);
  (void)runner.runScript(in, "fuzz");
  return 0;
}
