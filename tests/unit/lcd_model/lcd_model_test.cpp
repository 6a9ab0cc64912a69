/*
 * Drives an LcdModel through BusMaster pin by pin and checks what the model records: register
 * state after the board's start-up sequence, where data bytes land in RAM and on the 192 x 96
 * panel, how control bytes split a frame into commands and data, and how display state filters
 * what the panel shows. Other tests shorten resets, settle waits and single bus phases and check
 * that each breach is counted under its own fault, that timing breaches are only reported, and
 * that the bus works again after a bad frame. The fixture switches bus timing checks on, while
 * tests that build their own model leave them off unless they switch them on.
 */
#include "sim/lcd/lcd_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/lcd_model/bus_master.h"

namespace rfkit::sim {
namespace {

using test::BusMaster;
using Fault = LcdModel::Fault;

// Counts dark pixels over the whole panel so a test can show that a write lit exactly the pixels
// it expects.
int darkPixels(const Screen& s) {
  int n = 0;
  for (int y = 0; y < Screen::kHeight; ++y)
    for (int x = 0; x < Screen::kWidth; ++x) n += s.pixel(x, y) ? 1 : 0;
  return n;
}

class LcdModelTest : public ::testing::Test {
 protected:
  // The model is declared before the bus master, so the master's reference binds to a constructed
  // model, and checks are on before any pin moves.
  LcdModelTest() { lcd.setBusTimingChecks(true); }
  LcdModel lcd;
  BusMaster bus{lcd};
};

TEST_F(LcdModelTest, StartUpSequenceLeavesAClearLitDisplayAndNoComplaints) {
  bus.startUp();
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
  EXPECT_EQ(lcd.timingWarnings(), 0u) << lcd.issueLog();
  EXPECT_EQ(lcd.busTimingBreaches(), 0u) << lcd.issueLog();
  EXPECT_EQ(lcd.frames(), bus.framesSent());
  // Each command or data frame from BusMaster carries three bytes: address, control byte and the
  // one command or data byte.
  EXPECT_EQ(lcd.busBytes(), 3 * bus.framesSent());
  EXPECT_TRUE(lcd.displayOn());
  EXPECT_FALSE(lcd.powerSave());
  EXPECT_FALSE(lcd.inverseDisplay());
  // From command 0x81 with 0x3A and 0x03 in the start-up sequence: 3 * 64 + 58 = 250.
  EXPECT_EQ(lcd.vop(), 250);
  EXPECT_EQ(lcd.displayMode(), 0x10);
  EXPECT_EQ(lcd.powerControl(), 0x0B);
  EXPECT_EQ(lcd.commandPage(), 0x30);
  EXPECT_TRUE(lcd.controlLine());
  EXPECT_TRUE(lcd.screen().blank());
  EXPECT_EQ(lcd.window(), (LcdModel::Window{0, 191, 8, 19}));

  // Data format D7-top took effect: bit 7 is the top pixel.
  bus.window(0, 0, 8, 8);
  // The window is the top-left cell, controller page 8, so bit 7 lands on screen pixel (0, 0).
  bus.data(0x80);
  EXPECT_TRUE(lcd.screen().pixel(0, 0));
  EXPECT_EQ(darkPixels(lcd.screen()), 1);
}

TEST_F(LcdModelTest, WriteAdvancesAlongThePageThenToTheNextAndWrapsInsideTheWindow) {
  bus.startUp();
  bus.window(10, 12, 8, 9);
  // The window holds 3 x 2 = 6 cells, filled (10,8), (11,8), (12,8), (10,9), (11,9), (12,9) by
  // bytes 1 to 6. Byte 7 wraps to (10,8) and byte 8 to (11,8), so (12,8) keeps 3.
  for (std::uint8_t b = 1; b <= 8; ++b) bus.data(b);
  EXPECT_EQ(lcd.ram(10, 8), 7);  // wrapped back to the window's start
  EXPECT_EQ(lcd.ram(11, 8), 8);
  EXPECT_EQ(lcd.ram(12, 8), 3);
  EXPECT_EQ(lcd.ram(10, 9), 4);
  EXPECT_EQ(lcd.ram(11, 9), 5);
  EXPECT_EQ(lcd.ram(12, 9), 6);
  // The cells next to the window on each side stay zero, so the write never leaves its window.
  for (auto [c, p] : {std::pair{9, 8}, {13, 8}, {10, 7}, {10, 10}, {13, 9}})
    EXPECT_EQ(lcd.ram(c, p), 0) << c << "," << p;
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
}

TEST_F(LcdModelTest, ControllerPage8IsTheTopRowAndOnlyColumns0To191OfPages8To19Show) {
  bus.startUp();
  auto put = [&](int c, int p, std::uint8_t b) {
    bus.window(c, c, p, p);
    bus.data(b);
  };
  put(0, 8, 0x80);     // top-left pixel
  // Bit 0 is the bottom pixel of page 19, row (19 - 8) * 8 + 7 = 95.
  put(191, 19, 0x01);  // bottom-right pixel
  // With bit 7 on top, 0x10 is bit 4, the fourth pixel down the page, so the row is (13 - 8) * 8 +
  // 3 = 43.
  put(100, 13, 0x10);  // column 100, row (13 - 8) * 8 + 3
  put(192, 8, 0xFF);   // right of the panel
  put(0, 7, 0xFF);     // above it
  put(5, 20, 0xFF);    // below it
  const Screen s = lcd.screen();
  EXPECT_TRUE(s.pixel(0, 0));
  EXPECT_TRUE(s.pixel(191, 95));
  EXPECT_TRUE(s.pixel(100, 43));
  EXPECT_EQ(darkPixels(s), 3);
  // RAM takes the byte at column 192 even though the panel does not show it.
  EXPECT_EQ(lcd.ram(192, 8), 0xFF);
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
}

TEST_F(LcdModelTest, ControlBytesWithoutContinuationCarryTheRestOfTheFrame) {
  bus.startUp();
  bus.command(0xAE);
  // Co=0: every further byte of the frame is of the same kind.
  bus.frame({0x78, 0x80, 0x15, 0x40, 20, 22});
  bus.frame({0x78, 0x80, 0x75, 0x40, 9, 9});
  bus.frame({0x78, 0x80, 0x5C, 0x40, 0xA1, 0xA2, 0xA3});
  // Control byte 0x00 makes both following bytes commands: inverse display, then display on,
  // undoing the 0xAE above.
  bus.frame({0x78, 0x00, 0xA7, 0xAF});
  EXPECT_EQ(lcd.ram(20, 9), 0xA1);
  EXPECT_EQ(lcd.ram(21, 9), 0xA2);
  EXPECT_EQ(lcd.ram(22, 9), 0xA3);
  EXPECT_TRUE(lcd.displayOn());
  EXPECT_TRUE(lcd.inverseDisplay());
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
}

TEST_F(LcdModelTest, VopTakesSixLowBitsThenThreeHighBits) {
  bus.startUp();
  struct Case {
    std::uint8_t low, high;
    int vop;
  };
  for (auto c :
       {Case{0x3A, 0x03, 250}, Case{0x18, 0x01, 88}, Case{0x3F, 0x07, 511}, Case{0x00, 0x00, 0}}) {
    bus.command(0x81, {c.low, c.high});
    EXPECT_EQ(lcd.vop(), c.vop);
  }
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
}

TEST_F(LcdModelTest, DisplayStateDecidesWhatThePanelShows) {
  bus.startUp();
  bus.window(0, 7, 8, 8);
  for (std::uint8_t b : {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF, 0x81, 0x18}) bus.data(b);
  // With the display on and nothing else set, the panel shows the visible part of RAM as it is.
  const Screen ram = lcd.visibleRam();
  ASSERT_EQ(lcd.screen(), ram);

  Screen inverted;
  for (int p = 0; p < Screen::kPages; ++p)
    for (int c = 0; c < Screen::kWidth; ++c)
      inverted.setPageByte(c, p, static_cast<std::uint8_t>(~ram.pageByte(c, p)));
  Screen lit;
  for (int p = 0; p < Screen::kPages; ++p)
    for (int c = 0; c < Screen::kWidth; ++c) lit.setPageByte(c, p, 0xFF);

  struct Case {
    const char* name;
    std::uint8_t on, off;  // command that changes the picture, command that undoes it
    Screen shown;
  };
  for (const auto& c :
       {Case{"display off", 0xAE, 0xAF, Screen{}}, Case{"power save", 0x95, 0x94, Screen{}},
        Case{"inverse display", 0xA7, 0xA6, inverted}, Case{"all pixels on", 0x23, 0x22, lit}}) {
    bus.command(c.on);
    EXPECT_EQ(lcd.screen(), c.shown) << c.name;
    bus.command(c.off);
    // Without this wait the next command would fall inside the settle time and be counted as an
    // error.
    bus.wait(LcdModel::kPowerSettle);  // display on makes the controller busy
    EXPECT_EQ(lcd.screen(), ram) << c.name << " undone";
  }
  // None of these commands touches RAM, so the visible part is unchanged after all four.
  EXPECT_EQ(lcd.visibleRam(), ram);
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();
}

TEST_F(LcdModelTest, DataFormatSelectsWhichBitIsTheTopPixel) {
  bus.startUp();
  // Format 0x08 puts bit 7 on top and 0x0C bit 0. Each pass overwrites the same cell with the bit
  // that should become pixel (0, 0).
  for (auto [format, top] : {std::pair<std::uint8_t, std::uint8_t>{0x08, 0x80}, {0x0C, 0x01}}) {
    bus.command(format);
    bus.window(0, 0, 8, 8);
    bus.data(top);
    const Screen s = lcd.screen();
    EXPECT_TRUE(s.pixel(0, 0)) << int{format};
    EXPECT_EQ(darkPixels(s), 1) << int{format};
  }
}

TEST_F(LcdModelTest, ResetRestoresRegistersButKeepsTheRam) {
  bus.startUp();
  bus.window(3, 3, 8, 8);
  bus.data(0x42);
  bus.command(0x31);
  // A second power-up pulses the reset line, which brings the registers back: display off, power
  // save, Vop 0 and command page 0x30 again after the 0x31 above.
  bus.powerUp();
  EXPECT_FALSE(lcd.displayOn());
  EXPECT_TRUE(lcd.powerSave());
  EXPECT_EQ(lcd.vop(), 0);
  EXPECT_EQ(lcd.commandPage(), 0x30);
  // The panel is blank because the display is off, although RAM still holds 0x42.
  EXPECT_TRUE(lcd.screen().blank());
  EXPECT_EQ(lcd.ram(3, 8), 0x42);
  EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog();

  // Power off loses the RAM as well and leaves the controller held in reset.
  lcd.powerOff();
  EXPECT_EQ(lcd.ram(3, 8), 0);
  EXPECT_TRUE(lcd.inReset());
}

TEST_F(LcdModelTest, ResetTimingBelowTheControllerMinimumIsAnIssue) {
  bus.pin(LcdModel::kControlPin, true);
  bus.pin(LcdModel::kResetPin, false);
  // The default step of 200 ns between pin writes makes this the whole pulse.
  bus.pin(LcdModel::kResetPin, true);  // 200 ns pulse
  bus.command(0xAF);                   // no recovery wait
  EXPECT_EQ(lcd.count(Fault::kShortResetPulse), 1u);
  EXPECT_EQ(lcd.count(Fault::kEarlyAfterReset), 1u);
  EXPECT_EQ(lcd.timingWarnings(), 2u);
  // Both reset faults count as timing warnings and as errors, yet the command is still carried
  // out.
  EXPECT_EQ(lcd.errors(), 2u);
  EXPECT_LT(lcd.shortestResetPulse(), LcdModel::kMinResetPulse);
  EXPECT_TRUE(lcd.displayOn());
}

// Each case shortens one bus phase to 1 ns under the controller's minimum
// (the others keep their slack): that rule, and only that one, complains.
TEST_F(LcdModelTest, EachBusPhaseUnderItsMinimumIsAnIssue) {
  using Timing = BusMaster::Timing;
  struct Case {
    const char* name;
    Fault fault;
    void (*shorten)(Timing&);
  };
  const Case cases[] = {
      {"clock high", Fault::kClockHighShort,
       [](Timing& t) {
         // Low is raised to 2000 so the period stays long enough and only the high phase is short.
         t.high = 599;
         t.low = 2000;
       }},
      {"clock low", Fault::kClockLowShort, [](Timing& t) { t.low = 1299; }},
      {"clock period", Fault::kClockPeriodShort,
       [](Timing& t) {
         // Low and high each meet their own minimum here, but together they come to 1300 + 1199 =
         // 2499 ns.
         t.low = 1300;
         t.high = 1199;
       }},
      {"data set-up", Fault::kDataSetupShort,
       [](Timing& t) {
         // With hold at 1500 the data change comes after the clock low time has passed, so the
         // rise waits only the 99 ns of set-up. Bits that do not change the data level make no
         // edge, so a frame may breach fewer times than it has bits.
         t.hold = 1500;
         t.setup = 99;
       }},
      {"start hold", Fault::kStartHoldShort, [](Timing& t) { t.startHold = 599; }},
      {"stop set-up", Fault::kStopSetupShort, [](Timing& t) { t.stopSetup = 599; }},
      {"bus free", Fault::kBusFreeShort, [](Timing& t) { t.busFree = 1299; }},
  };
  for (const auto& c : cases) {
    LcdModel model;
    model.setBusTimingChecks(true);
    BusMaster b{model, 50};  // pin writes quicker than the shortest phase under test
    b.powerUp();
    // Timing is shortened only after the power-up, so the reset itself stays proper.
    c.shorten(b.timing);
    b.command(0x30);
    b.command(0xAF);
    EXPECT_GE(model.count(c.fault), 1u) << c.name << "\n" << model.issueLog();
    EXPECT_EQ(model.busTimingBreaches(), model.count(c.fault)) << c.name << "\n"
                                                               << model.issueLog();
    EXPECT_EQ(model.issues().size(), 1u) << c.name;  // described once, counted every time
    // Bus timing breaches are not counted as errors.
    EXPECT_EQ(model.errors(), 0u) << c.name;
    EXPECT_TRUE(model.displayOn()) << c.name;  // a breach is reported, not acted on
    // The timing faults sit in the enum in the same order as kBusTiming, starting at
    // kFirstTimingFault, so the offset indexes the rule.
    const std::size_t rule =
        static_cast<std::size_t>(c.fault) - static_cast<std::size_t>(LcdModel::kFirstTimingFault);
    EXPECT_LT(model.shortestSeen(rule), LcdModel::kBusTiming[rule].min) << c.name;
  }

  // A repeated start needs its set-up after the clock rise too.
  LcdModel model;
  model.setBusTimingChecks(true);
  BusMaster b{model};
  b.powerUp();
  b.start();
  b.byte(0x78);
  // The first byte leaves the clock low, so this start is a repeated one: data up, clock up, then
  // the shortened wait before the data falls.
  b.timing.startSetup = 599;
  b.start();
  b.byte(0x78);
  b.byte(0x80);
  b.byte(0xAF);
  b.stop();
  EXPECT_EQ(model.count(Fault::kStartSetupShort), 1u) << model.issueLog();
  EXPECT_EQ(model.busTimingBreaches(), 1u) << model.issueLog();
  EXPECT_TRUE(model.displayOn());
}

// The checks are off until switched on (the board's frames may then come
// whole): the waits are checked either way.
TEST(LcdModelChecks, OffTheBusTimingGoesUnmeasuredButTheWaitsDoNot) {
  // This model never has setBusTimingChecks called on it.
  LcdModel model;
  BusMaster b{model, 50};
  // Every bus phase is zero, so with checks on each would breach.
  b.timing = BusMaster::Timing{0, 0, 0, 0, 0, 0, 0, 0};
  b.pin(LcdModel::kControlPin, true);
  b.pin(LcdModel::kResetPin, false);
  // Half the minimum pulse, counted although bus checks are off.
  b.wait(LcdModel::kMinResetPulse / 2);
  b.pin(LcdModel::kResetPin, true);
  b.wait(LcdModel::kResetRecovery);
  b.command(0x30);
  b.command(0xAF);
  EXPECT_TRUE(model.displayOn());
  EXPECT_EQ(model.busTimingBreaches(), 0u);
  // kNever in every rule shows that nothing was measured while the checks were off.
  for (std::size_t r = 0; r < LcdModel::kBusTiming.size(); ++r)
    EXPECT_EQ(model.shortestSeen(r), kNever) << r;
  EXPECT_EQ(model.count(Fault::kShortResetPulse), 1u);

  model.setBusTimingChecks(true);
  // 0xAF started a settle wait, and traffic inside it would add a second error.
  b.wait(LcdModel::kPowerSettle);
  b.command(0xAE);
  EXPECT_FALSE(model.displayOn());
  EXPECT_GT(model.count(Fault::kClockHighShort), 0u) << model.issueLog();
  // Only the short reset pulse is an error; the clock breaches are not.
  EXPECT_EQ(model.errors(), 1u) << model.issueLog();  // the reset pulse
}

TEST_F(LcdModelTest, TrafficInsideTheWaitAfterPowerControlOrDisplayOnIsAnIssue) {
  struct Case {
    const char* name;
    std::uint8_t command;
    std::initializer_list<std::uint8_t> params;
  };
  for (const auto& c : {Case{"power control", 0x20, {0x0B}}, Case{"display on", 0xAF, {}}}) {
    // One wait 100 microseconds short of kPowerSettle, which must be flagged, and one of exactly
    // kPowerSettle, which must not.
    for (Nanos wait : {LcdModel::kPowerSettle - 100 * kMicro, LcdModel::kPowerSettle}) {
      // A fresh model per run keeps the fixture's bus checks, which are off here, from mixing into
      // the count.
      LcdModel model;
      BusMaster b{model};
      b.powerUp();
      b.command(0x30);
      b.command(c.command, c.params);
      b.wait(wait);
      b.command(0x25);
      const bool early = wait < LcdModel::kPowerSettle;
      EXPECT_EQ(model.count(Fault::kEarlyAfterSettle), early ? 1u : 0u)
          << c.name << " " << wait << "\n"
          << model.issueLog();
      EXPECT_EQ(model.errors(), early ? 1u : 0u) << c.name << "\n" << model.issueLog();
      // The shortest settle seen is at least the wait, since the command came only after it.
      EXPECT_GE(model.shortestSettle(), wait) << c.name;
    }
  }
}

TEST_F(LcdModelTest, NothingIsShownWithoutPowerControlAndVop) {
  struct Case {
    const char* name;
    bool vop;
    std::uint8_t power;  // 0: no power control command
    bool shown;
  };
  for (auto c :
       {Case{"both", true, 0x0B, true}, Case{"no Vop", false, 0x0B, false},
        Case{"no power control", true, 0, false}, Case{"follower off", true, 0x0A, false}}) {
    LcdModel model;
    BusMaster b{model};
    b.powerUp();
    b.command(0x30);
    b.command(0x94);
    if (c.vop) b.command(0x81, {0x3A, 0x03});
    if (c.power) {
      b.command(0x20, {c.power});
      // The wait keeps 0xAF out of the settle time after power control.
      b.wait(LcdModel::kPowerSettle);
    }
    b.command(0xAF);
    b.wait(LcdModel::kPowerSettle);
    b.window(0, 0, 8, 8);
    b.data(0xFF);
    EXPECT_TRUE(model.displayOn()) << c.name;
    // RAM holds the pixel in every case; only the panel output depends on Vop and power control.
    EXPECT_TRUE(model.visibleRam().pixel(0, 0)) << c.name;
    EXPECT_EQ(model.screen().pixel(0, 0), c.shown) << c.name;
    EXPECT_EQ(model.screen().blank(), !c.shown) << c.name;
    EXPECT_EQ(model.errors(), 0u) << c.name << "\n" << model.issueLog();
  }
}

// Each sequence is something the controller cannot make sense of. It must be
// counted once under its own kind, leave no other complaint, and the bus must
// work again for the next proper frame.
TEST_F(LcdModelTest, FaultsAreCountedAndLoggedAndTheBusRecovers) {
  struct Case {
    const char* name;
    Fault fault;
    // A std::function rather than a plain function pointer, since the cases are lambdas taking a
    // BusMaster.
    std::function<void(BusMaster&)> send;
  };
  const std::vector<Case> cases = {
      {"stop inside a byte", Fault::kPartialByte,
       [](BusMaster& b) {
         b.start();
         b.byte(0x78);
         b.bits(0x80, 4);
         b.stop();
       }},
      {"repeated start inside a byte", Fault::kPartialByte,
       [](BusMaster& b) {
         b.start();
         b.byte(0x78);
         b.bits(0x80, 5);
         b.start();
         b.byte(0x78);
         b.byte(0x80);
         b.byte(0x25);
         b.stop();
       }},
      // The lost clock shifts every later bit: 0x80 0xAF arrive as 0x00 0x5E.
      {"byte without acknowledge clock", Fault::kUnknownCommand,
       [](BusMaster& b) {
         b.start();
         b.bits(0x78);
         b.byte(0x80);
         b.byte(0xAF);
         b.stop();
       }},
      {"another device's address", Fault::kForeignAddress,
       [](BusMaster& b) {
         b.frame({0x7A, 0x80, 0xAF});
       }},
      {"read address", Fault::kForeignAddress,
       [](BusMaster& b) {
         b.frame({0x79, 0x80, 0xAF});
       }},
      {"reserved control bits", Fault::kBadControlByte,
       [](BusMaster& b) {
         b.frame({0x78, 0x81, 0xAF});
       }},
      {"control byte without its byte", Fault::kMissingByte,
       [](BusMaster& b) {
         b.frame({0x78, 0x80});
       }},
      {"frame while in reset", Fault::kTrafficInReset,
       [](BusMaster& b) {
         b.pin(LcdModel::kResetPin, false);
         b.wait(LcdModel::kMinResetPulse);
         b.command(0xAF);
         b.pin(LcdModel::kResetPin, true);
         b.wait(LcdModel::kResetRecovery);
       }},
      {"unknown command", Fault::kUnknownCommand, [](BusMaster& b) { b.command(0x99); }},
      {"command of another command page", Fault::kUnknownCommand,
       [](BusMaster& b) {
         b.command(0x31);
         b.command(0xAF);
         b.command(0x30);
       }},
      {"data with no command", Fault::kStrayData, [](BusMaster& b) { b.data(0x12); }},
      {"parameters cut short", Fault::kIncompleteCommand,
       [](BusMaster& b) {
         b.command(0x15, {0x00});
         b.command(0x25);
       }},
      {"Vop byte out of range", Fault::kBadParameter,
       [](BusMaster& b) {
         b.command(0x81, {0x40, 0x00});
       }},
      {"column window backwards", Fault::kBadParameter,
       [](BusMaster& b) {
         b.command(0x15, {10, 5});
       }},
      {"data beyond the last page", Fault::kWriteOutsideRam,
       [](BusMaster& b) {
         // Columns 0 to 1 on pages 20 to 21 take bytes at (0,20), (1,20) and (0,21). Page 20 is
         // writable (see the test above), so only the third byte faults.
         b.window(0, 1, 20, 21);
         b.data(std::vector<std::uint8_t>{1, 2, 3});
       }},
      {"gray mode", Fault::kUnsupported, [](BusMaster& b) { b.command(0xF0, {0x11}); }},
      {"mirrored scan", Fault::kUnsupported,
       [](BusMaster& b) {
         b.command(0xBC, {0x01, 0x00});
       }},
  };
  for (const auto& c : cases) {
    LcdModel model;
    BusMaster b{model};
    // Power-up only: the display stays off unless a case's sequence turns it on.
    b.powerUp();
    c.send(b);
    EXPECT_EQ(model.count(c.fault), 1u) << c.name << "\n" << model.issueLog();
    EXPECT_EQ(model.errors(), 1u) << c.name << "\n" << model.issueLog();
    ASSERT_EQ(model.issues().size(), 1u) << c.name;
    EXPECT_EQ(model.issueFaults()[0], c.fault) << c.name;
    EXPECT_EQ(model.issues()[0].source, "lcd") << c.name;
    const std::string name = std::string(faultName(c.fault)) + ": ";
    // rfind from position 0 returns 0 only when the description starts with the fault's name and a
    // colon.
    EXPECT_EQ(model.issues()[0].what.rfind(name, 0), 0u)
        << c.name << ": " << model.issues()[0].what;
    EXPECT_GT(model.issues()[0].what.size(), name.size()) << c.name << ": a description follows";
    // No case gets 0xAF through: it is shifted, addressed elsewhere, sent in reset or on another
    // page, or never sent.
    EXPECT_FALSE(model.displayOn()) << c.name;

    b.command(0x30);
    b.command(0xAF);
    EXPECT_TRUE(model.displayOn()) << c.name << " did not recover\n" << model.issueLog();
    // The recovery frames add no error, so the bad frame left no state that spoils the next one.
    EXPECT_EQ(model.errors(), 1u) << c.name << "\n" << model.issueLog();
  }
}

// The bench's LCD share of board time: start to stop of each frame, not the
// idle bus between frames.
TEST_F(LcdModelTest, BusTimeCountsEachFrameFromStartToStopOnly) {
  bus.powerUp();
  Nanos inside = 0;
  for (const std::uint8_t c : {std::uint8_t{0x30}, std::uint8_t{0x94}}) {
    bus.start();
    // The start's data fall, where the model begins timing the frame.
    const Nanos from = bus.lastEdge(LcdModel::kDataPin);
    bus.byte(BusMaster::kWrite);
    bus.byte(BusMaster::kOneCommand);
    bus.byte(c);
    bus.stop();
    // After stop the data pin's last edge is the stop's rise, where the frame ends.
    inside += bus.lastEdge(LcdModel::kDataPin) - from;
    bus.wait(50 * kMicro);
  }
  EXPECT_EQ(lcd.frames(), 2u);
  EXPECT_EQ(lcd.busTime(), inside);
  // now() also holds the power-up waits and the 50 microsecond gaps, which busTime leaves out.
  EXPECT_LT(lcd.busTime(), bus.now() / 2);  // the waits between frames are not in it
}

}  // namespace
}  // namespace rfkit::sim
