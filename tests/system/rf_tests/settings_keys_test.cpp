// Settings, keys, the continuous modes and the serial bridge, driven from the
// boards' keys and serial ports.
#include "bench_fixture.h"

namespace rfkit::sim {
namespace {

using Settings = Bench;

TEST_F(Settings, AChannelChangeReachesTheChipIsSavedOnceAndSurvivesAPowerCycle) {
  Board& a = add("A");
  Board& b = add("B");
  Board& c = add("C", storedSettings([](userParams_ts& p) { p.rfChannel = 34; }));
  world.run(kBoot);
  openPage(b, kSettingsPage);
  taps(b, Key::Down, 1);
  tap(b, Key::Ok);  // edit the channel
  tap(b, Key::Up);  // 31, saved 200 ms later onto the erased page
  world.run(300 * kMilli);
  const std::uint64_t erases = b.flash()->erases();
  // Three quick changes (32, 33, 34): each release re-arms the save.
  for (int i = 0; i < 3; ++i) {
    b.press(Key::Up);
    world.run(60 * kMilli);
    b.release(Key::Up);
    world.run(60 * kMilli);
  }
  EXPECT_EQ(b.flash()->erases(), erases);
  world.run(300 * kMilli);
  EXPECT_EQ(b.flash()->erases(), erases + 1);  // one rewrite of the page
  EXPECT_NEAR(b.radio().terms().carrierHz, 436.4e6, 1.0);
  EXPECT_TRUE(screenShows(b, "Chl:034->436.40MHz")) << screen(b);
  tap(b, Key::Ok);  // editing off applies the value once more and saves again
  world.run(300 * kMilli);

  // B listens on the new channel at once: C is heard there, A no longer.
  a.sendSerial("old channel");
  world.run(200 * kMilli);
  EXPECT_EQ(b.serialText().find("old channel"), std::string::npos);
  c.sendSerial("new channel");
  world.run(200 * kMilli);
  EXPECT_NE(b.serialText().find("new channel"), std::string::npos);

  world.powerCycle(b);
  world.run(kBoot);
  EXPECT_NEAR(b.radio().terms().carrierHz, 436.4e6, 1.0);
  openPage(b, kSettingsPage);
  taps(b, Key::Down, 1);
  EXPECT_TRUE(screenShows(b, "Chl:034->436.40MHz")) << screen(b);
}

TEST_F(Settings, EachItemShowsItsValueAndOnlyTheRadioItemsTuneTheChip) {
  Board& b = add("B");
  world.run(kBoot);
  openPage(b, kSettingsPage);
  double carrier = b.radio().terms().carrierHz;
  struct Case {
    int item;
    Key key;
    const char* shown;
    double carrierHz;  // 0: unchanged
    int powerDbm;      // the chip's power after the change
  };
  // Applied one after the other, each item edited from the one above.
  const Case cases[] = {
      {2, Key::Up, "Step:110000Hz", 433e6 + 30 * 11 * 10e3, 20},
      {3, Key::Down, "TxPower:-20dBm", 0, -20},  // 0 wraps to the last index
      {4, Key::Up, "RfBr:10000bps", 0, -20},
      {8, Key::Down, "RGMode:0->LDO", 0, -20},
      {9, Key::Up, "PkLen:13 Byte", 0, -20},
      {0, Key::Up, "Type:QX7105S490N0S1", 490e6 + 30 * 11 * 10e3, -20},
  };
  int cursor = 0;
  for (const Case& c : cases) {
    while (cursor < c.item) tap(b, Key::Down), ++cursor;
    while (cursor > c.item) tap(b, Key::Up), --cursor;
    tap(b, Key::Ok);
    tap(b, c.key);
    tap(b, Key::Ok);
    EXPECT_TRUE(screenShows(b, c.shown)) << c.shown << "\n" << screen(b);
    if (c.carrierHz != 0) carrier = c.carrierHz;
    EXPECT_NEAR(b.radio().terms().carrierHz, carrier, 1.0) << c.shown;
    ASSERT_TRUE(b.radio().terms().powerDbm.has_value()) << c.shown;
    EXPECT_EQ(*b.radio().terms().powerDbm, c.powerDbm) << c.shown;
  }
  // After a type change the power still steps through its whole range.
  cursor = 3;
  taps(b, Key::Down, 3);
  tap(b, Key::Ok);
  tap(b, Key::Up);  // index 40 -> back to 0
  tap(b, Key::Ok);
  EXPECT_TRUE(screenShows(b, "TxPower:20dBm")) << screen(b);
}

TEST_F(Settings, HeldUpRepeatsWithoutBeepsAndRightDoesNothing) {
  Board& b = add("B");
  world.run(kBoot);
  openPage(b, kSettingsPage);
  taps(b, Key::Down, 1);
  tap(b, Key::Ok);  // edit the channel (30)
  const std::string before = screen(b);
  const Nanos quiet = world.now();
  tap(b, Key::Right);
  EXPECT_EQ(screen(b), before);
  EXPECT_EQ(beeps(b.buzzer(), quiet), 0);

  const Nanos held = world.now();
  b.press(Key::Up);
  world.run(1 * kSecond);
  b.release(Key::Up);
  world.run(100 * kMilli);
  // One step at 300 ms, then one each time the repeat (30 ms) finds the
  // loop back from redrawing the channel row (about 38 ms on the board's LCD
  // bus, as on the board image), one more with a beep on release.
  const std::string shown = screen(b);
  const auto at = shown.find("Chl:");
  ASSERT_NE(at, std::string::npos) << shown;
  const int channel = std::stoi(shown.substr(at + 4, 3));
  EXPECT_GE(channel, 30 + 16) << shown;
  EXPECT_LE(channel, 30 + 20) << shown;
  EXPECT_EQ(beeps(b.buzzer(), held), 1);
}

TEST_F(Settings, LeftReturnsAndTheDevicePageShowsTheVersion) {
  Board& b = add("B");
  world.run(kBoot);
  const Nanos booted = world.now();
  openPage(b, kDevicePage);
  // OK, four downs and OK: each stroke beeps once.
  EXPECT_EQ(beeps(b.buzzer(), booted), 6);
  EXPECT_TRUE(screenShows(b, "VER: V11")) << screen(b);
  EXPECT_TRUE(screenShows(b, "TP: QXKitBoard_7105S")) << screen(b);
  const Nanos from = world.now();
  tap(b, Key::Left);
  EXPECT_TRUE(screenShows(b, "Enter Device Infor")) << screen(b);
  EXPECT_EQ(beeps(b.buzzer(), from), 0);  // left acts without a beep
}

using Carrier = Bench;

// 310 MHz + 58 x 1 MHz = 368 MHz lies between two of the chip's bands.
TEST_F(Carrier, ACarrierTheChipCannotTuneIsReportedAndNothingIsSent) {
  Board& a = add("A", storedSettings([](userParams_ts& p) {
                   p.chipType = 0;
                   p.rfChannel = 58;
                   p.channelStep = 100;
                 }));
  world.run(kBoot);
  EXPECT_NE(a.serialText().find("rf freq 368000000 Hz out of band: radio off"), std::string::npos)
      << a.serialText();
  EXPECT_TRUE(screenShows(a, "Freq.OutOfBand")) << screen(a);
  a.sendSerial("lost");
  world.run(200 * kMilli);
  openPage(a, kTxPage);
  tap(a, Key::Ok);  // START
  world.run(1500 * kMilli);
  EXPECT_TRUE(framesFrom(a).empty());
  tap(a, Key::Ok);  // stop
  tap(a, Key::Left);
  tap(a, Key::Left);

  // Channel 57: 367 MHz, the top of a band.
  taps(a, Key::Down, 3);  // settings
  tap(a, Key::Ok);
  taps(a, Key::Down, 1);
  EXPECT_TRUE(screenShows(a, "Chl:058->OutOfBand")) << screen(a);
  tap(a, Key::Ok);
  tap(a, Key::Down);
  tap(a, Key::Ok);
  EXPECT_TRUE(screenShows(a, "Chl:057->367.00MHz")) << screen(a);
  EXPECT_NE(a.serialText().find("radio on"), std::string::npos);
  EXPECT_NEAR(a.radio().terms().carrierHz, 367e6, 1.0);
  a.sendSerial("heard");
  world.run(200 * kMilli);
  const auto sent = framesFrom(a);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(text(*sent[0]), "heard");
}

TEST_F(Carrier, ContinuousModesFromTheirPage) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kContinuousPage);
  EXPECT_TRUE(screenShows(a, "436.00MHz")) << screen(a);
  tap(a, Key::Ok);  // TX: unmodulated carrier
  world.run(200 * kMilli);
  EXPECT_EQ(a.radio().state(), Pan312xModel::State::Carrier);
  ASSERT_FALSE(framesFrom(a).empty());
  EXPECT_TRUE(framesFrom(a).back()->carrierOnly);
  tap(a, Key::Ok);  // off: the receive-sensitivity mode follows
  world.run(600 * kMilli);
  EXPECT_EQ(a.radio().state(), Pan312xModel::State::DirectRx);
  // No capture runs in this image: the initial rate and frequency stay.
  EXPECT_TRUE(screenShows(a, "rate=  1.00%")) << screen(a);
  tap(a, Key::Down);
  tap(a, Key::Ok);  // RX on
  tap(a, Key::Ok);  // RX off: the radio sleeps
  world.run(100 * kMilli);
  EXPECT_EQ(a.radio().state(), Pan312xModel::State::Sleep);
}

