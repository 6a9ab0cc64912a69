// The LCD driver on the bus and on the panel.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "display_board.h"
#include "lcd.h"
#include "lcd_glyphs.h"

namespace rfkit::test {
namespace {

using Entries = std::vector<std::string>;

class LcdDriver : public DisplayBoard {
 protected:
  void SetUp() override {
    myLCD_init();
    mark = bus.size();
  }
  Entries sent() const { return bus.since(mark); }
  const std::uint8_t* glyph(char c) const { return &ascii_table_8x16[(c - ' ') * 16]; }

  std::size_t mark = 0;
};

TEST_F(DisplayBoard, StartUpSendsTheControllerSequenceAndLeavesABlankScreen) {
  mcu.recordPin(sim::PB, sim::LcdModel::kResetPin);
  const sim::Nanos start = mcu.now();
  myLCD_init();

  const Entries expected = {
      "C30", "C94",                                            // leave power save
      "C31", "CD7", "D9F", "C32", "D00", "D01", "D03",         // command page 2 set-up
      "C30", "C08",                                            // bit 7 on top
      "C75", "D00", "D14", "C15", "D00", "DFF",                // whole RAM window
      "CBC", "D00", "DA6", "CCA", "D00", "D9F", "D20",         // scan direction, display control
      "C30", "CF0", "D10",                                     // mono mode
      "C30", "C81", "D3A", "D03",                              // Vop 250
      "C20", "D0B",                                            // power control
      "CAF",                                                   // display on
      "C30", "C15", "D00", "DBF", "C75", "D08", "D13", "C5C",  // clear window
  };
  const Entries all = bus.since(0);
  ASSERT_EQ(all.size(), expected.size() + 192 * 12);
  EXPECT_EQ(Entries(all.begin(), all.begin() + static_cast<long>(expected.size())), expected);
  for (std::size_t i = expected.size(); i < all.size(); ++i) ASSERT_EQ(all[i], "D00") << i;

  // Reset is held low from the pin set-up for at least 100 us, then released
  // once (the model checks the 10 ms recovery before the first frame;
  // TearDown demands no timing warnings).
  const auto& reset = mcu.pinTimeline(sim::PB, sim::LcdModel::kResetPin);
  ASSERT_EQ(reset.size(), 2u);
  EXPECT_FALSE(reset[0].level);
  EXPECT_TRUE(reset[1].level);
  EXPECT_GE(reset[1].t - start, 100 * sim::kMicro);

  EXPECT_TRUE(lcd.controlLine());
  EXPECT_TRUE(lcd.displayOn());
  EXPECT_FALSE(lcd.powerSave());
  EXPECT_EQ(lcd.vop(), 250);
  EXPECT_TRUE(lcd.screen().blank());
}

// The driver's bus and waits over a whole start-up (reset, set-up, clear),
// printed against the controller's minimums. The waits meet them; the bus,
// clocked as fast as the pin writes go, does not, and each breach is logged.
TEST_F(DisplayBoard, StartUpBusAndWaitsAgainstTheControllerMinimums) {
  lcd.setBusTimingChecks(true);
  myLCD_init();
  std::printf("%-34s %-9s %10s %10s\n", "LCD bus timing", "", "minimum", "shortest");
  std::uint64_t rulesBroken = 0;
  for (std::size_t r = 0; r < sim::LcdModel::kBusTiming.size(); ++r) {
    const auto& rule = sim::LcdModel::kBusTiming[r];
    const sim::Nanos seen = lcd.shortestSeen(r);
    std::printf("%-34s %-9s %7llu ns %7llu ns\n", rule.what, rule.symbol,
                static_cast<unsigned long long>(rule.min), static_cast<unsigned long long>(seen));
    EXPECT_NE(seen, sim::kNever) << rule.what;  // every phase occurs on the driver's bus
    // A phase seen shorter than its minimum was reported every time, and only then.
    EXPECT_EQ(seen<rule.min, lcd.count(rule.fault)> 0) << rule.what;
    if (seen < rule.min) ++rulesBroken;
  }
  EXPECT_EQ(lcd.busTimingBreaches() > 0, rulesBroken > 0);
  const struct {
    const char* what;
    sim::Nanos min, seen;
  } waits[] = {
      {"reset pulse", sim::LcdModel::kMinResetPulse, lcd.shortestResetPulse()},
      {"reset to first frame", sim::LcdModel::kResetRecovery, lcd.shortestResetRecovery()},
      {"power control / display on to next", sim::LcdModel::kPowerSettle, lcd.shortestSettle()},
  };
  for (const auto& w : waits) {
    std::printf("%-44s %7llu us %7llu us\n", w.what,
                static_cast<unsigned long long>(w.min / sim::kMicro),
                static_cast<unsigned long long>(w.seen / sim::kMicro));
    EXPECT_NE(w.seen, sim::kNever) << w.what;
    EXPECT_GE(w.seen, w.min) << w.what;
  }
  EXPECT_TRUE(lcd.panelPowered());
}

TEST_F(LcdDriver, WindowAddressingSendsZeroBasedColumnsAndControllerPages) {
  myLCD_displayAddress(10, 3, 8, 2);
  EXPECT_EQ(sent(), (Entries{"C30", "C15", "D09", "D10", "C75", "D0A", "D0B", "C5C"}));
  EXPECT_EQ(lcd.window(), (sim::LcdModel::Window{9, 16, 10, 11}));

  myLCD_displayAddress(100, 12, 2, 1);
  EXPECT_EQ(lcd.window(), (sim::LcdModel::Window{99, 100, 19, 19}));
}

TEST_F(LcdDriver, AlignmentCodesResolveToColumns) {
  struct Case {
    int column;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {HORIZONTAL_CENTER, "Setting", 68},  // 96 - 7 * 8 / 2
      {HORIZONTAL_RIGHT, "START", 152},    // 192 - 5 * 8, ends at 191
      {HORIZONTAL_LEFT, "Left", 1},
      {37, "Plain", 37},
  };
  int r = 1;
  for (const auto& c : cases) {
    myLCD_str8x16(IM_NOMALE, c.column, r, "%s", c.text);
    EXPECT_EQ(columnOf(r, c.text), c.expected) << c.text;
    ++r;
  }
  // The length is the formatted text's.
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, r, "%03d", 7);
  EXPECT_EQ(columnOf(r, "007"), 168);
}

TEST_F(LcdDriver, ControlCharacterIsSkippedWithoutAdvancing) {
  myLCD_8x16(IM_NOMALE, 10, 2,
             "AB\x01\x7F"
             "C");
  EXPECT_EQ(columnOf(2, "ABC"), 10);
}

TEST_F(LcdDriver, TwentySecondGlyphFitsAndTheTwentyThirdIsCut) {
  const std::string line = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26: the 24th onwards must not draw
  const auto before = lcd.dataBytes();
  myLCD_8x16(IM_NOMALE, 10, 3, line.c_str());

  EXPECT_EQ(columnOf(3, line.substr(0, 22)), 10);  // the 22nd glyph ends at 185
  // The 23rd ('W') starts at 186: six columns of its upper half, nothing else.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(at(186 + i, 5), glyph('W')[i]) << i;
  EXPECT_EQ(at(192, 5), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(at(186 + i, 6), 0) << i;
  EXPECT_EQ(lcd.dataBytes() - before, 22u * 16 + 6 + 23 * 4);  // glyph bytes, window parameters
}

TEST_F(LcdDriver, RowsBeyondTheScreenDrawNothing) {
  const auto before = lcd.dataBytes();
  myLCD_8x16(IM_NOMALE, 10, 7, "below");
  myLCD_8x16(IM_NOMALE, 10, 12, "far below");
  myLCD_8x16(IM_NOMALE, 10, 0, "above");
  EXPECT_EQ(lcd.dataBytes(), before);
  EXPECT_TRUE(lcd.screen().blank());
}

TEST_F(LcdDriver, DoubleByteStringWithAnAsciiByteLeavesOneBlankCell) {
  const std::uint8_t* codes = Chinese_text_16x16;
  const std::uint8_t text[] = {codes[0], codes[1], 'A', codes[2], codes[3], 0};
  myLCD_16x16(IM_INVERSE, 10, 3, text);

  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(at(10 + k, 3), static_cast<std::uint8_t>(~Chinese_code_16x16[k])) << k;
    EXPECT_EQ(at(10 + k, 4), static_cast<std::uint8_t>(~Chinese_code_16x16[16 + k])) << k;
    EXPECT_EQ(at(26 + k, 3), 0xFF) << k;  // the ASCII byte: a blank cell, inverse
    EXPECT_EQ(at(26 + k, 4), 0xFF) << k;
    EXPECT_EQ(at(42 + k, 3), static_cast<std::uint8_t>(~Chinese_code_16x16[32 + k])) << k;
    EXPECT_EQ(at(42 + k, 4), static_cast<std::uint8_t>(~Chinese_code_16x16[48 + k])) << k;
  }
  EXPECT_EQ(at(58, 3), 0);  // three cells, no more
}

TEST_F(LcdDriver, LongDoubleByteStringStopsAtTheEdgeInsteadOfWrapping) {
  // 17 glyphs from column 10: with an 8-bit column the 17th would land on
  // the first cell again.
  std::vector<std::uint8_t> text;
  for (int n = 1; n < 16; ++n)
    text.insert(text.end(), {Chinese_text_16x16[2 * n], Chinese_text_16x16[2 * n + 1]});
  text.insert(text.end(), {Chinese_text_16x16[0], Chinese_text_16x16[1], Chinese_text_16x16[0],
                           Chinese_text_16x16[1], 0});
  myLCD_16x16(IM_NOMALE, 10, 1, text.data());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(at(10 + k, 1), Chinese_code_16x16[32 + k]) << k;
}

TEST_F(LcdDriver, VopKeepsNineBitsAndSplitsThemSixAndThree) {
  struct Case {
    std::uint16_t value;
    Entries bytes;
    int vop;
  };
  const Case cases[] = {
      {250, {"C30", "C81", "D3A", "D03"}, 250},
      {600, {"C30", "C81", "D18", "D01"}, 88},
  };
  for (const auto& c : cases) {
    mark = bus.size();
    myLCD_setVop(c.value);
    EXPECT_EQ(sent(), c.bytes) << c.value;
    EXPECT_EQ(lcd.vop(), c.vop) << c.value;
  }
}

TEST_F(LcdDriver, InverseVideoComplementsEveryByteIncludingBlankColumns) {
  myLCD_8x16(IM_INVERSE, 1, 2, " A");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(at(1 + i, 3), 0xFF) << i;  // a space is a solid cell
    EXPECT_EQ(at(1 + i, 4), 0xFF) << i;
    EXPECT_EQ(at(9 + i, 3), static_cast<std::uint8_t>(~glyph('A')[i])) << i;
    EXPECT_EQ(at(9 + i, 4), static_cast<std::uint8_t>(~glyph('A')[8 + i])) << i;
  }
  EXPECT_TRUE(row(2).highlighted("A"));
}

