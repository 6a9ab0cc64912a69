// Host cost of the radio models: one command exchange with the chip model,
// and one second of board time for two radios trading packets on the air.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/pan312x/pan312x_model.h"
#include "tests/unit/pan312x_model/chip_bus.h"

namespace {

using rfkit::sim::AirChannel;
using rfkit::sim::kMilli;
using rfkit::sim::Nanos;
using rfkit::sim::Pan312xModel;
using rfkit::sim::testing::ChipBus;

void BM_Pan312xPropertyCommand(benchmark::State& state) {
  Pan312xModel chip;
  ChipBus bus(chip);
  bus.bringUp();
  const auto bytes0 = chip.stats().spiBytes;
  std::uint8_t v = 0;
  for (auto _ : state) bus.setProperty(0x0463, {v++});
  state.counters["spi_bytes_per_cmd"] =
      static_cast<double>(chip.stats().spiBytes - bytes0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Pan312xPropertyCommand);

// A sends a 12-byte packet every 100 ms, B reads each one and listens again;
// both advance in 1 ms rounds. One iteration is one second of board time.
void BM_TwoRadiosOneSecond(benchmark::State& state) {
  AirChannel air;
  air.setDecisionDelay(kMilli);
  Pan312xModel chipA, chipB;
  chipA.connectAir(air, 0);
  chipB.connectAir(air, 1);
  ChipBus a(chipA), b(chipB);
  for (ChipBus* x : {&a, &b}) {
    x->bringUp();
    rfkit::sim::testing::programLink(*x, {});
  }
  Nanos t = std::max(a.now(), b.now());
  rfkit::sim::testing::listen(b);
  const std::vector<std::uint8_t> payload{'0', '1', '2', '3', '4', '5',
                                          '6', '7', '8', '9', 'A', 'B'};
  std::uint64_t received = 0;
  for (auto _ : state) {
    const Nanos stop = t + 1000 * kMilli;
    while (t < stop) {
      if ((t / kMilli) % 100 == 0) rfkit::sim::testing::transmit(a, payload);
      t += kMilli;
      a.runTo(t);
      b.runTo(t);
      if (b.host.irq) {
        b.readFifo(static_cast<std::size_t>(b.getProperty(0x0207, 2)));
        b.clearStatus(0x00200002);
        ++received;
      }
    }
  }
  state.counters["packets_per_sim_s"] =
      static_cast<double>(received) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TwoRadiosOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
