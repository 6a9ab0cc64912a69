// A board at rest has dealt with everything it was given: once it says so,
// nothing more comes out of it until it is given something new.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/clean_boards.h"
#include "sim/world/keys.h"
#include "sim/world/settings.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

// Boots board A for a second, then polls atRest every 100 µs for up to 600 ms. EXPECT rather than
// ASSERT lets the caller still get the board and report its own failures.
Board& bootIdle(World& world) {
  Board& b = world.addBoard("A");
  world.run(1 * kSecond);
  EXPECT_TRUE(world.runUntil([&] { return b.atRest(); }, 600 * kMilli, 100 * kMicro));
  EXPECT_EQ(b.firmwarePendingWork(), 0);
  return b;
}

// Counts the frames on the air sent by b; each comparison adds 0 or 1.
std::size_t framesFrom(World& world, const Board& b) {
  std::size_t n = 0;
  for (const auto& f : world.air().frames()) n += f->fromBoard == b.index();
  return n;
}

class BoardRest : public BoardTest {
 protected:
  // Shadows the free function so fixture tests need not pass their world.
  std::size_t framesFrom(const Board& b) { return rfkit::sim::framesFrom(world, b); }
  // Builds an injection from the board's own radio terms (carrier, bit rate, modulation,
  // deviation, receive format) so the board can receive it. It is addressed to b and starts 1 ms
  // after now.
  void sendFrameTo(Board& b, const std::string& text) {
    const RadioTerms terms = b.radio().terms();
    AirChannel::Injection inj;
    inj.start = world.now() + 1 * kMilli;
    inj.signal.carrierHz = terms.carrierHz;
    inj.signal.bitRate = terms.bitRate;
    inj.signal.modulation = terms.modulation;
    inj.signal.deviationHz = terms.txDeviationHz;
    inj.format = terms.rxFormat;
    inj.payload.assign(text.begin(), text.end());
    inj.toBoard = b.index();
    world.air().inject(inj);
  }
};

struct Stimulus {
  const char* name;
  std::function<void(World&, Board&)> give;
  // What must have come out by the time the board is at rest.
  bool serialOut, airOut, flashWritten;
};

// A plain TEST with a fresh World per row, so one row's output never counts in another.
// Cleanliness is checked per row at the end instead of by a fixture teardown.
TEST(BoardRestTable, NothingComesOutOnceAtRest) {
  const std::vector<Stimulus> table = {
      {"serial frame", [](World&, Board& b) { b.sendSerial("hello"); }, true, true, false},
      {"key tap",
       [](World& w, Board& b) {
         b.press(Key::Down);
         w.run(100 * kMilli);
         EXPECT_FALSE(b.atRest()) << "a key held down is work in hand";
         b.release(Key::Down);
       },
       false, false, false},
      {"setting changed",
       [](World& w, Board& b) {
         openModePage(w, b, 3);
         tapKey(w, b, Key::Down);
         tapKey(w, b, Key::Ok);  // edit the channel
         tapKey(w, b, Key::Up);
         b.press(Key::Ok);  // confirm: saved a while later
         w.run(kKeyHold);
         b.release(Key::Ok);
       },
       false, false, true},
  };
  for (const Stimulus& s : table) {
    SCOPED_TRACE(s.name);
    World world;
    Board& b = bootIdle(world);
    // Snapshots taken before the stimulus: serial log length, frames sent, and 2048 bytes of the
    // parameter flash.
    const std::size_t serial = b.serialLog().size();
    const std::size_t frames = framesFrom(world, b);
    const std::vector<std::uint8_t> flash = b.flash()->read(FLASH_APP1_PARAMS_ADDR, 2048);
    s.give(world, b);
    world.run(1 * kMilli);
    // Every row gives the board work, so 1 ms in it must not yet report rest.
    EXPECT_FALSE(b.atRest());
    // ASSERT because the quiet-period checks below mean nothing if the board never rests within 2
    // s.
    ASSERT_TRUE(world.runUntil([&] { return b.atRest(); }, 2 * kSecond, 100 * kMicro));
    // Comparing "grew" with the row's flag also fails a row that expects no output but produces
    // some.
    EXPECT_EQ(b.serialLog().size() > serial, s.serialOut);
    EXPECT_EQ(framesFrom(world, b) > frames, s.airOut);
    const std::vector<std::uint8_t> flashAtRest = b.flash()->read(FLASH_APP1_PARAMS_ADDR, 2048);
    EXPECT_EQ(flashAtRest != flash, s.flashWritten);
    // Longer than a page draw, a deferred save or a frame waiting for the radio.
    const std::size_t serialAtRest = b.serialLog().size();
    const std::size_t framesAtRest = framesFrom(world, b);
    world.run(400 * kMilli);
    EXPECT_EQ(b.serialLog().size(), serialAtRest);
    EXPECT_EQ(framesFrom(world, b), framesAtRest);
    EXPECT_EQ(b.flash()->read(FLASH_APP1_PARAMS_ADDR, 2048), flashAtRest);
    expectAllClean(world, s.name);
  }
}

TEST_F(BoardRest, AFrameHeardIsForwardedAndAnsweredBeforeRest) {
  Board& b = bootIdle(world);
  const std::size_t serial = b.serialLog().size();
  sendFrameTo(b, "00001-hello.");
  EXPECT_FALSE(b.atRest()) << "a frame on its way to the chip is work in hand";
  ASSERT_TRUE(world.runUntil([&] { return b.atRest(); }, 1 * kSecond, 100 * kMicro));
  // Reads only the serial text written after the snapshot.
  EXPECT_NE(b.serialText(serial).find("00001-hello."), std::string::npos);
  EXPECT_EQ(framesFrom(b), 1u);  // the idle board's answer
  const std::size_t serialAtRest = b.serialLog().size();
  world.run(400 * kMilli);
  EXPECT_EQ(b.serialLog().size(), serialAtRest);
  EXPECT_EQ(framesFrom(b), 1u);
}

TEST_F(BoardRest, TxwaRestsOnlyBetweenItsOwnPackets) {
  Board& b = world.addBoard("A");
  world.run(1 * kSecond);
  openModePage(world, b, 0);
  toggleItem(world, b, 1);  // TXWA
  // With testTimerRuns set, atRest tolerates the running packet timer. The plain check never does,
  // so over 2000 samples of 500 µs (1 s) plain rests stay at zero while relaxed ones occur, and
  // none of them falls while the radio is transmitting.
  Board::Rest betweenPackets;
  betweenPackets.testTimerRuns = true;
  int rests = 0, restsBetween = 0;
  const std::size_t frames = framesFrom(b);
  for (int i = 0; i < 2000; ++i) {
    world.run(500 * kMicro);
    rests += b.atRest();
    if (b.atRest(betweenPackets)) {
      ++restsBetween;
      EXPECT_NE(b.radio().state(), Pan312xModel::State::Tx);
    }
  }
  EXPECT_EQ(rests, 0) << "the next packet's timer is always armed";
  EXPECT_GT(restsBetween, 0);
  // More than three packets in that second shows TXWA kept transmitting throughout.
  EXPECT_GT(framesFrom(b), frames + 3);
}

}  // namespace
}  // namespace rfkit::sim
