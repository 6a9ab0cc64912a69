#include "sim/air/air_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "unit/air/radios.h"

namespace rfkit::sim {
namespace {

using testing::Board;
using testing::latest;
using testing::LinkSetup;
using testing::runAll;
using Bytes = std::vector<std::uint8_t>;

const Bytes kHello{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};

// A frame on the carrier, rate, modulation and format the chip listens with.
AirChannel::Injection injectionAsHeardBy(const Pan312xModel& chip) {
  const RadioTerms t = chip.terms();
  AirChannel::Injection in;
  in.signal = {t.carrierHz, t.bitRate, t.modulation, t.txDeviationHz, 0};
  in.format = t.txFormat;
  return in;
}

TEST(AirLink, FrameCrossesWithItsBytesAndTheLinkRssi) {
  AirChannel air;
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  testing::transmit(a.bus, kHello);
  runAll({&a, &b}, latest({&a, &b}) + 40 * kMilli);

  EXPECT_TRUE(a.bus.host.irq) << "TX_DONE";
  EXPECT_EQ(a.bus.status() & 0x01, 0x01u);
  ASSERT_TRUE(b.bus.host.irq) << "RX_DONE";
  EXPECT_EQ(b.bus.status() & 0x0A, 0x02u);
  EXPECT_EQ(b.chip.state(), Pan312xModel::State::Rx) << "exit state: back to receive";
  EXPECT_EQ(b.bus.getProperty(0x0207, 2), 12u);
  EXPECT_EQ(b.bus.readFifo(12), kHello);
  EXPECT_NEAR(b.bus.driverRssi(), 20 - 60, 1) << "+20 dBm over the default 60 dB";

  ASSERT_EQ(air.frames().size(), 1u);
  const AirFrame& f = *air.frames().front();
  EXPECT_TRUE(f.crcOk);
  EXPECT_EQ(f.payload, kHello);
  EXPECT_NEAR(f.signal.carrierHz, 433.92e6, 1.0);
  EXPECT_EQ(f.signal.powerDbm, 20);
  ASSERT_EQ(f.deliveries.size(), 1u);
  EXPECT_EQ(f.deliveries[0].board, 1);
  // Preamble 8 + sync 4 + length 1 + payload 12 + CRC 2 bytes at 0.8 ms each.
  const double expected = (8 + 4 + 1 + 12 + 2) * 0.8e6;
  EXPECT_NEAR(static_cast<double>(f.end - f.start), expected, expected * 0.01);
  EXPECT_NE(AirChannel::describe(f).find("crc=ok"), std::string::npos) << AirChannel::describe(f);
}

TEST(AirLink, ReceiverHearsOnlyItsCarrierRateSyncWordAndFormat) {
  struct Case {
    const char* name;
    LinkSetup rx;
    bool received;
  };
  const auto with = [](auto change) {
    LinkSetup s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"same settings", {}, true},
      {"2 kHz off, inside the filter", with([](LinkSetup& s) { s.carrierHz += 2e3; }), true},
      // No frequency correction: beyond the 3.9 kHz deviation both symbols
      // slice alike, though the signal is still well inside the filter.
      {"5 kHz off, beyond the deviation", with([](LinkSetup& s) { s.carrierHz += 5e3; }), false},
      {"one 100 kHz channel away", with([](LinkSetup& s) { s.carrierHz += 100e3; }), false},
      {"2.4 kbit/s", with([](LinkSetup& s) { s.rateA = 24; }), false},
      {"other sync word", with([](LinkSetup& s) { s.sync = 0x2DD42DD5; }), false},
      {"fixed-length packets", with([](LinkSetup& s) { s.rxConf = 0x60; }), false},
  };
  for (const auto& c : cases) {
    AirChannel air;
    Board a(air, 0), b(air, 1, c.rx);
    runAll({&a, &b}, latest({&a, &b}) + kMilli);
    testing::listen(b.bus);
    testing::transmit(a.bus, kHello);
    runAll({&a, &b}, latest({&a, &b}) + 40 * kMilli);
    EXPECT_EQ(b.bus.host.irq, c.received) << c.name;
    EXPECT_EQ(b.bus.status() & 0x0A, c.received ? 0x02u : 0u) << c.name;
    EXPECT_EQ(b.chip.stats().rxFrames, c.received ? 1u : 0u) << c.name;
    ASSERT_EQ(air.frames().size(), 1u) << c.name;
    EXPECT_EQ(air.frames()[0]->deliveries.size(), 1u) << "on the air either way: " << c.name;
    if (c.received) b.bus.readFifo(12);
  }
}

TEST(AirLink, CorruptedFrameFailsItsCrcAtTheReceiver) {
  AirChannel air;
  air.setCorruptionRate(1.0);
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  testing::transmit(a.bus, kHello);
  runAll({&a, &b}, latest({&a, &b}) + 40 * kMilli);

  const AirFrame& f = *air.frames().front();
  EXPECT_TRUE(f.corrupted);
  EXPECT_FALSE(f.crcOk);
  EXPECT_EQ(b.bus.status() & 0x0A, 0x08u) << "CRC_ERROR, no RX_DONE";
  EXPECT_FALSE(b.bus.host.irq) << "only RX_DONE and TX_DONE drive the pin";
  EXPECT_EQ(b.chip.stats().crcErrors, 1u);
  const Bytes got = b.bus.readFifo(12);
  int flipped = 0;
  for (std::size_t i = 0; i < got.size(); ++i) flipped += __builtin_popcount(got[i] ^ kHello[i]);
  EXPECT_LE(flipped, 1) << "one bit on air, possibly in the CRC";
}

TEST(AirLink, OverlappingFramesOnOneCarrierCollide) {
  for (bool collisions : {true, false}) {
    AirChannel air;
    air.setCollisions(collisions);
    Board a(air, 0), b(air, 1), c(air, 2);
    runAll({&a, &b, &c}, latest({&a, &b, &c}) + kMilli);
    testing::listen(b.bus);
    testing::transmit(a.bus, kHello);
    runAll({&a, &b, &c}, latest({&a, &b, &c}) + 5 * kMilli);
    testing::transmit(c.bus, kHello);
    runAll({&a, &b, &c}, latest({&a, &b, &c}) + 60 * kMilli);

    ASSERT_EQ(air.frames().size(), 2u);
    EXPECT_EQ(air.frames()[0]->collided, collisions);
    EXPECT_EQ(air.frames()[1]->collided, collisions);
    // B locked onto A's frame; C's, arriving in the middle, is not found.
    EXPECT_EQ(b.chip.stats().rxFrames, 1u);
    EXPECT_EQ(b.bus.status() & 0x0A, collisions ? 0x08u : 0x02u) << collisions;
    b.bus.readFifo(12);
  }
}

TEST(AirLink, ContinuousCarrierOccupiesItsChannelUntilTheNextStateCommand) {
  AirChannel air;
  Board a(air, 0), b(air, 1), c(air, 2);
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + kMilli);
  testing::listen(b.bus);
  a.bus.goReady();
  testing::antennaTo(a.bus, true);
  a.bus.setXdata(0x003, {0x20});
  a.bus.setField(0x044D, 0x40, 0x40);
  a.bus.setField(0x051E, 0x40, 0x40);
  ASSERT_EQ(a.chip.state(), Pan312xModel::State::Carrier);
  testing::transmit(c.bus, kHello);
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + 40 * kMilli);
  a.bus.goReady();

  ASSERT_EQ(air.frames().size(), 2u);
  const AirFrame& carrier = *air.frames()[0];
  EXPECT_TRUE(carrier.carrierOnly);
  EXPECT_NEAR(carrier.signal.carrierHz, 433.92e6, 1.0);
  EXPECT_EQ(carrier.signal.powerDbm, 20);
  EXPECT_NE(carrier.end, kNever) << "ended by GO_READY";
  EXPECT_GE(carrier.end, air.frames()[1]->end);
  EXPECT_TRUE(air.frames()[1]->collided);
  EXPECT_EQ(b.bus.status() & 0x0A, 0x08u) << "the packet under the carrier fails its CRC";
  b.bus.readFifo(12);
}

