// A receiver hears only what its own registers set it up to hear: each
// misconfiguration either loses the frame outright or costs so much of the
// link budget that a frame a little above sensitivity no longer arrives.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "unit/air/radios.h"

namespace rfkit::sim {
namespace {

using testing::Board;
using testing::ChipBus;
using testing::latest;
using testing::runAll;
using Bytes = std::vector<std::uint8_t>;

const Bytes kFrame{'r', 'e', 'c', 'e', 'i', 'v', 'e', ' ', 'c', 'h', 'a', 'i', 'n', '!'};

// +20 dBm through these: -40 dBm, and about 15 dB above the sensitivity
// of the 10 kbit/s link.
constexpr double kStrongLossDb = 60;
constexpr double kMarginalLossDb = 118;

using Spoil = std::function<void(ChipBus&)>;

// One frame from A to B; returns B's verdict on it.
Fate sendOnce(double pathLoss, const Spoil& spoilTx, const Spoil& spoilRx) {
  AirChannel air;
  air.setPathLoss(0, 1, pathLoss);
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  if (spoilRx) spoilRx(b.bus);
  a.bus.goReady();
  testing::antennaTo(a.bus, true);
  if (spoilTx) spoilTx(a.bus);
  a.bus.clearStatus(0xFFFFFFFF);
  a.bus.writeFifo(kFrame);
  a.bus.startTx(static_cast<std::uint16_t>(kFrame.size()));
  runAll({&a, &b}, latest({&a, &b}) + 40 * kMilli);
  if (b.bus.host.irq) b.bus.readFifo(kFrame.size());
  EXPECT_EQ(air.frames().size(), 1u);
  if (air.frames().empty() || air.frames()[0]->deliveries.empty()) return Fate::Pending;
  return air.frames()[0]->deliveries[0].fate;
}

struct ChainCase {
  const char* name;
  Spoil tx;
  Spoil rx;
  bool survivesStrong;  // still heard at -40 dBm (a degradation, not a dead chain)
};

const ChainCase kCases[] = {
    {"well set", nullptr, nullptr, true},
    // Demodulator: receive deviation x10 (the high-deviation path for
    // 50 kHz), or the high-deviation decimation switched on by itself.
    {"receive deviation x10", nullptr,
     [](ChipBus& b) {
       b.setProperty(0x0437, {0xF4});   // filter deviation 500 x 100 Hz
       b.setField(0x0438, 0x01, 0x01);  // its bit 8
       b.setField(0x044A, 0xF0, 0x70);  // channel filter for 100 kHz
       b.setField(0x0445, 0x40, 0x40);  // high-deviation decimation
     },
     false},
    {"high-deviation decimation on", nullptr, [](ChipBus& b) { b.setField(0x0445, 0x40, 0x40); },
     false},
    {"sender at 250 kHz deviation", [](ChipBus& a) { a.setPropertyLe(0x0454, 128, 2); }, nullptr,
     false},
    // Synthesizer: a neighbouring VCO sub-band, the varactor bias of the
    // lower sub-bands, on either side.
    {"receiver VCO sub-band 2", nullptr, [](ChipBus& b) { b.setField(0x074C, 0x38, 2 << 3); },
     false},
    {"receiver VD_SW 2", nullptr, [](ChipBus& b) { b.setField(0x074E, 0x03, 2); }, false},
    {"sender VCO sub-band 4", [](ChipBus& a) { a.setField(0x074C, 0x38, 4 << 3); }, nullptr, false},
    // IF: the code the demodulator uses against the synthesizer's offset.
    {"IF code 0", nullptr,
     [](ChipBus& b) {
       b.setProperty(0x044B, {0x00, 0x00, 0x00});
     },
     false},
    {"IF offset of 1 MHz", nullptr, [](ChipBus& b) { b.setPropertyLe(0x0513, 0x200000, 3); },
     false},
    // Both at zero agree, but a low-IF receiver at zero IF folds each tone
    // onto the other's image.
    {"IF code and IF offset 0", nullptr,
     [](ChipBus& b) {
       b.setProperty(0x044B, {0x00, 0x00, 0x00});
       b.setPropertyLe(0x0513, 0, 3);
     },
     false},
    // Sender 8 kHz up (channel 1 of a 16 777-unit step at /4), twice its
    // 3.9 kHz deviation: without frequency correction both symbols slice
    // to one side, although the signal is well inside the 50 kHz filter.
    {"carrier offset beyond the deviation",
     [](ChipBus& a) {
       a.setPropertyLe(0x050B, 16777, 2);
       a.setPropertyLe(0x050D, 1, 2);
     },
     nullptr, false},
    // The LNA's core current at 0: the chain still works, with a noise
    // figure some 20 dB worse.
    {"LNA core current 0", nullptr, [](ChipBus& b) { b.setField(0x0753, 0xF0, 0x00); }, true},
    // Calibrations and gain control: the chain works, badly.
    {"AGC table zeroed", nullptr,
     [](ChipBus& b) {
       b.setProperty(0x0600, Bytes(24, 0));
       b.setProperty(0x0618, Bytes(13, 0));
     },
     true},
    {"RC calibration code 0", nullptr, [](ChipBus& b) { b.setField(0x074A, 0x7E, 0x00); }, true},
    // Antenna switch: leakage through the wrong or open arm.
    {"receiver switch on transmit", nullptr, [](ChipBus& b) { testing::antennaTo(b, true); }, true},
    {"sender switch on receive", [](ChipBus& a) { testing::antennaTo(a, false); }, nullptr, true},
    {"sender switch open",
     [](ChipBus& a) {
       a.setField(0x052C, 0x01, 0x00);
       a.setXdata(0x017, {static_cast<std::uint8_t>(a.getXdata(0x017) & ~0x80)});
     },
     nullptr, true},
};

TEST(ReceiveChain, EachMisconfigurationLosesOrDegradesTheFrame) {
  for (const auto& c : kCases) {
    const bool wellSet = !c.tx && !c.rx;
    const Fate strong = sendOnce(kStrongLossDb, c.tx, c.rx);
    EXPECT_EQ(strong == Fate::Received, c.survivesStrong)
        << c.name << ": " << fateName(strong) << " at -40 dBm";
    if (!c.survivesStrong) {
      EXPECT_EQ(strong, Fate::Deaf) << c.name;
    }
    const Fate marginal = sendOnce(kMarginalLossDb, c.tx, c.rx);
    EXPECT_EQ(marginal == Fate::Received, wellSet)
        << c.name << ": " << fateName(marginal) << " at -98 dBm";
  }
}

TEST(ReceiveChain, MildAntennaAndCalibrationErrorsCostOnlyTheirShare) {
  // Both switch arms on costs 6 dB, an RC code a few steps off a few dB:
  // a frame 15 dB above sensitivity still arrives.
  const Spoil both = [](ChipBus& b) {
    b.setField(0x052C, 0x01, 0x01);
    b.setXdata(0x017, {static_cast<std::uint8_t>(b.getXdata(0x017) | 0x80)});
  };
  EXPECT_EQ(sendOnce(kMarginalLossDb, nullptr, both), Fate::Received);
  const Spoil rcOff = [](ChipBus& b) { b.setField(0x074A, 0x7E, (0x1B - 4) << 1); };
  EXPECT_EQ(sendOnce(kMarginalLossDb, nullptr, rcOff), Fate::Received);
  // A carrier 1 kHz off, a quarter of the deviation, closes the eye by
  // 2.6 dB.
  const Spoil kHzUp = [](ChipBus& a) {
    a.setPropertyLe(0x050B, 2097, 2);
    a.setPropertyLe(0x050D, 1, 2);
  };
  EXPECT_EQ(sendOnce(kMarginalLossDb, kHzUp, nullptr), Fate::Received);
}

TEST(ReceiveChain, ReasonOfADeafChainIsKept) {
  AirChannel air;
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  b.bus.setField(0x074E, 0x03, 2);
  testing::transmit(a.bus, kFrame);
  runAll({&a, &b}, latest({&a, &b}) + 40 * kMilli);
  EXPECT_FALSE(b.bus.host.irq);
  EXPECT_NE(b.chip.lastLoss().find("not locked"), std::string::npos) << b.chip.lastLoss();
}

}  // namespace
}  // namespace rfkit::sim
