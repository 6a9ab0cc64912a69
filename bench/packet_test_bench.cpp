// The packet tests as a user runs them from the keys: the cadence of START,
// the pace of TXWA against an idle board, the delay from the OK key to the
// first packet, and the host time they cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_support.h"

namespace rfkit::sim {
namespace {

using bench::framesFrom;

// START on one board: interval between packet starts minus (time on air +
// 100 ms), and from the OK key going down to the first packet.
void startCadence(benchmark::State& state) {
  for (auto _ : state) {
    World world;
    Board& a = world.addBoard("A");
    world.run(1 * kSecond);
    tapKey(world, a, Key::Ok);
    tapKey(world, a, Key::Ok);
    const Nanos okDown = world.now();
    tapKey(world, a, Key::Ok);  // START
    world.run(10 * kSecond);
    const auto sent = framesFrom(world, a);
    const std::vector<double> overhead = bench::startOverheadsMs(sent);
    state.counters["packets"] = static_cast<double>(sent.size());
    state.counters["overhead_median_ms"] = overhead[overhead.size() / 2];
    state.counters["overhead_max_ms"] = overhead.back();
    state.counters["ok_to_first_packet_ms"] = static_cast<double>(sent[0]->start - okDown) / 1e6;
  }
}
BENCHMARK(startCadence)->Unit(benchmark::kMillisecond)->Iterations(1);

// TXWA on A against idle B through 70 dB: packets per minute, the answer
// RSSI, simulated seconds per second of host CPU time of the two boards, and
// what their pins cost (bench::pinWorkCounters).
void twoBoardsTxwa(benchmark::State& state) {
  World world;
  Board& a = bench::txwaPair(world);
  Board& b = world.board("B");
  const std::size_t before = framesFrom(world, a).size();
  const Nanos from = world.now();
  const bench::PinWork workFrom = bench::pinWork(world);
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = bench::threadCpuSeconds();
    world.run(1 * kSecond);
    cpu += bench::threadCpuSeconds() - c0;
  }
  const double simulated = static_cast<double>(world.now() - from) / 1e9;
  const auto answers = framesFrom(world, b);
  state.counters["packets_per_min"] =
      static_cast<double>(framesFrom(world, a).size() - before) / (simulated / 60.0);
  state.counters["answer_rssi_dBm"] = answers.empty() || answers.back()->deliveries.empty()
                                          ? 0.0
                                          : answers.back()->deliveries.front().rssiDbm;
  state.counters["speed_x_realtime"] = simulated / cpu;
  bench::pinWorkCounters(state, workFrom, bench::pinWork(world), 2, simulated, cpu);
}
BENCHMARK(twoBoardsTxwa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace rfkit::sim
