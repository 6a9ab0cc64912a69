// The receive-sensitivity chain end to end: a signal generator on the air,
// the chip in direct receive putting the demodulated bits on module IO0
// (PB10), TIM2 channel 3 capturing them in the capture image, and the
// continuous page showing the rate and frequency. And the UART3 image's
// second serial bridge.
#include <cmath>
#include <cstdio>

#include "bench_fixture.h"
#include "mcu.h"
#include "sim/world/firmware_image.h"

namespace rfkit::sim {
namespace {

constexpr double kCarrierHz = 436e6;  // the default channel

class Sensitivity : public Bench {
 protected:
  Board& captureBoard() {
    return world.addBoard("A", nullptr, FirmwareImage::variantPath("capture"));
  }

  // First screen: OK; mode page: down, down, OK; continuous page: down to
  // RX, OK.
  void startContinuousRx(Board& b) {
    openPage(b, kContinuousPage);
    toggleItem(b, 1);
    world.run(100 * kMilli);
    ASSERT_EQ(b.radio().state(), Pan312xModel::State::DirectRx);
  }

  void signal(double rateBps, Pattern pattern = Pattern::Alternating, double levelDbm = -50) {
    RadioSignal s;
    s.carrierHz = kCarrierHz;
    s.bitRate = static_cast<std::uint32_t>(rateBps);
    s.deviationHz = 5000;  // the board's receive deviation
    s.powerDbm = levelDbm;
    world.air().beginPattern(world.now(), s, pattern);
  }

  // The statistics step runs every 500 ms: two steps, so the page shows
  // a full window of the signal now on the air.
  void settle() { world.run(1100 * kMilli); }
};

TEST_F(Sensitivity, AlternatingBitsAtTenKilobitShowFullRateAndFiveKilohertz) {
  Board& a = captureBoard();
  world.run(kBoot);
  startContinuousRx(a);
  signal(10000);
  settle();
  EXPECT_TRUE(screenShows(a, "rate=100.00%")) << screen(a);
  EXPECT_TRUE(screenShows(a, "freq=  5000")) << screen(a);
  // One capture interrupt per falling edge: 5000 a second, each a few
  // microseconds of modelled CPU time.
  const auto before = a.mcu().interruptsTaken(TIM2_IRQn);
  const Nanos busyBefore = a.mcu().interruptTime(TIM2_IRQn);
  world.run(1 * kSecond);
  EXPECT_NEAR(static_cast<double>(a.mcu().interruptsTaken(TIM2_IRQn) - before), 5000, 2);
  const double share = static_cast<double>(a.mcu().interruptTime(TIM2_IRQn) - busyBefore) / 1e9;
  std::printf("capture at 5 kHz: %.1f%% of the CPU in TIM2 handlers\n", share * 100);
  EXPECT_LT(share, 0.10);
}

TEST_F(Sensitivity, AFasterSignalIsOutOfToleranceAndTheRateKeepsItsValueWithoutSignal) {
  Board& a = captureBoard();
  world.run(kBoot);
  startContinuousRx(a);
  // A period of exactly 160 us (11 520 counts): the figure does not depend
  // on where the timer started against the edges.
  signal(12500);
  settle();
  EXPECT_TRUE(screenShows(a, "rate=  0.00%")) << screen(a);
  EXPECT_TRUE(screenShows(a, "freq=  6250")) << screen(a);
  signal(10000);
  settle();
  EXPECT_TRUE(screenShows(a, "rate=100.00%")) << screen(a);
  world.air().endPattern(world.now());
  settle();
  // No edges: no periods counted, the last figures stay.
  EXPECT_TRUE(screenShows(a, "rate=100.00%")) << screen(a);
  EXPECT_TRUE(screenShows(a, "freq=  5000")) << screen(a);
}

TEST_F(Sensitivity, SignalBelowTheNoiseBreaksThePeriods) {
  Board& a = captureBoard();
  world.run(kBoot);
  startContinuousRx(a);
  signal(10000, Pattern::Alternating, -125);
  settle();
  // Bit errors merge and split periods: most are out of tolerance.
  const std::string s = screen(a);
  float rate = -1;
  const auto at = s.find("rate=");
  ASSERT_NE(at, std::string::npos) << s;
  ASSERT_EQ(std::sscanf(s.c_str() + at, "rate=%f", &rate), 1) << s;
  EXPECT_LT(rate, 90.0f) << s;
}

TEST_F(Sensitivity, DefaultImageLeavesPb10Alone) {
  Board& a = add("A");
  world.run(kBoot);
  startContinuousRx(a);
  signal(10000);
  settle();
  EXPECT_EQ(a.mcu().interruptsTaken(TIM2_IRQn), 0u);
  EXPECT_TRUE(screenShows(a, "rate=  1.00%")) << screen(a);
}

// Measured frequency against the input, 1 to 20 kHz (the README's table).
TEST_F(Sensitivity, MeasuredFrequencyFollowsTheInputAcrossTheBand) {
  Board& a = captureBoard();
  world.run(kBoot);
  startContinuousRx(a);
  for (const int khz : {2, 5, 8, 10, 15, 20}) {
    signal(2000.0 * khz);
    settle();
    char want[16];
    std::snprintf(want, sizeof want, "freq=%6d", khz * 1000);
    EXPECT_TRUE(screenShows(a, want)) << khz << " kHz\n" << screen(a);
  }
  // At 1 kHz a period (72000 counts) is longer than the 16-bit counter's
  // turn; the capture arithmetic sees what is left over.
  signal(2000);
  settle();
  EXPECT_TRUE(screenShows(a, "freq= 11138")) << screen(a);
}

class Uart3Bridge : public Bench {};

TEST_F(Uart3Bridge, AFrameIntoUart3GoesOnTheAir) {
  Board& a = world.addBoard("A", nullptr, FirmwareImage::variantPath("uart3"));
  Board& b = add("B");
  world.run(kBoot);
  a.sendSerial3({'v', 'i', 'a', ' ', '3'});
  world.run(500 * kMilli);
  // The frame goes out first; the two boards then answer each other.
  const auto sent = framesFrom(a);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(text(*sent[0]), "via 3");
  EXPECT_NE(b.serialText().find("via 3"), std::string::npos) << b.serialText();
}

}  // namespace
}  // namespace rfkit::sim
