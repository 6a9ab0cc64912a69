// Shared by the benchmarks: the host CPU time of this thread (the world runs
// on one thread, so that is its cost), and starting a test from the keys.
#pragma once

#include <time.h>

#include "sim/world/keys.h"
#include "sim/world/world.h"

namespace rfkit::sim::bench {

inline double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// From the first screen: mode item `modeItem`, then switch item `item` on.
inline void startTest(World& world, Board& b, int modeItem, int item) {
  openModePage(world, b, modeItem);
  toggleItem(world, b, item);
}

constexpr int kTxPage = 0;
constexpr int kRxPage = 1;
constexpr int kStart = 0;
constexpr int kTxwa = 1;

}  // namespace rfkit::sim::bench
