// Drives an LcdModel the way the board's bit-banged two-wire master does:
// one pin write at a time, only real level changes reach the model, each
// write costs `step` of board time, and each bus phase lasts at least the
// time given in `timing` (by default a little over the controller's minimums).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "sim/lcd/lcd_model.h"

namespace rfkit::sim::test {

class BusMaster {
 public:
  static constexpr std::uint8_t kWrite = LcdModel::kBusAddress;
  static constexpr std::uint8_t kOneCommand = 0x80;
  static constexpr std::uint8_t kOneData = 0xC0;

  // Least length of each bus phase, measured from the edge that starts it.
  struct Timing {
    Nanos high = 1300;       // clock rise to clock fall
    Nanos low = 1400;        // clock fall to clock rise
    Nanos hold = 0;          // clock fall to the data change
    Nanos setup = 300;       // data change to clock rise
    Nanos startSetup = 700;  // clock rise to the start's data fall
    Nanos startHold = 700;   // start to the first clock fall
    Nanos stopSetup = 700;   // clock rise to the stop's data rise
    Nanos busFree = 1400;    // stop to the next start
  };

  explicit BusMaster(LcdModel& lcd, Nanos step = 200) : lcd_(lcd), step_(step) {}

  Timing timing;

  Nanos now() const { return t_; }
  std::uint64_t framesSent() const { return frames_; }
  void wait(Nanos d) { t_ += d; }
  void waitUntil(Nanos t) { t_ = t_ > t ? t_ : t; }

  void pin(int p, bool level) {
    auto& cur = levels_[static_cast<std::size_t>(p)];
    if (cur != level) {
      cur = level;
      edges_[static_cast<std::size_t>(p)] = t_;
      lcd_.onPinChange(LcdModel::kPort, p, level, t_);
    }
    t_ += step_;
  }
  Nanos lastEdge(int p) const { return edges_[static_cast<std::size_t>(p)]; }
  void clock(bool l) { pin(LcdModel::kClockPin, l); }
  void sda(bool l) { pin(LcdModel::kDataPin, l); }

  // Control line up, a proper reset pulse and the recovery wait.
  void powerUp() {
    pin(LcdModel::kControlPin, true);
    pin(LcdModel::kResetPin, false);
    wait(LcdModel::kMinResetPulse);
    pin(LcdModel::kResetPin, true);
    wait(LcdModel::kResetRecovery);
  }

  void start() {
    if (!levels_[LcdModel::kClockPin]) {  // repeated start: data up before the clock
      sda(true);
      riseAfterLow();
    }
    sda(true);
    waitUntil(lastEdge(LcdModel::kClockPin) + timing.startSetup);
    waitUntil(stopAt_ + timing.busFree);
    sda(false);
    waitUntil(lastEdge(LcdModel::kDataPin) + timing.startHold);
  }
  void stop() {
    if (!levels_[LcdModel::kClockPin]) {
      sda(false);
      riseAfterLow();
    }
    sda(false);
    waitUntil(lastEdge(LcdModel::kClockPin) + timing.stopSetup);
    sda(true);
    stopAt_ = lastEdge(LcdModel::kDataPin);
    ++frames_;
  }
  // One clock pulse with the data line at `bit` (clock low on entry and exit).
  void clockBit(bool bit) {
    clock(false);
    waitUntil(lastEdge(LcdModel::kClockPin) + timing.hold);
    sda(bit);
    riseAfterLow();
    waitUntil(lastEdge(LcdModel::kClockPin) + timing.high);
    clock(false);
  }
  // The top n bits of b, most significant first.
  void bits(std::uint8_t b, int n = 8) {
    for (int i = 7; i > 7 - n; --i) clockBit(((b >> i) & 1) != 0);
  }
  void ack() { clockBit(false); }
  void byte(std::uint8_t b) {
    bits(b);
    ack();
  }
  void frame(std::initializer_list<std::uint8_t> bytes) {
    start();
    for (auto b : bytes) byte(b);
    stop();
  }

  // One byte per frame, as the board's driver sends them.
  void command(std::uint8_t c) { frame({kWrite, kOneCommand, c}); }
  void data(std::uint8_t d) { frame({kWrite, kOneData, d}); }
  void command(std::uint8_t c, std::initializer_list<std::uint8_t> params) {
    command(c);
    for (auto p : params) data(p);
  }
  void data(std::span<const std::uint8_t> bytes) {
    for (auto b : bytes) data(b);
  }

  // Write window in controller coordinates (0-based, inclusive), then write mode.
  void window(int firstColumn, int lastColumn, int firstPage, int lastPage) {
    command(0x30);
    command(0x15, {static_cast<std::uint8_t>(firstColumn), static_cast<std::uint8_t>(lastColumn)});
    command(0x75, {static_cast<std::uint8_t>(firstPage), static_cast<std::uint8_t>(lastPage)});
    command(0x5C);
  }

  // The board's start-up sequence, ending with a clear of the visible area.
  void startUp() {
    powerUp();
    command(0x30);
    command(0x94);
    command(0x31);
    command(0xD7, {0x9F});
    command(0x32, {0x00, 0x01, 0x03});
    command(0x30);
    command(0x08);
    command(0x75, {0x00, 0x14});
    command(0x15, {0x00, 0xFF});
    command(0xBC, {0x00, 0xA6});
    command(0xCA, {0x00, 0x9F, 0x20});
    command(0xF0, {0x10});
    command(0x30);
    command(0x81, {0x3A, 0x03});
    command(0x20, {0x0B});
    wait(10 * kMilli);
    command(0xAF);
    wait(10 * kMilli);
    clear();
  }
  void clear() {
    window(0, 191, 8, 19);
    for (int i = 0; i < 192 * 12; ++i) data(0x00);
  }

 private:
  LcdModel& lcd_;
  Nanos step_;
  Nanos t_ = 0;
  std::uint64_t frames_ = 0;
  std::array<bool, 8> levels_{};
  std::array<Nanos, 8> edges_{};
  Nanos stopAt_ = 0;

  void riseAfterLow() {
    waitUntil(lastEdge(LcdModel::kClockPin) + timing.low);
    waitUntil(lastEdge(LcdModel::kDataPin) + timing.setup);
    clock(true);
  }
};

}  // namespace rfkit::sim::test
