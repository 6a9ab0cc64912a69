// Receiver sensitivity of the chip model at the board's six air rates (the
// rate presets of the radio service, 2FSK at 433.92 MHz): the level at which
// 1 % of 20-byte frames are lost, from a packet-error sweep of injected
// frames. A figure of the noise model, not a timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/pan312x/pan312x_model.h"
#include "tests/unit/pan312x_model/chip_bus.h"

namespace {

using namespace rfkit::sim;
using rfkit::sim::testing::ChipBus;

struct Preset {
  std::uint32_t rate, txDev, rxDev;
};
constexpr Preset kPresets[] = {{2400, 1200, 1200},       {10000, 10000, 10000},
                               {50000, 25000, 25000},    {100000, 50000, 50000},
                               {200000, 100000, 100000}, {500000, 250000, 250000}};

double packetErrorRate(AirChannel& air, ChipBus& bus, const Pan312xModel& chip, double level,
                       int frames) {
  const RadioTerms t = chip.terms();
  AirChannel::Injection in;
  in.signal = {433.92e6, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  in.rssiDbm = level;
  in.payload = std::vector<std::uint8_t>(20, 0x5A);
  const Nanos air1 = airTime(in.format, buildBody(in.format, in.payload).size(), t.bitRate);
  int lost = 0;
  for (int i = 0; i < frames; ++i) {
    in.start = bus.now();
    const auto f = air.inject(in);
    bus.runTo(bus.now() + air1 + 2 * kMilli);
    if (chip.rxFifoLevel()) bus.readFifo(chip.rxFifoLevel());
    bus.clearStatus(0xFFFFFFFF);
    lost += f->deliveries.at(0).fate != Fate::Received;
  }
  return static_cast<double>(lost) / frames;
}

void sensitivity(benchmark::State& state) {
  const Preset p = kPresets[state.range(0)];
  double result = 0;
  for (auto _ : state) {
    AirChannel air(1);
    Pan312xModel chip;
    chip.connectAir(air, 1);
    ChipBus bus(chip);
    bus.bringUp();
    testing::programLink(bus, {});
    testing::programRate(bus, p.rate, p.txDev, p.rxDev);
    testing::listen(bus);
    // Coarse, then fine around the 1 % crossing.
    double level = -130;
    while (level < -60 && packetErrorRate(air, bus, chip, level, 50) > 0.5) level += 2;
    double prev = level - 4, prevPer = 1;
    for (double l = level - 4; l <= level + 8; l += 0.25) {
      const double per = packetErrorRate(air, bus, chip, l, 400);
      if (per <= 0.01) {
        result = prev + (prevPer - 0.01) / std::max(1e-9, prevPer - per) * (l - prev);
        break;
      }
      prev = l;
      prevPer = per;
    }
  }
  state.counters["bit_per_s"] = p.rate;
  state.counters["sensitivity_dBm"] = result;
}
BENCHMARK(sensitivity)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
