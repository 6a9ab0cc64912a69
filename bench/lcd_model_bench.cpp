// Host time for the LCD model to decode what the board sends for a full
// clear: the window commands and 192 x 12 data bytes, one frame per byte.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/lcd/lcd_model.h"
#include "tests/unit/lcd_model/bus_master.h"

namespace {

using rfkit::sim::LcdModel;
using rfkit::sim::Nanos;

struct PinChange {
  int pin;
  bool level;
  Nanos t;
};

// Records the pin changes once so that only the model's decoding is timed.
class Recorder : public LcdModel {
 public:
  void onPinChange(rfkit::sim::Port port, int pin, bool level, Nanos t) override {
    changes.push_back({pin, level, t});
    LcdModel::onPinChange(port, pin, level, t);
  }
  std::vector<PinChange> changes;
};

void BM_LcdModelFullClear(benchmark::State& state) {
  Recorder rec;
  rfkit::sim::test::BusMaster bus{rec};
  bus.startUp();
  rec.changes.clear();
  const Nanos t0 = bus.now();
  bus.clear();
  const Nanos boardTime = bus.now() - t0;
  const auto changes = rec.changes;

  LcdModel lcd;
  lcd.setBusTimingChecks(true);  // every edge checked, as a test with the checks on
  rfkit::sim::test::BusMaster{lcd}.startUp();
  const auto frames0 = lcd.frames();
  std::int64_t runs = 0;
  for (auto _ : state) {
    for (const auto& c : changes) lcd.onPinChange(LcdModel::kPort, c.pin, c.level, c.t);
    ++runs;
  }
  if (lcd.errors() != 0) state.SkipWithError("model reported bus or command faults");
  state.counters["frames"] =
      static_cast<double>(lcd.frames() - frames0) / static_cast<double>(runs);
  state.counters["pin_changes"] = static_cast<double>(changes.size());
  state.counters["board_ms"] = static_cast<double>(boardTime) / 1e6;
  state.SetItemsProcessed(runs * static_cast<std::int64_t>(changes.size()));
}
BENCHMARK(BM_LcdModelFullClear)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark program's entry point, unless another bench file brings one.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
