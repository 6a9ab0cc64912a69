// Shared by the benchmarks: the host CPU time of this thread (the world runs
// on one thread, so that is its cost), and starting a test from the keys.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>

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

// What the boards' pins cost: pin writes so far and the board time their LCD
// buses spent inside frames, summed over the powered boards.
struct PinWork {
  std::uint64_t writes = 0;
  Nanos lcdBus = 0;
};

inline PinWork pinWork(World& world) {
  PinWork w;
  for (const auto& b : world.boards()) {
    if (!b->powered()) continue;
    w.writes += b->mcu().pinWrites();
    w.lcdBus += b->lcd().busTime();
  }
  return w;
}

// For boards at work: pin writes per simulated second (all boards), host
// nanoseconds per pin write (all host time over all writes), and the share of
// each board's time its firmware spent clocking the LCD bus.
inline void pinWorkCounters(benchmark::State& state, const PinWork& from, const PinWork& to,
                            int boards, double simulatedSeconds, double cpuSeconds) {
  const auto writes = static_cast<double>(to.writes - from.writes);
  state.counters["pin_writes_per_sim_s"] = writes / simulatedSeconds;
  state.counters["host_ns_per_pin_write"] = writes > 0 ? cpuSeconds * 1e9 / writes : 0.0;
  state.counters["lcd_bus_share"] =
      static_cast<double>(to.lcdBus - from.lcdBus) / 1e9 / (boards * simulatedSeconds);
}

constexpr int kTxPage = 0;
constexpr int kRxPage = 1;
constexpr int kStart = 0;
constexpr int kTxwa = 1;

}  // namespace rfkit::sim::bench
