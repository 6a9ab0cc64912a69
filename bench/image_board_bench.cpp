// Image boards: the board image on the emulated core. Host speed (simulated
// seconds per host CPU second) of an idle image board, two image boards in
// TXWA and an image board bridging frames to a host board; and the timings a
// user sees, measured on both kinds of board (`kind`: 0 host-built, 1 image).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sim/world/image_core.h"

namespace rfkit::sim {
namespace {

std::string image() {
  return ImageCore::imagePath("");
}

using bench::framesFrom;

double speedOver(World& world, benchmark::State& state, Nanos slice) {
  double cpu = 0, simulated = 0;
  for (auto _ : state) {
    const double c0 = bench::threadCpuSeconds();
    world.run(slice);
    cpu += bench::threadCpuSeconds() - c0;
    simulated += static_cast<double>(slice) / 1e9;
  }
  return simulated / cpu;
}

void imageIdleBoard(benchmark::State& state) {
  World world;
  Board& a = world.addBoard("A", nullptr, image());
  world.run(1 * kSecond);
  state.counters["speed_x_realtime"] = speedOver(world, state, 1 * kSecond);
  const auto& core = a.imageCore()->core();
  state.counters["busy_share"] =
      static_cast<double>(core.busyCycles()) / static_cast<double>(core.cycles());
}
BENCHMARK(imageIdleBoard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void imageTwoBoardsTxwa(benchmark::State& state) {
  World world;
  Board& a = bench::txwaPair(world, image());
  const std::size_t before = framesFrom(world, a).size();
  const Nanos from = world.now();
  state.counters["speed_x_realtime"] = speedOver(world, state, 1 * kSecond);
  const double simulated = static_cast<double>(world.now() - from) / 1e9;
  state.counters["packets_per_min"] =
      static_cast<double>(framesFrom(world, a).size() - before) / (simulated / 60.0);
}
BENCHMARK(imageTwoBoardsTxwa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A (image) gets a 12-byte serial frame every 100 ms and sends it; B (host,
// in the receive test) writes each to its UART1.
void mixedPairBridging(benchmark::State& state) {
  static constexpr const char* kFrame = "0123456789AB";
  World world;
  Board& a = world.addBoard("A", nullptr, image());
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  bench::startTest(world, b, bench::kRxPage, bench::kStart);
  const std::size_t bFrom = b.serialLog().size();
  double cpu = 0, simulated = 0;
  std::uint64_t sent = 0;
  for (auto _ : state) {
    const double c0 = bench::threadCpuSeconds();
    for (int i = 0; i < 10; ++i) {
      a.sendSerial(kFrame);
      world.run(100 * kMilli);
    }
    cpu += bench::threadCpuSeconds() - c0;
    simulated += 1.0;
    sent += 10;
  }
  state.counters["speed_x_realtime"] = simulated / cpu;
  const std::string out = b.serialText(bFrom);
  std::size_t received = 0;
  for (auto at = out.find(kFrame); at != std::string::npos; at = out.find(kFrame, at + 1)) {
    ++received;
  }
  // B prints each payload twice (report line and raw bytes).
  state.counters["frames_through"] =
      static_cast<double>(received) / 2.0 / static_cast<double>(sent);
}
BENCHMARK(mixedPairBridging)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Board times of the same firmware on a host-built board (cost table) and on
// the image (counted cycles).
void boardTimings(benchmark::State& state) {
  const bool onImage = state.range(0) == 1;
  const std::string firmware = onImage ? image() : std::string();
  for (auto _ : state) {
    World world;
    Board& a = world.addBoard("A", nullptr, firmware);
    const auto bootDone = [&] { return a.serialText().find("rf init OK") != std::string::npos; };
    world.runUntil(bootDone, 2 * kSecond, 10 * kMicro);
    state.counters["boot_to_rf_init_ms"] = static_cast<double>(world.now()) / 1e6;
    world.run(1 * kSecond);
    // One pass of TIM1's update handler, entry and return included (an image
    // board's handler time ends at its return instruction: the return's 12
    // cycles are added).
    constexpr int kTim1Up = 25;
    const double exitNs = onImage ? cortexm::kExit * 1e9 / cortexm::kCoreHz : 0.0;
    state.counters["tim1_update_us"] = (static_cast<double>(a.mcu().interruptTime(kTim1Up)) /
                                            static_cast<double>(a.mcu().interruptsTaken(kTim1Up)) +
                                        exitNs) /
                                       1e3;
    // The mode page drawn after OK: from the key going down to the last LCD
    // frame of the draw.
    const std::uint64_t frames0 = a.lcd().frames();
    const Nanos okDown = world.now();
    tapKey(world, a, Key::Ok);
    world.run(500 * kMilli);
    state.counters["ok_to_mode_page_ms"] =
        static_cast<double>(a.lcd().lastFrameTime() - okDown) / 1e6;
    state.counters["mode_page_lcd_frames"] = static_cast<double>(a.lcd().frames() - frames0);
    state.counters["lcd_frame_us"] = static_cast<double>(a.lcd().lastFrameTime() - okDown) / 1e3 /
                                     static_cast<double>(a.lcd().frames() - frames0);
    // START: OK down to the first packet, and the interval between packets
    // beyond time on air + 100 ms.
    tapKey(world, a, Key::Ok);
    const Nanos startDown = world.now();
    tapKey(world, a, Key::Ok);
    world.run(5 * kSecond);
    const auto sent = framesFrom(world, a);
    const std::vector<double> overhead = bench::startOverheadsMs(sent);
    state.counters["ok_to_first_packet_ms"] =
        sent.empty() ? 0.0 : static_cast<double>(sent[0]->start - startDown) / 1e6;
    state.counters["start_overhead_median_ms"] =
        overhead.empty() ? 0.0 : overhead[overhead.size() / 2];
    state.counters["start_interval_median_ms"] =
        overhead.empty() ? 0.0
                         : overhead[overhead.size() / 2] + 100.0 +
                               static_cast<double>(sent[0]->end - sent[0]->start) / 1e6;
  }
  // TXWA against an idle board of the same kind: one round, packet and
  // answer, from packet start to packet start.
  World world;
  Board& a = bench::txwaPair(world, firmware);
  const std::size_t before = framesFrom(world, a).size();
  const Nanos from = world.now();
  world.run(10 * kSecond);
  const std::size_t rounds = framesFrom(world, a).size() - before;
  state.counters["txwa_round_ms"] =
      rounds == 0 ? 0.0
                  : static_cast<double>(world.now() - from) / 1e6 / static_cast<double>(rounds);
}
BENCHMARK(boardTimings)
    ->ArgName("kind")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace rfkit::sim
