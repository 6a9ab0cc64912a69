// A world put back from a snapshot goes on exactly as it went the first
// time: the same serial bytes at the same times, the same frames on the air
// with the same fates, the same screens, LED and buzzer timelines and model
// issues, from points where a board is caught in the middle of something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/clean_boards.h"
#include "sim/world/keys.h"
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

constexpr Nanos kBoot = 1 * kSecond;
// Mode-page items.
constexpr int kTxPage = 0, kRxPage = 1, kSettingsPage = 3;

void edges(std::ostream& o, const char* what, const std::vector<PinEdge>& timeline) {
  o << "  " << what << ":";
  for (const auto& e : timeline) o << ' ' << e.t << (e.level ? '+' : '-');
  o << '\n';
}

// Everything a user or a test can see of the world, as text.
std::string observe(World& world) {
  std::ostringstream o;
  o << "time " << world.now() << '\n';
  for (const auto& bp : world.boards()) {
    Board& b = *bp;
    o << "board " << b.name() << " now " << b.now() << " halted " << b.halted() << '\n';
    o << "  serial:";
    for (const auto& s : b.serialLog()) o << ' ' << s.t << ':' << int{s.value};
    o << '\n';
    edges(o, "led1", b.led1());
    edges(o, "led2", b.led2());
    edges(o, "buzzer", b.buzzer());
    o << "  screen:";
    const Screen screen = b.lcd().screen();
    for (int page = 0; page < Screen::kPages; ++page) {
      for (int col = 0; col < Screen::kWidth; ++col) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", screen.pageByte(col, page));
        o << hex;
      }
    }
    o << "\n  lcd bytes " << b.lcd().busBytes() << " radio at rest " << b.radio().atRest()
      << " loop passes " << b.loopPasses() << " flash ops " << b.flash()->operations() << '\n';
    for (const auto& i : b.issues()) o << "  issue " << i << '\n';
  }
  for (const auto& f : world.air().frames()) {
    o << "frame " << f->id << " from " << f->fromBoard << ' ' << f->start << ".." << f->end
      << " crc " << f->crcOk << " lost " << f->lost << " collided " << f->collided << " aborted "
      << f->aborted << " payload";
    for (auto byte : f->payload) o << ' ' << int{byte};
    for (const auto& d : f->deliveries)
      o << " | " << d.board << ' ' << d.rssiDbm << ' ' << fateName(d.fate);
    o << '\n';
  }
  return o.str();
}

// The first line where two observations part.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, m;
  int n = 1;
  while (std::getline(x, l)) {
    if (!std::getline(y, m)) return "line " + std::to_string(n) + ": second ends";
    if (l != m)
      return "line " + std::to_string(n) + ":\n  " + l.substr(0, 300) + "\n  " + m.substr(0, 300);
    ++n;
  }
  return std::getline(y, m) ? "first ends at line " + std::to_string(n) : "";
}

struct Point {
  const char* name;
  // Runs the world up to the point of the snapshot.
  std::function<void(World&, Board& a, Board& b)> reach;
  // What happens after it: the same each time the world comes back.
  std::function<void(World&, Board& a, Board& b)> goOn;
};

void PrintTo(const Point& p, std::ostream* os) {
  *os << p.name;
}

// A sends its packet test, B counts it on its receive page.
void packetTest(World& world, Board& a, Board& b) {
  world.run(kBoot);
  openModePage(world, b, kRxPage);
  toggleItem(world, b, 0);
  openModePage(world, a, kTxPage);
  tapKey(world, a, Key::Ok);  // START
}

// Runs in steps of `step` until `done`; fails the test if it never holds.
void reachWhen(World& world, const std::function<bool()>& done, Nanos step,
               Nanos timeout = 2 * kSecond) {
  if (!world.runUntil(done, timeout, step)) throw std::runtime_error("the point was never reached");
}

void stopAndLook(World& world, Board& a, Board& b) {
  world.run(300 * kMilli);
  tapKey(world, a, Key::Ok);  // STOP
  tapKey(world, b, Key::Down);
  world.run(1 * kSecond);
}

// The id of the last frame `b` sent, or 0 (ids, not the records: a restore
// puts copies of the frames back).
std::uint64_t lastFrameId(World& world, const Board& b) {
  const auto& frames = world.air().frames();
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if ((*it)->fromBoard == b.index()) return (*it)->id;
  return 0;
}

constexpr const char* kHeldText = "payload=<held-across>";