using Bridge = Bench;

TEST_F(Bridge, AFrameArrivingDuringATransmissionWaitsForItsEnd) {
  Board& a = add("A");
  world.run(kBoot);
  const std::string first(100, 'a');  // about 92 ms on the air
  a.sendSerial(first);
  world.run(30 * kMilli);
  a.sendSerial("second");
  world.run(300 * kMilli);
  // Five frames 10 ms apart: none is cut; those that find the slot full are dropped.
  for (int i = 0; i < 5; ++i) {
    a.sendSerial("burst" + std::to_string(i));
    world.run(10 * kMilli);
  }
  world.run(500 * kMilli);
  const auto sent = framesFrom(a);
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(text(*sent[0]), first);
  EXPECT_EQ(text(*sent[1]), "second");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_FALSE(sent[i]->aborted) << i;
    EXPECT_TRUE(sent[i]->crcOk) << i;
    if (i > 0) {
      EXPECT_GE(sent[i]->start, sent[i - 1]->end) << i;
    }
  }
  EXPECT_EQ(text(*sent[2]), "burst0");
}

TEST_F(Bridge, ThePacketRowShowsOnlyTheFramesOwnBytes) {
  Board& a = add("A");
  world.run(kBoot);
  openPage(a, kRxPage);
  a.sendSerial("ABCDEFGHIJ");
  world.run(200 * kMilli);
  EXPECT_TRUE(screenShows(a, "packet=41424344454647+")) << screen(a);
  a.sendSerial("xyz");
  world.run(200 * kMilli);
  const std::string shown = screen(a);
  const auto at = shown.find("packet=78797A");
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown[at + 13], ' ') << shown;  // nothing of the older frame
}

}  // namespace
}  // namespace rfkit::sim
