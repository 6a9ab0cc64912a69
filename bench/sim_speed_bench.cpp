// Simulator speed: simulated seconds per host CPU second, for idle boards and
// for two boards bridging serial frames over the air, and host memory per
// board. The world runs on one host thread, so its CPU time is its cost
// (other work on the machine does not count against it).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

using bench::threadCpuSeconds;

// Memory of this process: resident pages, a page mapped several times (the
// boards' shared firmware code) counted once. Free heap pages are handed back
// first, so what earlier runs freed and the next allocations reuse counts
// again.
double residentBytes() {
  malloc_trim(0);
  double kib = 0;
  if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "Pss: %lf kB", &kib) == 1) break;
    }
    std::fclose(f);
  }
  return kib * 1024;
}

// Speed of one idle board, from the first run of idleBoards in this process:
// efficiency compares against it.
double g_oneBoardSpeed = 0;

// Booted, idle boards (the first screen's entry mark keeps blinking, so each
// LCD bus stays busy twice a second).
void idleBoards(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const double rssBefore = residentBytes();
  World world;
  for (int i = 0; i < count; ++i) world.addBoard(std::to_string(i));
  world.run(1 * kSecond);  // past start-up
  const double rssPerBoard = (residentBytes() - rssBefore) / count;
  const Nanos slice = 1 * kSecond;
  double cpu = 0, simulated = 0;
  for (auto _ : state) {
    const double c0 = threadCpuSeconds();
    world.run(slice);
    cpu += threadCpuSeconds() - c0;
    simulated += static_cast<double>(slice) / 1e9;
  }
  const double speed = simulated / cpu;
  if (count == 1) g_oneBoardSpeed = speed;
  state.counters["speed_x_realtime"] = speed;
  if (g_oneBoardSpeed > 0) state.counters["efficiency"] = count * speed / g_oneBoardSpeed;
  state.counters["host_KiB_per_board"] = rssPerBoard / 1024;
}
BENCHMARK(idleBoards)
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Two boards: A gets a 12-byte serial frame every 100 ms and sends it over the
// air; B receives each one and writes it to its UART1. Also what their pins
// cost (bench::pinWorkCounters).
void twoBoardsBridging(benchmark::State& state) {
  static constexpr const char* kFrame = "0123456789AB";
  World world;
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  // B counts in the packet-receive test: idle, it would answer every frame.
  bench::startTest(world, b, bench::kRxPage, bench::kStart);
  const std::size_t bFrom = b.serialLog().size();
  const bench::PinWork workFrom = bench::pinWork(world);
  double cpu = 0, simulated = 0;
  std::uint64_t sent = 0;
  for (auto _ : state) {
    const double c0 = threadCpuSeconds();
    for (int i = 0; i < 10; ++i) {
      a.sendSerial(kFrame);
      world.run(100 * kMilli);
    }
    cpu += threadCpuSeconds() - c0;
    simulated += 1.0;
    sent += 10;
  }
  state.counters["speed_x_realtime"] = simulated / cpu;
  bench::pinWorkCounters(state, workFrom, bench::pinWork(world), 2, simulated, cpu);
  // Frames B reported received per frame sent: 1 when every one came through.
  const std::string out = b.serialText(bFrom);
  const std::string report = std::string("payload=<") + kFrame + ">";
  std::size_t received = 0;
  for (auto at = out.find(report); at != std::string::npos; at = out.find(report, at + 1)) {
    ++received;
  }
  state.counters["frames_through"] = static_cast<double>(received) / static_cast<double>(sent);
}
BENCHMARK(twoBoardsBridging)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace rfkit::sim

BENCHMARK_MAIN();