const Point kPoints[] = {
    {"MidPageDraw",
     [](World& world, Board& a, Board&) {
       world.run(kBoot);
       const std::uint64_t before = a.lcd().busBytes();
       a.press(Key::Ok);  // the mode page draws
       reachWhen(
           world, [&] { return a.lcd().busBytes() > before + 400; }, 20 * kMicro);
     },
     [](World& world, Board& a, Board& b) {
       a.release(Key::Ok);
       world.run(kKeyRedraw);
       tapKey(world, a, Key::Down);
       tapKey(world, b, Key::Ok);
       world.run(500 * kMilli);
     }},
    {"MidSpiTransaction",
     [](World& world, Board& a, Board& b) {
       packetTest(world, a, b);
       world.run(123 * kMilli);
       reachWhen(
           world, [&] { return !a.radio().atRest(); }, 3 * kMicro);
     },
     stopAndLook},
    {"MidFrameOnTheAir",
     [](World& world, Board& a, Board& b) {
       packetTest(world, a, b);
       reachWhen(
           world,
           [&] {
             const auto& frames = world.air().frames();
             return !frames.empty() && frames.back()->fromBoard == a.index() &&
                    frames.back()->start < world.now() && world.now() < frames.back()->end;
           },
           100 * kMicro);
     },
     stopAndLook},
    {"InsideAnInterruptHandlersWait",
     [](World& world, Board& a, Board& b) {
       packetTest(world, a, b);
       reachWhen(
           world, [&] { return b.mcu().inInterrupt(); }, 2 * kMicro);
     },
     stopAndLook},
    {"FrameHeldAcrossATransmission",
     // A in TXWA takes in a frame that ends just before its next test packet
     // leaves: the firmware holds the frame while the packet is on the air.
     [](World& world, Board& a, Board& b) {
       world.run(kBoot);
       openModePage(world, b, kRxPage);
       toggleItem(world, b, 0);  // B listens and does not answer
       openModePage(world, a, kTxPage);
       toggleItem(world, a, 1);  // TXWA
       world.run(300 * kMilli);
       // Just after a packet, so that the frame fits before the next one.
       const std::uint64_t before = lastFrameId(world, a);
       reachWhen(
           world, [&] { return lastFrameId(world, a) != before; }, 10 * kMicro);
       world.run(2 * kMilli);
       // When the next packet leaves, seen on a copy of the world.
       const Snapshot here = world.snapshot();
       const std::uint64_t last = lastFrameId(world, a);
       reachWhen(
           world, [&] { return lastFrameId(world, a) != last; }, 10 * kMicro);
       const Nanos next = world.air().frames().back()->start;
       world.restore(here);

       const RadioTerms t = a.radio().terms();
       AirChannel::Injection in;
       in.signal = {t.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
       in.format = t.rxFormat;
       in.toBoard = a.index();
       in.rssiDbm = -60;
       const std::string text = "held-across";
       in.payload.assign(text.begin(), text.end());
       // Ends 0.5 ms before the packet (the body: length byte, payload, CRC).
       in.start = next - 500 * kMicro - airTime(t.rxFormat, text.size() + 3, t.bitRate);
       const std::uint64_t held = world.air().inject(in)->id;
       reachWhen(
           world, [&] { return lastFrameId(world, a) != last; }, 10 * kMicro);
       // Taken in whole, and not yet handed on.
       const auto& frames = world.air().frames();
       const auto f =
           std::find_if(frames.begin(), frames.end(), [&](const auto& x) { return x->id == held; });
       if (f == frames.end() || (*f)->deliveries.size() != 1 ||
           (*f)->deliveries[0].fate != Fate::Received ||
           a.serialText(0).find(kHeldText) != std::string::npos)
         throw std::runtime_error("no frame held across the transmission");
     },
     [](World& world, Board& a, Board& b) {
       stopAndLook(world, a, b);
       if (a.serialText(0).find(kHeldText) == std::string::npos)
         throw std::runtime_error("the held frame never reached UART1");
     }},
    {"MidFlashSave",
     [](World& world, Board& a, Board&) {
       world.run(kBoot);
       openModePage(world, a, kSettingsPage);
       world.run(500 * kMilli);
       tapKey(world, a, Key::Down);
       tapKey(world, a, Key::Ok);  // edit the channel
       const std::uint64_t before = a.flash()->operations();
       a.press(Key::Up);  // the next channel, saved 200 ms on
       world.run(kKeyHold);
       a.release(Key::Up);
       reachWhen(
           world, [&] { return a.flash()->operations() > before + 300; }, 20 * kMicro);
     },
     [](World& world, Board& a, Board&) {
       tapKey(world, a, Key::Up);
       world.run(1 * kSecond);
     }},
};

class Snapshots : public BoardTest, public ::testing::WithParamInterface<Point> {};

TEST_P(Snapshots, AWorldPutBackGoesOnExactlyAsBefore) {
  const Point& p = GetParam();
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  p.reach(world, a, b);
  const std::string atSnapshot = observe(world);
  const Snapshot snap = world.snapshot();
  EXPECT_EQ(snap.time(), world.now());

  p.goOn(world, a, b);
  const std::string first = observe(world);
  ASSERT_NE(first, atSnapshot);  // the world did move on

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("restore " + std::to_string(round));
    world.restore(snap);
    const std::string back = observe(world);
    EXPECT_EQ(back, atSnapshot) << firstDifference(atSnapshot, back);
    p.goOn(world, a, b);
    const std::string again = observe(world);
    EXPECT_EQ(again, first) << firstDifference(first, again);
  }
}

TEST_F(BoardTest, ARestoreAcrossAChangeOfTheBoardsIsRefusedAndChangesNothing) {
  Board& a = world.addBoard("A");
  world.run(500 * kMilli);
  const Snapshot snap = world.snapshot();
  world.run(100 * kMilli);
  world.powerCycle(a);
  world.run(100 * kMilli);
  const std::string before = observe(world);
  EXPECT_THROW(world.restore(snap), std::runtime_error);
  EXPECT_EQ(observe(world), before);

  const Snapshot one = world.snapshot();
  world.addBoard("B");
  world.run(100 * kMilli);
  EXPECT_THROW(world.restore(one), std::runtime_error);
  EXPECT_EQ(world.boards().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Points, Snapshots, ::testing::ValuesIn(kPoints),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rfkit::sim
