// rfkit-sim's pseudo-terminal mode: boards' UART1s on pseudo-terminals, the
// world running against the wall clock, the air log as it happens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace rfkit::sim {

struct PtyOptions {
  std::vector<std::string> boards;       // each exists in the world
  std::vector<std::string> uart3Boards;  // UART3 of these (the uart3 image)
  Nanos runFor = kNever;                 // board time to run; kNever: until SIGINT/SIGTERM
  std::ostream* airLog = nullptr;        // one line per frame once its fate is known
};

// Opens a pseudo-terminal per board, prints "A: UART1 on /dev/pts/N ..." (or
// UART3) for
// each on `out`, then runs in real time until the time is up or a signal.
void runPtys(World& world, const PtyOptions& options, std::ostream& out);

// Prints the frames not printed yet whose fate is known (all of them with
// `all`, at the end of a run), stamped with `now`.
class AirLogger {
 public:
  AirLogger(World& world, std::ostream& out) : world_(world), out_(out) {}
  void flush(Nanos now, bool all);

 private:
  World& world_;
  std::ostream& out_;
  std::uint64_t printed_ = 0;  // id of the last frame printed
};

}  // namespace rfkit::sim
