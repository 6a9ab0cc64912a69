// A fresh board boots into its first screen: the whole firmware on a world
// board, with the LCD model wired to its pins.
#include <gtest/gtest.h>

#include <string>

#include "sim/lcd/lcd_model.h"
#include "sim/lcd/screen_text.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

class StartUpScreen : public ::testing::Test {
 protected:
  StartUpScreen() {
    world.addWiring([this](Board&, Mcu& mcu) {
      mcu.attachDevice(&lcd);
      for (int pin : LcdModel::kPins) mcu.subscribePin(PB, pin, &lcd);
    });
    world.addBoard("A");
  }
  void TearDown() override { EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog(); }

  TextRow row(int r) const { return reader.read(lcd.screen(), r); }
  int columnOf(int r, const std::string& s) const {
    auto m = row(r).find(s);
    return m ? m->column : 0;
  }

  LcdModel lcd;  // outlives the world that drives it
  TextReader reader{boardFont()};
  World world;
};

TEST_F(StartUpScreen, FirstScreenShowsTheStoredSettingsAndABlinkingEntryMark) {
  world.run(800 * kMilli);  // start-up and its screen done (0.42 s), before the first 500 ms tick
  ASSERT_TRUE(lcd.displayOn());
  EXPECT_EQ(columnOf(1, "QX7105S433N0S1"), 80);
  EXPECT_EQ(columnOf(2, "Freq.436.00MHz"), 80);
  EXPECT_EQ(columnOf(3, "Pwr.20dBm"), 95);
  EXPECT_EQ(columnOf(5, "DCDC"), 80);
  EXPECT_FALSE(row(5).contains("ENTER"));

  // The 500 ms work blinks the entry mark: highlighted, then normal.
  ASSERT_TRUE(world.runUntil([&] { return row(5).highlighted("ENTER"); }, 600 * kMilli));
  ASSERT_TRUE(world.runUntil(
      [&] { return row(5).contains("ENTER") && !row(5).highlighted("ENTER"); }, 600 * kMilli));
}

}  // namespace
}  // namespace rfkit::sim