TEST(AirLink, CarrierFollowsItsAntennaAndPowerSettings) {
  AirChannel air;
  Board a(air, 0);
  a.bus.goReady();
  testing::antennaTo(a.bus, false);  // as the driver leaves it: receive side
  a.bus.setXdata(0x003, {0x20});
  a.bus.setField(0x044D, 0x40, 0x40);
  a.bus.setField(0x051E, 0x40, 0x40);
  ASSERT_EQ(a.chip.state(), Pan312xModel::State::Carrier);
  ASSERT_EQ(air.frames().size(), 1u);
  EXPECT_EQ(air.frames()[0]->signal.powerDbm, 20 - kAntennaWrongSideDb);
  // The switch set right after the start belongs to the carrier's set-up.
  testing::antennaTo(a.bus, true);
  ASSERT_EQ(air.frames().size(), 1u);
  EXPECT_EQ(air.frames()[0]->signal.powerDbm, 20);
  // Later, a new level is a new carrier: 0 dBm of the same table.
  a.bus.wait(5 * kMilli);
  a.bus.setField(0x072C, 0xF8, 0x7859 >> 11 << 3);
  a.bus.setField(0x0448, 0x3F, (0x7859 >> 5) & 0x3F);
  a.bus.setField(0x0751, 0xF0, ((0x7859 >> 1) & 0x0F) << 4);
  a.bus.setField(0x0740, 0x80, 0x80);
  ASSERT_EQ(air.frames().size(), 2u);
  EXPECT_NE(air.frames()[0]->end, kNever);
  EXPECT_EQ(air.frames()[1]->signal.powerDbm, 0);
  EXPECT_EQ(air.frames()[1]->end, kNever);
  a.bus.goReady();
  EXPECT_NE(air.frames()[1]->end, kNever);
}

