// Reception follows physics: bit errors from Eb/N0 drawn from the air's
// seed, a packet-error curve a few dB wide, capture of the stronger of two
// overlapping frames, and the crystal error of a board.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "sim/air/radio_physics.h"
#include "unit/air/radios.h"

namespace rfkit::sim {
namespace {

using testing::Board;
using testing::latest;
using testing::runAll;
using Bytes = std::vector<std::uint8_t>;

// Eb/N0 is in dB: 10 dB is a ratio of 10, and 0.5·exp(-10/2) is the non-coherent FSK curve
// 0.5·exp(-ratio/2). At 0 dB the ratio 1 gives 0.5·exp(-0.5) for Gaussian FSK as well. At -40 dB
// the rate stays just under one half.
TEST(Physics, NonCoherentFskBitErrorsNoiseAndFilterShare) {
  EXPECT_NEAR(physics::bitErrorRate(Modulation::Fsk2, 10.0), 0.5 * std::exp(-5.0), 1e-12);
  EXPECT_NEAR(physics::bitErrorRate(Modulation::Gfsk2, 0.0), 0.5 * std::exp(-0.5), 1e-12);
  EXPECT_DOUBLE_EQ(physics::bitErrorRate(Modulation::Fsk2, -40.0), 0.5 * std::exp(-0.5e-4));
  // 4-FSK needs less Eb/N0 than 2-FSK for the same bit errors (orthogonal M-ary).
  EXPECT_LT(physics::bitErrorRate(Modulation::Fsk4, 10.0),
            physics::bitErrorRate(Modulation::Fsk2, 10.0));
  // Thermal noise of -174 dBm/Hz, plus 10·log10(50e3) ≈ 47 dB of bandwidth, plus a 6 dB noise
  // figure comes to about -121 dBm.
  EXPECT_NEAR(physics::noiseFloorDbm(50e3, 6.0), -174 + 10 * std::log10(50e3) + 6, 1e-9);

  EXPECT_DOUBLE_EQ(physics::inBandFraction(0, 20e3, 50e3), 1.0);
  // A 20 kHz wide signal centred 20 kHz off spans 10 to 30 kHz, and a 50 kHz filter passes up to
  // 25 kHz, so 15 of its 20 kHz get through: 0.75.
  EXPECT_DOUBLE_EQ(physics::inBandFraction(20e3, 20e3, 50e3), 0.75);
  // A 100 kHz signal spans -50 to 50 kHz, so the 50 kHz filter passes half of it.
  EXPECT_DOUBLE_EQ(physics::inBandFraction(0, 100e3, 50e3), 0.5);
  EXPECT_DOUBLE_EQ(physics::inBandFraction(60e3, 20e3, 50e3), 0.0);
  EXPECT_DOUBLE_EQ(physics::inBandFraction(10e3, 0, 50e3), 1.0) << "a carrier inside";
  EXPECT_TRUE(std::isinf(physics::deviationLossDb(50e3, 5e3)));
  // 3.01 dB is 10·log10 2, and 2 is the ratio of the two arguments; the first pair gives no usable
  // signal at all.
  EXPECT_NEAR(physics::deviationLossDb(5e3, 2.5e3), 3.01, 0.01);
}

// 12500 bytes hold exactly 100000 bits, and at rate 0.01 about 1000 of them flip. The standard
// deviation is sqrt(100000·0.01·0.99) ≈ 31.5, so the 120 tolerance is close to 4 sigma.
TEST(Physics, BitFlipsFollowTheRateAndTheSeed) {
  Bytes a(12500, 0), b(12500, 0), c(12500, 0);
  const std::size_t n = physics::flipBits(a, 0, 100000, 0.01, 42);
  EXPECT_EQ(physics::flipBits(b, 0, 100000, 0.01, 42), n);
  EXPECT_EQ(a, b) << "same seed, same bits";
  physics::flipBits(c, 0, 100000, 0.01, 43);
  EXPECT_NE(a, c);
  EXPECT_NEAR(static_cast<double>(n), 1000.0, 120.0);  // about 4 sigma
  // The buffer starts all zero, so each flip sets one bit and the popcount equals the returned
  // count.
  std::size_t set = 0;
  for (auto x : a) set += static_cast<std::size_t>(__builtin_popcount(x));
  EXPECT_EQ(set, n);
  Bytes d(4, 0);
  // The second and third arguments are the first bit and the bit count. Bits 8 to 23 lie in bytes
  // 1 and 2, and the number flipped matches countErrors for the same count, rate and seed.
  EXPECT_EQ(physics::flipBits(d, 8, 16, 0.6, 1), physics::countErrors(16, 0.6, 1));
  EXPECT_EQ(d[0], 0) << "only the bits asked for";
  EXPECT_EQ(d[3], 0);
  EXPECT_EQ(physics::countErrors(1000, 0.0, 1), 0u);
}

// B listens; frames of 20 bytes are injected at `levelDbm` as A's would
// arrive (A programmed alike, with an exact crystal), one at a time.
// Returns B's fates.
std::vector<Fate> injectSeries(AirChannel& air, Board& b, double levelDbm, int count,
                               std::vector<Bytes>* received = nullptr) {
  // The injected frame copies B's own rate, modulation, deviation and format, so only the level
  // and B's crystal decide its fate.
  const RadioTerms t = b.chip.terms();
  AirChannel::Injection in;
  in.signal = {testing::LinkSetup{}.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  in.rssiDbm = levelDbm;
  std::vector<Fate> fates;
  for (int i = 0; i < count; ++i) {
    // The fill letter changes with i, so consecutive frames carry different bytes.
    in.payload = Bytes(20, static_cast<std::uint8_t>('a' + i % 26));
    in.start = b.bus.now();
    const auto f = air.inject(in);
    // Running 5 ms past the frame's end lets B finish with it before the next frame starts at B's
    // new time.
    b.bus.runTo(f->end + 5 * kMilli);
    if (b.chip.rxFifoLevel() > 0) {
      const Bytes got = b.bus.readFifo(b.chip.rxFifoLevel());
      if (received) received->push_back(got);
    }
    // Draining the FIFO and clearing every status bit leaves B in the same state for each frame.
    b.bus.clearStatus(0xFFFFFFFF);
    // B is the only board on this air, so the first delivery is B's; at() throws if there is none.
    fates.push_back(f->deliveries.at(0).fate);
  }
  return fates;
}

// Counts every fate except Received as lost: 12 lost of 60 gives 0.2.
double per(const std::vector<Fate>& fates) {
  double lost = 0;
  for (Fate f : fates) lost += f == Fate::Received ? 0 : 1;
  return lost / static_cast<double>(fates.size());
}

// The test sweeps 17 levels from -120 to -104 dBm, injecting 60 frames at each.
TEST(Physics, PacketErrorsRiseOverAFewDbNearSensitivity) {
  AirChannel air(7);
  Board b(air, 1);
  testing::listen(b.bus);
  std::vector<std::pair<double, double>> curve;  // level, PER
  int crcErrors = 0, syncMisses = 0;
  for (double level = -120; level <= -104; level += 1) {
    const auto fates = injectSeries(air, b, level, 60);
    for (Fate f : fates) {
      crcErrors += f == Fate::CrcError;
      syncMisses += f == Fate::SyncMissed;
    }
    curve.emplace_back(level, per(fates));
  }
  std::string shape;
  for (const auto& [level, p] : curve)
    shape += " " + std::to_string(static_cast<int>(level)) + ":" +
             std::to_string(static_cast<int>(100 * p));
  EXPECT_GE(curve.front().second, 0.95) << shape;
  EXPECT_LE(curve.back().second, 0.02) << shape;
  double at90 = 0, at10 = 0;
  // The 0.15 slack absorbs sampling noise over 60 frames. A later crossing overwrites an earlier
  // one, so at90 and at10 hold the last level where the curve drops below 90% and below 10%.
  for (std::size_t i = 1; i < curve.size(); ++i) {
    EXPECT_LE(curve[i].second, curve[i - 1].second + 0.15) << "falls with level:" << shape;
    if (curve[i - 1].second >= 0.9 && curve[i].second < 0.9) at90 = curve[i].first;
    if (curve[i - 1].second >= 0.1 && curve[i].second < 0.1) at10 = curve[i].first;
  }
  EXPECT_GE(at10 - at90, 1.0) << "no cliff:" << shape;
  EXPECT_LE(at10 - at90, 6.0) << "a few dB wide:" << shape;
  EXPECT_GE(at10, -118.0) << shape;
  EXPECT_LE(at10, -106.0) << "sensitivity of a 10 kbit/s link:" << shape;
  // Both kinds of loss must occur, so the sweep spans levels where frames are found but corrupted,
  // and lower levels where they are not found at all.
  EXPECT_GT(crcErrors, 0) << "some frames are found and fail their CRC";
  EXPECT_GT(syncMisses, 0) << "weaker ones are not found at all";
  std::printf("PER by level (dBm:%%):%s\n", shape.c_str());
}

// Each rate gets its own air and board. At 10 kbit/s, for example, all 20 frames must arrive at
// -107 dBm, and at least 18 of 20 must be lost at -119 dBm.
TEST(Physics, SensitivityAtEachAirRateIsNearTheDatasheetFigures) {
  // The radio service's rate presets programmed by the driver's rules; a
  // frame 6 dB above the class figure for the rate gets through, 6 dB below
  // it does not.
  struct Case {
    std::uint32_t rate, txDev, rxDev;
    double sensitivityDbm;
  };
  const Case cases[] = {{2400, 1200, 1200, -117},       {10000, 10000, 10000, -113},
                        {50000, 25000, 25000, -109},    {100000, 50000, 50000, -106},
                        {200000, 100000, 100000, -103}, {500000, 250000, 250000, -100}};
  for (const auto& c : cases) {
    AirChannel air(5);
    Board b(air, 1);
    testing::programRate(b.bus, c.rate, c.txDev, c.rxDev);
    testing::listen(b.bus);
    EXPECT_EQ(per(injectSeries(air, b, c.sensitivityDbm + 6, 20)), 0.0) << c.rate;
    EXPECT_GE(per(injectSeries(air, b, c.sensitivityDbm - 6, 20)), 0.9) << c.rate;
  }
}

// At -115 dBm some frames pass and some fail. Seed 11 run twice gives identical fates and bytes,
// while seed 12 changes which frames fail.
TEST(Physics, SameSeedSameBytesOtherSeedOtherErrors) {
  const auto run = [](std::uint64_t seed) {
    AirChannel air(seed);
    Board b(air, 1);
    testing::listen(b.bus);
    std::vector<Bytes> got;
    auto fates = injectSeries(air, b, -115, 40, &got);
    return std::make_pair(fates, got);
  };
  const auto first = run(11);
  const auto again = run(11);
  const auto other = run(12);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(first.second, again.second);
  EXPECT_NE(first.first, other.first);
  const double p = per(first.first);
  EXPECT_GT(p, 0.0) << "a marginal level";
  EXPECT_LT(p, 1.0) << "a marginal level";
}

// Path losses set the levels at B: in the first case A arrives 20 dB above C. A frame 5 dB
// stronger does not capture B. Later-arriving C wins only when it is 20 dB stronger, and with
// collisions off, C finds B busy with A.
TEST(Physics, StrongerFrameCapturesTheReceiverWeakerOnesAreLost) {
  struct Case {
    const char* name;
    double lossA, lossC;  // to B; C starts 5 ms after A
    bool collisions;
    Fate fateA, fateC;
  };
  const Case cases[] = {
      {"A 20 dB stronger", 60, 80, true, Fate::Received, Fate::Busy},
      {"A 5 dB stronger", 60, 65, true, Fate::Collided, Fate::Busy},
      {"C 20 dB stronger, later", 80, 60, true, Fate::Collided, Fate::Received},
      {"C 5 dB stronger, later", 65, 60, true, Fate::Collided, Fate::Busy},
      {"no collisions on this air", 60, 60, false, Fate::Received, Fate::Busy},
  };
  const Bytes kA(14, 'A'), kC(14, 'C');
  for (const auto& c : cases) {
    AirChannel air;
    air.setCollisions(c.collisions);
    air.setPathLoss(0, 1, c.lossA);
    air.setPathLoss(2, 1, c.lossC);
    Board a(air, 0), b(air, 1), cc(air, 2);
    // Every board runs 1 ms past the latest clock before B starts listening.
    runAll({&a, &b, &cc}, latest({&a, &b, &cc}) + kMilli);
    testing::listen(b.bus);
    testing::transmit(a.bus, kA);
    runAll({&a, &b, &cc}, latest({&a, &b, &cc}) + 5 * kMilli);
    testing::transmit(cc.bus, kC);
    runAll({&a, &b, &cc}, latest({&a, &b, &cc}) + 60 * kMilli);
    ASSERT_EQ(air.frames().size(), 2u) << c.name;
    // Pending stands for a frame that holds no delivery to board 1.
    const auto fateAt = [&](const AirFrame& f) {
      for (const auto& d : f.deliveries) {
        if (d.board == 1) return d.fate;
      }
      return Fate::Pending;
    };
    EXPECT_EQ(fateAt(*air.frames()[0]), c.fateA) << c.name;
    EXPECT_EQ(fateAt(*air.frames()[1]), c.fateC) << c.name;
    const bool anyReceived = c.fateA == Fate::Received || c.fateC == Fate::Received;
    // Status bit 0x02 must be set exactly when one of the two frames was received.
    EXPECT_EQ((b.bus.status() & 0x02) != 0, anyReceived) << c.name;
    if (b.chip.rxFifoLevel()) b.bus.readFifo(b.chip.rxFifoLevel());
  }
}

TEST(Physics, CrystalErrorMovesTheSignalOutOfTheFilter) {
  struct Case {
    double ppm;
    double levelDbm;
    double minPer, maxPer;
  };
  // 433.92 MHz: 1 ppm is 434 Hz; the 10 kbit/s filter passes +-25 kHz and
  // the signal occupies 18 kHz of it. Without frequency correction the
  // discriminator copes with less than the 3.9 kHz deviation: 5 ppm costs
  // 7 dB of eye, 20 ppm slices both symbols alike, 70 ppm leaves the filter.
  const Case cases[] = {
      {0, -60, 0, 0},     {5, -60, 0, 0},      {20, -60, 1, 1},       {70, -60, 1, 1},
      {0, -112, 0, 0.05}, {5, -112, 0.3, 1.0}, {-50, -112, 0.3, 1.0},
  };
  for (const auto& c : cases) {
    AirChannel air(3);
    Board b(air, 1);
    b.chip.setCrystalPpm(c.ppm);
    testing::listen(b.bus);
    const double p = per(injectSeries(air, b, c.levelDbm, 30));
    EXPECT_GE(p, c.minPer) << c.ppm << " ppm at " << c.levelDbm;
    EXPECT_LE(p, c.maxPer) << c.ppm << " ppm at " << c.levelDbm;
  }
}

}  // namespace
}  // namespace rfkit::sim