TEST_F(LcdDriver, LogoDrawsTheSameTwice) {
  myLCD_displayImage(IM_NOMALE, 1, 1, IMG_SRC_TARNEK);
  const sim::Screen first = lcd.screen();
  myLCD_clearFull();
  myLCD_displayImage(IM_NOMALE, 1, 1, IMG_SRC_TARNEK);
  EXPECT_EQ(lcd.screen(), first);
  for (int page = 0; page < 9; ++page)
    for (int c = 0; c < 94; ++c)
      ASSERT_EQ(at(1 + c, 1 + page), tarnekLogo94_68[page * 94 + c]) << page << "/" << c;
  EXPECT_EQ(at(95, 1), 0);
  EXPECT_FALSE(first.blank());
}

TEST_F(LcdDriver, ImageCutAtTheEdgesKeepsEveryByteInItsPlace) {
  myLCD_displayImage(IM_INVERSE, 150, 5, IMG_SRC_TARNEK);  // 43 columns, 8 pages fit
  for (int page = 0; page < 8; ++page)
    for (int c = 0; c < 43; ++c)
      ASSERT_EQ(at(150 + c, 5 + page), static_cast<std::uint8_t>(~tarnekLogo94_68[page * 94 + c]))
          << page << "/" << c;
  EXPECT_EQ(at(149, 5), 0);
  // An image slot that holds nothing draws nothing.
  const auto before = bus.size();
  myLCD_displayImage(IM_NOMALE, 1, 1, static_cast<imageSrc_te>(1));
  myLCD_displayImage(IM_NOMALE, 1, 1, static_cast<imageSrc_te>(99));
  EXPECT_EQ(bus.size(), before);
}

TEST_F(LcdDriver, BlockIsFourColumnsOfOnePage) {
  myLCD_displayBlock(1, 12);
  for (int c = 1; c <= 4; ++c) EXPECT_EQ(at(c, 12), 0xFF) << c;
  EXPECT_EQ(at(5, 12), 0);
  EXPECT_EQ(at(1, 11), 0);
}

}  // namespace
}  // namespace rfkit::test