TEST(AirLink, PathLossIsPerPairAndFramesFarBelowTheNoiseAreLost) {
  AirChannel air;
  air.setPathLoss(0, 1, 95);
  air.setPathLoss(0, 2, 140);
  Board a(air, 0), b(air, 1), c(air, 2);
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + kMilli);
  testing::listen(b.bus);
  testing::listen(c.bus);
  testing::transmit(a.bus, kHello);
  runAll({&a, &b, &c}, latest({&a, &b, &c}) + 40 * kMilli);
  EXPECT_NEAR(b.bus.driverRssi(), 20 - 95, 1);
  b.bus.readFifo(12);
  EXPECT_FALSE(c.bus.host.irq) << "-120 dBm is below sensitivity";
  EXPECT_EQ(c.chip.stats().rxFrames, 0u) << "not even the sync word came through";
  const auto& deliveries = air.frames().front()->deliveries;
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[0].fate, Fate::Received);
  EXPECT_EQ(deliveries[1].fate, Fate::SyncMissed);
}

TEST(AirLink, FrameLearntOfLateIsStillJudgedAtItsSyncTime) {
  // At 500 kbit/s preamble and sync last 192 us, less than a round: a
  // receiver earlier in the board order is already past the sync time when
  // the frame is registered. With the decision delay it reports the frame
  // one round after its end.
  AirChannel air;
  air.setDecisionDelay(kMilli);
  Board b(air, 1), a(air, 0);  // receiver runs first in each round
  for (Board* x : {&a, &b}) {
    x->bus.setProperty(0x0500, {0x81});  // rate B code 8
    x->bus.setField(0x044A, 0xF0, 0x20);
    x->bus.setPropertyLe(0x0454, 128, 2);  // 250 kHz deviation, h = 1
  }
  runAll({&b, &a}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  runAll({&b, &a}, latest({&a, &b}) + kMilli);
  b.bus.runTo(b.bus.now() + 900 * kMicro);  // b finishes its round first
  testing::transmit(a.bus, kHello);
  const Nanos end = a.chip.lastTransmitted()->end;
  Nanos reported = kNever;
  for (Nanos t = a.bus.now(); t < end + 5 * kMilli; t += kMilli / 4) {
    runAll({&b, &a}, t);
    if (b.bus.host.irq && reported == kNever) reported = b.bus.now();
  }
  EXPECT_GE(b.chip.stats().lateFrames, 1u);
  ASSERT_NE(reported, kNever);
  EXPECT_GE(reported, end + kMilli);
  EXPECT_EQ(b.bus.readFifo(12), kHello);
}

// The air settles a frame a round after its end, but the chip takes it in at
// its end: bus traffic that comes in between (a transmission started at once)
// finds it in the status and the FIFO, and it does not turn up a second time,
// nor in whatever state that traffic put the chip into.
TEST(AirLink, TrafficRightAfterAFrameFindsItTakenIn) {
  AirChannel air;
  air.setDecisionDelay(kMilli);
  Board a(air, 0), b(air, 1);
  runAll({&a, &b}, latest({&a, &b}) + kMilli);
  testing::listen(b.bus);
  testing::transmit(a.bus, kHello);
  const Nanos end = a.chip.lastTransmitted()->end;
  runAll({&a, &b}, end);  // the round ends with the frame
  b.bus.runTo(end + 100 * kMicro);
  EXPECT_EQ(b.bus.status() & 0x0B, 0x02u) << "received, nothing else";
  EXPECT_TRUE(b.bus.host.irq);
  EXPECT_EQ(b.bus.readFifo(12), kHello);
  b.bus.clearStatus(0xFFFFFFFF);
  runAll({&a, &b}, end + 5 * kMilli);
  EXPECT_EQ(b.bus.status() & 0x0B, 0x00u);
  EXPECT_FALSE(b.bus.host.irq);
  EXPECT_EQ(b.chip.stats().rxFrames, 1u);
  ASSERT_EQ(air.frames().front()->deliveries.size(), 1u);
  EXPECT_EQ(air.frames().front()->deliveries[0].fate, Fate::Received);
}

// The correlator finds a sync word only when the receiver heard all of it
// and two bytes of preamble before it, listening and free: a frame still
// being received hides them, and after a packet the chip listens again only
// if its exit state says so. A frame over before that window spoils nothing.
TEST(AirLink, ASyncWordCountsOnlyIfHeardWholeAfterSomePreambleWhileFree) {
  constexpr Nanos kByte = 800 * kMicro;  // 10 kbit/s
  constexpr Nanos kNone = -1;
  struct Case {
    const char* name;
    Nanos listenAt;  // after X's start (kNone: listening from the outset)
    Nanos aEndsAt;   // after X's start, A 15 dB stronger (kNone: no A)
    std::uint8_t exitAfterGood;
    Fate fate;
  };
  const Case cases[] = {
      {"listening all along", kNone, kNone, 2, Fate::Received},
      {"receive entered with 2.5 preamble bytes left", 5 * kByte + kByte / 2, kNone, 2,
       Fate::Received},
      {"receive entered with 1.5 preamble bytes left", 6 * kByte + kByte / 2, kNone, 2,
       Fate::NotListening},
      {"receive entered in the sync word", 9 * kByte, kNone, 2, Fate::NotListening},
      {"A ends 1 byte before the preamble needed", kNone, 5 * kByte, 2, Fate::Received},
      {"the same, the chip exits to ready after A", kNone, 5 * kByte, 0, Fate::NotListening},
      {"A ends in the preamble needed", kNone, 7 * kByte, 2, Fate::Busy},
      {"A ends in the sync word", kNone, 10 * kByte, 2, Fate::Busy},
  };
  for (const auto& c : cases) {
    AirChannel air;
    Board b(air, 1);
    b.bus.setProperty(0x032F, {c.exitAfterGood});
    AirChannel::Injection in = injectionAsHeardBy(b.chip);
    in.toBoard = 1;
    const Nanos xStart = b.bus.now() + 40 * kMilli;
    if (c.listenAt == kNone) testing::listen(b.bus);
    if (c.aEndsAt != kNone) {
      in.payload = Bytes(12, 'A');
      in.rssiDbm = -50;
      in.start = xStart + c.aEndsAt - airTime(in.format, 15, in.signal.bitRate);
      air.inject(in);
    }
    in.payload = kHello;
    in.rssiDbm = -65;
    in.start = xStart;
    const auto x = air.inject(in);
    if (c.listenAt != kNone) {
      b.bus.runTo(xStart + c.listenAt);
      testing::listen(b.bus);
    }
    b.bus.runTo(x->end + 5 * kMilli);
    ASSERT_EQ(x->deliveries.size(), 1u) << c.name;
    EXPECT_EQ(x->deliveries[0].fate, c.fate) << c.name;
    if (c.fate == Fate::Received) {
      // The FIFO holds whatever came before X too.
      const Bytes all = b.bus.readFifo(b.chip.rxFifoLevel());
      EXPECT_EQ(Bytes(all.end() - 12, all.end()), kHello) << c.name;
    } else if (b.chip.rxFifoLevel()) {
      b.bus.readFifo(b.chip.rxFifoLevel());
    }
  }
}

// Exit state receive: a second packet taken in before the first is read
// leaves the first one's bytes in the FIFO, but the length, the signal
// strength and the status now speak of the second.
TEST(AirLink, ASecondPacketBeforeTheReadOwnsLengthAndStatusNotTheFifo) {
  AirChannel air;
  Board b(air, 1);
  testing::listen(b.bus);
  AirChannel::Injection in = injectionAsHeardBy(b.chip);
  in.toBoard = 1;
  in.start = b.bus.now() + kMilli;
  in.payload = kHello;
  in.rssiDbm = -50;
  const auto first = air.inject(in);
  in.start = first->end + kMilli;
  in.payload = {'x', 'y', 'z'};
  in.rssiDbm = -70;
  in.badCrc = true;
  const auto second = air.inject(in);
  b.bus.runTo(second->end + 5 * kMilli);
  EXPECT_EQ(b.bus.status() & 0x0A, 0x0Au) << "RX_DONE kept, CRC_ERROR added";
  EXPECT_EQ(b.bus.getProperty(0x0207, 2), 3u);
  EXPECT_NEAR(b.bus.driverRssi(), -70, 1);
  EXPECT_EQ(b.chip.rxFifoLevel(), 15u);
  EXPECT_EQ(b.bus.readFifo(12), kHello);
  b.bus.readFifo(3);
}

TEST(AirLink, InjectedFramesReachListenersWithTheirRssi) {
  AirChannel air;
  Board b(air, 1);
  testing::listen(b.bus);
  AirChannel::Injection in = injectionAsHeardBy(b.chip);
  in.start = b.bus.now();
  in.payload = kHello;
  in.rssiDbm = -75;
  air.inject(in);
  b.bus.runTo(b.bus.now() + 40 * kMilli);
  ASSERT_TRUE(b.bus.host.irq);
  EXPECT_NEAR(b.bus.driverRssi(), -75, 1);
  EXPECT_EQ(b.bus.readFifo(12), kHello);
  b.bus.clearStatus(0xFFFFFFFF);

  in.start = b.bus.now();
  in.badCrc = true;
  air.inject(in);
  b.bus.runTo(b.bus.now() + 40 * kMilli);
  EXPECT_EQ(b.bus.status() & 0x0A, 0x08u);
  b.bus.readFifo(12);
  EXPECT_TRUE(air.frames().back()->injected);
}

TEST(AirChannelDraws, LossIsSeededAndRepeatable) {
  const auto pattern = [](std::uint64_t seed) {
    AirChannel air(seed);
    air.addRadio(0);
    air.addRadio(1);
    air.setLossRate(0.5);
    std::string lost;
    for (int i = 0; i < 32; ++i) {
      AirChannel::Transmission tx;
      tx.start = i * 100 * kMilli;
      tx.signal = {433.92e6, 10000, Modulation::Fsk2, 5000, 0};
      tx.payload = {1, 2, 3};
      lost += air.transmit(tx)->lost ? 'x' : '.';
    }
    return lost;
  };
  const std::string first = pattern(7);
  EXPECT_EQ(pattern(7), first);
  EXPECT_NE(pattern(8), first);
  const auto n = std::count(first.begin(), first.end(), 'x');
  EXPECT_GT(n, 4);
  EXPECT_LT(n, 28);
}

TEST(AirChannelCrc, KnownCheckValuesAndBodyLayout) {
  const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  struct Case {
    CrcSpec params;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {{true, 16, 0x8005, 0xFFFF, false, false, false}, 0xAEE7},            // CRC-16/CMS
      {{true, 16, 0x8005, 0xFFFF, true, false, false}, 0x4B37},             // CRC-16/MODBUS
      {{true, 16, 0x8005, 0xFFFF, false, false, true}, 0xAEE7 ^ 0xFFFF},    // inverted
      {{true, 8, 0x07, 0x00, false, false, false}, 0xF4},                   // CRC-8
      {{true, 32, 0x04C11DB7, 0xFFFFFFFF, true, false, true}, 0xCBF43926},  // CRC-32
  };
  for (const auto& c : cases) EXPECT_EQ(crcCompute(c.params, check), c.crc) << std::hex << c.crc;

  FrameFormat f;
  f.crc = cases[0].params;
  const Bytes body = buildBody(f, check);
  ASSERT_EQ(body.size(), 1 + 9 + 2u);
  EXPECT_EQ(body[0], 9);
  const std::uint32_t crc = crcCompute(f.crc, std::span(body).first(10));
  EXPECT_EQ(body[10], crc >> 8);
  EXPECT_EQ(body[11], crc & 0xFF);
  const ParsedBody p = parseBody(f, body, 0);
  EXPECT_EQ(p.payload, check);
  EXPECT_TRUE(p.crcOk);
  FrameFormat other = f;
  other.crc.seed = 0;
  EXPECT_FALSE(parseBody(other, body, 0).crcOk);
}

TEST(AirPattern, Prbs9RepeatsEvery511BitsWith256Ones) {
  int ones = 0;
  for (std::uint64_t k = 0; k < 511; ++k) {
    ones += patternBit(Pattern::Prbs9, k);
    EXPECT_EQ(patternBit(Pattern::Prbs9, k), patternBit(Pattern::Prbs9, k + 511)) << k;
  }
  EXPECT_EQ(ones, 256);
  for (std::uint64_t k = 0; k < 4; ++k) EXPECT_EQ(patternBit(Pattern::Alternating, k), k % 2 == 1);
}

// Radios skip looking their inbox up while the count reads what it read when
// they last emptied it: it must move with every delivery, and a restore must
// not bring back a count a radio saw with a different inbox.
TEST(AirInbox, ItsCountMovesWithEveryDeliveryAndARestoreNeverTakesItBack) {
  AirChannel air;
  air.addRadio(0);
  air.addRadio(1);
  RadioSignal s;
  s.carrierHz = 436e6;
  s.bitRate = 10000;
  s.powerDbm = -70;
  FrameCopies saving;
  const auto saved = air.saveCopy(saving);
  const std::uint64_t empty = air.posted();

  air.beginPattern(1 * kMilli, s, Pattern::Alternating);
  EXPECT_EQ(air.posted(), empty + 2);  // one delivery per radio
  ASSERT_EQ(air.takeDeliveries(0).size(), 1u);
  const std::uint64_t seen = air.posted();

  // Back to before the delivery: radio 1's inbox is empty again, radio 0
  // saw `seen` with an empty inbox too, yet both must look again.
  FrameCopies restoring;
  air.restoreFrom(*saved, restoring);
  EXPECT_GT(air.posted(), seen);
  EXPECT_TRUE(air.takeDeliveries(1).empty());
  // Deliveries after the restore count on from there.
  const std::uint64_t afterRestore = air.posted();
  air.beginPattern(2 * kMilli, s, Pattern::Alternating);
  EXPECT_EQ(air.posted(), afterRestore + 2);
  EXPECT_EQ(air.earliestPending(1), 2 * kMilli);
}

TEST(AirPattern, ASourceIsHeardAtItsLevelUntilStoppedAndReplacedByTheNext) {
  AirChannel air;
  air.addRadio(0);
  air.setDefaultPathLoss(80);  // the level given is what the radios get
  RadioSignal s;
  s.carrierHz = 436e6;
  s.bitRate = 10000;
  s.powerDbm = -70;
  const auto first = air.beginPattern(1 * kMilli, s, Pattern::Alternating);
  ASSERT_EQ(air.takeDeliveries(0).size(), 1u);  // wakes the radio at its start
  EXPECT_TRUE(air.patternsAt(0, 0).empty());
  ASSERT_EQ(air.patternsAt(0, 2 * kMilli).size(), 1u);
  EXPECT_EQ(air.patternsAt(0, 2 * kMilli)[0].rssiDbm, -70);
  air.beginPattern(5 * kMilli, s, Pattern::Prbs9);
  EXPECT_EQ(first->end, 5 * kMilli);
  air.endPattern(9 * kMilli);
  EXPECT_EQ(air.pattern(), nullptr);
  EXPECT_EQ(air.patternsAt(0, 6 * kMilli).size(), 1u);
  EXPECT_TRUE(air.patternsAt(0, 9 * kMilli).empty());
  EXPECT_NE(AirChannel::describe(*first).find("pattern 0101 for 4.000ms"), std::string::npos);
}

}  // namespace
}  // namespace rfkit::sim
