// Radio figures: SPI traffic and board time of the chip bring-up and of one
// radio configuration with the defaults (firmware in-process, on the MCU and
// chip models).
#include <benchmark/benchmark.h>

#include "app_main.h"
#include "pan312x_radio.h"
#include "radio_service.h"
#include "rf_test_ctrl.h"
#include "sim/mcu/sim_mcu.h"
#include "sim/pan312x/pan312x_model.h"
#include "sim/world/board_wiring.h"

namespace rfkit::sim {
namespace {

// No-op receive callback handed to myRadio_init, so received packets are dropped and only the
// radio traffic is measured.
void ignorePacket(uint8_t, rfRxPacket_ts) {}

// One MCU model with the chip model on its SPI. CSN and reset are subscribed so the chip sees
// those edges; the IRQ line is only connected.
struct Bench {
  Mcu mcu;
  Pan312xModel chip;
  Bench() {
    mcu.install();
    mcu.attachSpi(&chip);
    const BoardWiring& w = kBoardWiring;
    chip.connectLines(w.radioCsn, w.radioReset, w.radioIrq);
    mcu.subscribePin(w.radioCsn.port, w.radioCsn.pin, &chip);
    mcu.subscribePin(w.radioReset.port, w.radioReset.pin, &chip);
    rcc_init();
  }
};

// Counters are differences from t0 and s0 taken just before the measured call, so only that call's
// SPI traffic and board time count. Each iteration overwrites them, so the last one is reported.
void report(benchmark::State& state, Bench& b, Nanos t0, const Pan312xModel::Stats& s0) {
  const auto& s = b.chip.stats();
  state.counters["board_ms"] = static_cast<double>(b.mcu.now() - t0) / 1e6;
  state.counters["spi_bytes"] = static_cast<double>(s.spiBytes - s0.spiBytes);
  state.counters["cs_windows"] = static_cast<double>(s.windows - s0.windows);
  state.counters["commands"] = static_cast<double>(s.commands - s0.commands);
}

// A fresh Bench per iteration, so every bring-up starts from a chip model that has not been set up
// yet.
void radioBringUp(benchmark::State& state) {
  for (auto _ : state) {
    Bench b;
    const Nanos t0 = b.mcu.now();
    const auto s0 = b.chip.stats();
    myRadio_init(0, reinterpret_cast<void*>(&ignorePacket));
    report(state, b, t0, s0);
  }
}
BENCHMARK(radioBringUp)->Unit(benchmark::kMillisecond);

// The bring-up runs once outside the loop, so only the reconfiguration with RadioInit on an
// already running chip is timed.
void radioInitDefaults(benchmark::State& state) {
  Bench b;
  myRadio_init(0, reinterpret_cast<void*>(&ignorePacket));
  for (auto _ : state) {
    const Nanos t0 = b.mcu.now();
    const auto s0 = b.chip.stats();
    PAN312x_RadioInit(&RadioInit);
    report(state, b, t0, s0);
  }
}
BENCHMARK(radioInitDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rfkit::sim
