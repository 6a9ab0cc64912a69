// Keys for the benchmarks: walk a board's pages as a user does, leaving time
// after each key for the page to be redrawn.
#pragma once

#include "sim/world/world.h"

namespace rfkit::sim::bench {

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
