// A board with only the LCD wired: the in-process firmware on the simulated
// MCU, the LCD model on PB4-PB7, and a bus log that keeps every frame the
// driver sent as "C30" (command 0x30) / "D3A" (data 0x3A) entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lcd_glyphs.h"
#include "mcu.h"
#include "sim/lcd/lcd_model.h"
#include "sim/lcd/screen_text.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::test {

// Decodes the two-wire bus independently of the LCD model: frames between a
// start and a stop condition, nine clocks per byte (the ninth is the
// acknowledge slot).
class BusLog : public sim::Device {
 public:
  void onPinChange(sim::Port port, int pin, bool level, sim::Nanos) override {
    if (port != sim::PB) return;
    if (pin == sim::LcdModel::kClockPin) {
      const bool rising = level && !clock_;
      clock_ = level;
      if (!rising || !inFrame_) return;
      if (++bits_ <= 8) {
        shift_ = static_cast<std::uint8_t>(shift_ << 1 | (data_ ? 1 : 0));
      } else {
        frame_.push_back(shift_);
        bits_ = 0;
      }
    } else if (pin == sim::LcdModel::kDataPin) {
      const bool changed = level != data_;
      data_ = level;
      if (!changed || !clock_) return;
      if (!level) {  // start
        inFrame_ = true;
        frame_.clear();
        bits_ = 0;
      } else if (inFrame_) {  // stop
        inFrame_ = false;
        entries_.push_back(entry(frame_));
      }
    }
  }

  // Entries since `from` (an earlier size()).
  std::vector<std::string> since(std::size_t from) const {
    return {entries_.begin() + static_cast<std::ptrdiff_t>(from), entries_.end()};
  }
  std::size_t size() const { return entries_.size(); }

 private:
  // Every frame must be address, control byte, one byte.
  static std::string entry(const std::vector<std::uint8_t>& f) {
    char text[8];
    if (f.size() == 3 && f[0] == 0x78 && (f[1] == 0x80 || f[1] == 0xC0)) {
      std::snprintf(text, sizeof text, "%c%02X", f[1] == 0x80 ? 'C' : 'D', f[2]);
      return text;
    }
    std::string bad = "bad:";
    for (auto b : f) {
      std::snprintf(text, sizeof text, "%02X.", b);
      bad += text;
    }
    return bad;
  }

  bool clock_ = false, data_ = false, inFrame_ = false;
  int bits_ = 0;
  std::uint8_t shift_ = 0;
  std::vector<std::uint8_t> frame_;
  std::vector<std::string> entries_;
};

class DisplayBoard : public ::testing::Test {
 protected:
  DisplayBoard() {
    mcu.install();
    mcu.attachDevice(&lcd);
    for (int pin : sim::LcdModel::kPins) mcu.subscribePin(sim::PB, pin, &lcd);
    mcu.subscribePin(sim::PB, sim::LcdModel::kClockPin, &bus);
    mcu.subscribePin(sim::PB, sim::LcdModel::kDataPin, &bus);
    // What start-up does before the display comes up.
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO, ENABLE);
    GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);
  }

  void TearDown() override {
    EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
    EXPECT_EQ(lcd.timingWarnings(), 0u) << lcd.issueLog();
    EXPECT_TRUE(mcu.issues().empty());
  }

  sim::TextRow row(int r) const { return reader.read(lcd.screen(), r); }
  // Column where `s` starts on text row r, 0 if it is not there.
  int columnOf(int r, const std::string& s) const {
    auto m = row(r).find(s);
    return m ? m->column : 0;
  }
  // One controller byte of the visible area: 1-based column and display page.
  std::uint8_t at(int column, int page) const {
    return lcd.visibleRam().pageByte(column - 1, page - 1);
  }

  // `text` drawn glyph by glyph from `column` on text row r, in normal or
  // inverse video: exact, and independent of what stands next to it.
  ::testing::AssertionResult drawn(int r, int column, const std::string& text, bool inverse) const {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint8_t* glyph = &ascii_table_8x16[(text[i] - ' ') * 16];
      for (int k = 0; k < 16; ++k) {
        const int c = column + static_cast<int>(i) * 8 + k % 8;
        const int page = 2 * r - 1 + k / 8;
        const auto want = static_cast<std::uint8_t>(inverse ? ~glyph[k] : glyph[k]);
        if (at(c, page) != want)
          return ::testing::AssertionFailure()
                 << "'" << text << "' at " << column << (inverse ? " inverse" : "")
                 << ": character " << i << " differs in column " << c << ", page " << page
                 << "; row " << r << " reads \"" << row(r).markup() << "\"";
      }
    }
    return ::testing::AssertionSuccess();
  }

  sim::Mcu mcu;
  sim::LcdModel lcd;
  BusLog bus;
  sim::TextReader reader{sim::boardFont()};
};

}  // namespace rfkit::test
