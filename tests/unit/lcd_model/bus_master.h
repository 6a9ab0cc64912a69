// Drives an LcdModel the way the board's bit-banged two-wire master does:
// one pin write at a time, only real level changes reach the model, each
// write costs `step` of board time.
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

  explicit BusMaster(LcdModel& lcd, Nanos step = 200) : lcd_(lcd), step_(step) {}

  Nanos now() const { return t_; }
  std::uint64_t framesSent() const { return frames_; }
  void wait(Nanos d) { t_ += d; }

  void pin(int p, bool level) {
    auto& cur = levels_[static_cast<std::size_t>(p)];
    if (cur != level) {
      cur = level;
      lcd_.onPinChange(LcdModel::kPort, p, level, t_);
    }
    t_ += step_;
  }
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
    clock(true);
    sda(true);
    sda(false);
  }
  void stop() {
    clock(true);
    sda(false);
    sda(true);
    ++frames_;
  }
  // The top n bits of b, most significant first.
  void bits(std::uint8_t b, int n = 8) {
    for (int i = 7; i > 7 - n; --i) {
      clock(false);
      sda(((b >> i) & 1) != 0);
      clock(true);
      clock(false);
    }
  }
  void ack() {
    sda(false);
    clock(true);
    clock(false);
  }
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
};

}  // namespace rfkit::sim::test
