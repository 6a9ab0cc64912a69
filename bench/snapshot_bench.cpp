// Snapshots of a world: what one holds, and the host time of taking one and
// of putting it back, for 1, 2 and 10 booted boards (the packet test running
// on the first board, the others on the receive test, so the air and the
// chips hold frames). Each restore follows 5 ms of board time run since the
// last one, as a fuzzer or a scenario's branches use it: the firmware's
// stack, the models and the air all changed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <string>

#include "bench_support.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

constexpr int kTxPage = 0, kRxPage = 1;

void busyWorld(World& world, int boards) {
  for (int i = 0; i < boards; ++i) world.addBoard("B" + std::to_string(i));
  world.run(1 * kSecond);
  for (int i = 1; i < boards; ++i) bench::startTest(world, *world.boards()[i], kRxPage, 0);
  Board& tx = *world.boards()[0];
  openModePage(world, tx, kTxPage);
  tapKey(world, tx, Key::Ok);  // START
  world.run(330 * kMilli);
}

double heapInUse() {
  return static_cast<double>(mallinfo2().uordblks);
}

void snapshotTake(benchmark::State& state) {
  World world;
  busyWorld(world, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Snapshot s = world.snapshot();
    benchmark::DoNotOptimize(s);
  }
  const double before = heapInUse();
  const Snapshot s = world.snapshot();
  state.counters["heap_bytes"] = heapInUse() - before;
  state.counters["snapshot_bytes"] = static_cast<double>(s.bytes());
}

void snapshotRestore(benchmark::State& state) {
  World world;
  busyWorld(world, static_cast<int>(state.range(0)));
  const Snapshot s = world.snapshot();
  for (auto _ : state) {
    world.run(5 * kMilli);
    const auto t0 = std::chrono::steady_clock::now();
    world.restore(s);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["snapshot_bytes"] = static_cast<double>(s.bytes());
}

BENCHMARK(snapshotTake)->Arg(1)->Arg(2)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(snapshotRestore)->Arg(1)->Arg(2)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rfkit::sim
