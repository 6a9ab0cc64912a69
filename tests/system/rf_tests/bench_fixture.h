// A bench of simulated boards driven from their keys, as a user would: boot,
// walk the pages, start and stop tests, read screens, LEDs and the air. Every
// test using it ends by checking that every board is clean (BoardTest).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clean_boards.h"
#include "sim/lcd/screen_text.h"
#include "sim/world/keys.h"
#include "sim/world/leds.h"
#include "sim/world/settings.h"
#include "sim/world/world.h"
#include "user_params.h"

namespace rfkit::sim {

// Mode-page items and the test items on their pages.
enum ModeItem { kTxPage = 0, kRxPage = 1, kContinuousPage = 2, kSettingsPage = 3, kDevicePage = 4 };

class Bench : public BoardTest {
 protected:
  static constexpr Nanos kBoot = 1 * kSecond;

  // A flash whose parameter page holds the defaults changed by `edit`, as a
  // board that saved those settings has it.
  static std::shared_ptr<FlashMemory> storedSettings(
      const std::function<void(userParams_ts&)>& edit) {
    userParams_ts rec = defaultSettings();
    edit(rec);
    return flashWithSettings(rec);
  }

  Board& add(const std::string& name, std::shared_ptr<FlashMemory> flash = nullptr) {
    return world.addBoard(name, std::move(flash));
  }

  void tap(Board& b, Key k, Nanos hold = kKeyHold) { tapKey(world, b, k, hold); }
  void taps(Board& b, Key k, int n) {
    for (int i = 0; i < n; ++i) tap(b, k);
  }
  void openPage(Board& b, ModeItem item) { openModePage(world, b, item); }
  void toggleItem(Board& b, int item) { sim::toggleItem(world, b, item); }

  static std::string screen(Board& b) {
    std::string s;
    for (const auto& r : readScreenText(b.lcd().screen())) s += r.text() + "\n";
    return s;
  }
  bool screenShows(Board& b, const std::string& text) {
    return screen(b).find(text) != std::string::npos;
  }
  // Flash operations (erases and half-word programs) so far.
  static std::uint64_t flashOps(Board& b) { return b.flash()->operations(); }

  std::vector<std::shared_ptr<AirFrame>> framesFrom(const Board& b) {
    std::vector<std::shared_ptr<AirFrame>> out;
    for (const auto& f : world.air().frames()) {
      if (f->fromBoard == b.index()) out.push_back(f);
    }
    return out;
  }
  static std::string text(const AirFrame& f) { return {f.payload.begin(), f.payload.end()}; }

  // Flashes of an LED timeline started at or after `from`.
  static int flashes(const std::vector<PinEdge>& led, Nanos from = 0) {
    return static_cast<int>(flashStarts(led, from).size());
  }
  // Beeps after `from`: bursts of buzzer edges more than 5 ms apart.
  static int beeps(const std::vector<PinEdge>& buzzer, Nanos from = 0) {
    int n = 0;
    Nanos last = -kSecond;
    for (const auto& e : buzzer) {
      if (e.t < from) continue;
      if (e.t - last > 5 * kMilli) ++n;
      last = e.t;
    }
    return n;
  }
};

}  // namespace rfkit::sim
