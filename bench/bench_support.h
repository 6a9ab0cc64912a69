// Shared by the benchmarks: the host CPU time of this thread (the world runs
// on one thread, so that is its cost), and keys that walk a board's pages as
// a user does, leaving time after each key for the page to be redrawn.
#pragma once

#include <time.h>

#include "sim/world/world.h"

namespace rfkit::sim::bench {

inline double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline void tap(World& world, Board& b, Key k) {
  b.press(k);
  world.run(100 * kMilli);
  b.release(k);
  world.run(250 * kMilli);
}

// From the first screen: mode item `modeItem`, then switch item `item` on.
inline void startTest(World& world, Board& b, int modeItem, int item) {
  tap(world, b, Key::Ok);
  for (int i = 0; i < modeItem; ++i) tap(world, b, Key::Down);
  tap(world, b, Key::Ok);
  for (int i = 0; i < item; ++i) tap(world, b, Key::Down);
  tap(world, b, Key::Ok);
}

constexpr int kTxPage = 0;
constexpr int kRxPage = 1;
constexpr int kStart = 0;
constexpr int kTxwa = 1;

}  // namespace rfkit::sim::bench
