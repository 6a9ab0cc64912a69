// Simulator speed: simulated seconds per host second for idle boards.
#include <benchmark/benchmark.h>

#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

void idleBoards(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  World world;
  for (int i = 0; i < count; ++i) world.addBoard(std::string(1, static_cast<char>('A' + i)));
  world.run(1 * kSecond);  // past start-up
  const Nanos slice = 1 * kSecond;
  for (auto _ : state) world.run(slice);
  const double simulated =
      static_cast<double>(state.iterations()) * static_cast<double>(slice) / 1e9;
  state.counters["sim_s_per_host_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(idleBoards)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace rfkit::sim

BENCHMARK_MAIN();
