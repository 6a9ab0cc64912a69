// What drawing costs on the bit-banged LCD bus: frames sent and board time
// (the simulated MCU charges every pin write) for a full clear, one text row
// and a full settings-page draw, with the firmware's own driver in process.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "display.h"
#include "display_internal.h"
#include "lcd.h"
#include "mcu.h"
#include "sim/lcd/lcd_model.h"
#include "sim/mcu/sim_mcu.h"

namespace {

using rfkit::sim::LcdModel;
using rfkit::sim::Mcu;
using rfkit::sim::Nanos;

class Board {
 public:
  Board() {
    mcu.install();
    mcu.attachDevice(&lcd);
    for (int pin : LcdModel::kPins) mcu.subscribePin(rfkit::sim::PB, pin, &lcd);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
    GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);
  }
  Mcu mcu;
  LcdModel lcd;
};

// Runs `draw` per iteration and reports its frames and board time per call.
template <typename Draw>
void measure(benchmark::State& state, Board& board, Draw draw) {
  const auto frames0 = board.lcd.frames();
  const Nanos t0 = board.mcu.now();
  std::int64_t runs = 0;
  for (auto _ : state) {
    draw();
    ++runs;
  }
  if (board.lcd.errors() != 0) state.SkipWithError("the LCD model saw bus or command faults");
  const double n = static_cast<double>(runs);
  state.counters["frames"] = static_cast<double>(board.lcd.frames() - frames0) / n;
  state.counters["board_ms"] = static_cast<double>(board.mcu.now() - t0) / 1e6 / n;
}

void BM_DisplayFullClear(benchmark::State& state) {
  Board board;
  myLCD_init();
  measure(state, board, [] { myLCD_clearFull(); });
}
BENCHMARK(BM_DisplayFullClear)->Unit(benchmark::kMillisecond);

void BM_DisplayTextRow(benchmark::State& state) {
  Board board;
  myLCD_init();
  // A full row: 22 glyphs from column 10.
  measure(state, board, [] { myLCD_str8x16(IM_NOMALE, 10, 2, "%s", "Chl:030->436.00MHz ab"); });
}
BENCHMARK(BM_DisplayTextRow)->Unit(benchmark::kMillisecond);

void BM_DisplaySettingsPage(benchmark::State& state) {
  Board board;
  myDisplay_init(nullptr);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TYPE, "%s", "QX7105S433N0S1");
  myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%03u->%6.2fMHz", 30u, 436.0);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_STEP, "%uHz", 100000u);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TXPOWER, "%ddBm", 20);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_RFBAUDRATE, "%ubps", 2400u);
  // Coming from the mode page: frame (clear, bar, title) and all five rows.
  measure(state, board, [] {
    uiPageIdAddress = UI_PAGE_ID_ITEM_MODE;
    myDisplay_ui_rf_setting(true, 0, nullptr, nullptr);
  });
}
BENCHMARK(BM_DisplaySettingsPage)->Unit(benchmark::kMillisecond);

}  // namespace
