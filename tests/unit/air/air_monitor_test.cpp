// The air's protocol monitor names every way a frame can leave the system's
// one format, and nothing else.
#include "sim/air/air_monitor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace rfkit::sim {
namespace {

// Each case starts from the system format, applies one change and compares the monitor's text; an
// empty string means no departure, and the last case shows two departures joined by ", ", sync
// before CRC seed.
TEST(AirMonitor, NamesEachDepartureFromTheSystemFormat) {
  struct Case {
    const char* name;
    std::function<void(FrameFormat&)> change;
    const char* said;  // "" for none
  };
  const Case cases[] = {
      {"the system's own", [](FrameFormat&) {}, ""},
      {"sync word", [](FrameFormat& f) { f.sync.value = 0x2DD42DD5; },
       "sync word 0x2DD42DD5/4 bytes (the system's 0x2DD42DD4/4 bytes)"},
      {"sync length",
       [](FrameFormat& f) {
         // Shortening the sync word shows up in the same entry as a changed value, with value and
         // byte count printed for both sides.
         f.sync = {0x2DD4, 2};
       },
       "sync word 0x2DD4/2 bytes (the system's 0x2DD42DD4/4 bytes)"},
      {"preamble", [](FrameFormat& f) { f.preambleBytes = 4; },
       "preamble 4 bytes (the system's 8 bytes)"},
      {"fixed length", [](FrameFormat& f) { f.type = PacketType::Fixed; },
       "length field none (fixed length) (the system's 1 byte)"},
      {"two length bytes", [](FrameFormat& f) { f.lengthBytes = 2; },
       "length field 2 byte (the system's 1 byte)"},
      {"CRC off", [](FrameFormat& f) { f.crc.enabled = false; }, "CRC off (the system's on)"},
      {"CRC polynomial", [](FrameFormat& f) { f.crc.polynomial = 0x1021; },
       "CRC polynomial 0x1021 (the system's 0x8005)"},
      {"CRC seed", [](FrameFormat& f) { f.crc.seed = 0x0000; },
       "CRC seed 0x0 (the system's 0xFFFF)"},
      {"CRC inverted", [](FrameFormat& f) { f.crc.inverted = true; },
       "CRC inversion on (the system's off)"},
      {"whitening", [](FrameFormat& f) { f.whitening = 1; },
       "whitening pattern 1 (the system's off)"},
      {"two at once",
       [](FrameFormat& f) {
         f.sync.value = 0x2DD42DD5;
         f.crc.seed = 0;
       },
       "sync word 0x2DD42DD5/4 bytes (the system's 0x2DD42DD4/4 bytes), CRC seed 0x0 (the "
       "system's 0xFFFF)"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one case's change from leaking into the next.
    FrameFormat f = AirMonitor::systemFormat();
    c.change(f);
    // The case name goes into the failure message, so a mismatch says which departure was
    // misreported.
    EXPECT_EQ(AirMonitor::differences(f), c.said) << c.name;
  }
}

// Issues are kept per sending board: a matching frame leaves none, a departing one leaves one
// whose source is "air", and checking switched off for one board or for all boards records
// nothing.
TEST(AirMonitor, RecordsTheSenderUnlessItOrTheWorldOptsOut) {
  AirChannel air;
  FrameFormat wrong = AirMonitor::systemFormat();
  // A zero seed is a single departure, so a checked sender gets exactly one issue.
  wrong.crc.seed = 0;
  const auto send = [&](int board, const FrameFormat& f) {
    AirChannel::Transmission tx{board, 0, {}, f, {1, 2, 3}};
    tx.signal.bitRate = 10000;
    air.transmit(tx);
  };
  send(0, AirMonitor::systemFormat());
  EXPECT_TRUE(air.monitor().issues(0).empty());
  send(1, wrong);
  ASSERT_EQ(air.monitor().issues(1).size(), 1u);
  EXPECT_EQ(air.monitor().issues(1)[0].source, "air");
  // The two-argument form switches checking off for board 2 alone.
  air.monitor().setChecked(2, false);
  send(2, wrong);
  EXPECT_TRUE(air.monitor().issues(2).empty());
  // The one-argument form switches it off for every board, so board 3 records nothing.
  air.monitor().setChecked(false);
  send(3, wrong);
  EXPECT_TRUE(air.monitor().issues(3).empty());
  // A carrier is no frame.
  air.monitor().setChecked(true);
  air.beginCarrier(4, 0, {});
  EXPECT_TRUE(air.monitor().issues(4).empty());
}

}  // namespace
}  // namespace rfkit::sim
