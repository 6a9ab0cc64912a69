// Shared by the benchmarks: the host CPU time of this thread (the world runs
// on one thread, so that is its cost), and starting a test from the keys.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The frames board `b` put on the air so far.
inline std::vector<std::shared_ptr<AirFrame>> framesFrom(World& world, const Board& b) {
  std::vector<std::shared_ptr<AirFrame>> out;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard == b.index()) out.push_back(f);
  }
  return out;
}

// START's pause after each packet beyond the 100 ms it asks for: the
// interval between packet starts minus the time on air and 100 ms, in ms,
// sorted.
inline std::vector<double> startOverheadsMs(const std::vector<std::shared_ptr<AirFrame>>& sent) {
  std::vector<double> overhead;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const Nanos air = sent[i - 1]->end - sent[i - 1]->start;
    overhead.push_back(
        static_cast<double>(sent[i]->start - sent[i - 1]->start - air - 100 * kMilli) / 1e6);
  }
  std::sort(overhead.begin(), overhead.end());
  return overhead;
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

// Boards A and B (running `firmware`; empty: the host build) 70 dB apart,
// booted, A in TXWA for a second against B idle. Returns A.
inline Board& txwaPair(World& world, const std::string& firmware = {}) {
  Board& a = world.addBoard("A", nullptr, firmware);
  Board& b = world.addBoard("B", nullptr, firmware);
  world.air().setPathLoss(a.index(), b.index(), 70);
  world.run(1 * kSecond);
  startTest(world, a, kTxPage, kTxwa);
  world.run(1 * kSecond);
  return a;
}

}  // namespace rfkit::sim::bench
