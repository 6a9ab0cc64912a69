// The 201 us TIM1 tick, and the LED flashes and buzzer tones it times, read
// from the pin timelines of the simulated board.
#include <gtest/gtest.h>

#include <vector>

#include "led_beep.h"
#include "sim/mcu/sim_mcu.h"
#include "tim1_base.h"

namespace {

using rfkit::sim::kMicro;
using rfkit::sim::kMilli;
using rfkit::sim::kSecond;
using rfkit::sim::Mcu;
using rfkit::sim::Nanos;
using rfkit::sim::PinEdge;

// Runs LED_Init and beep_init on a simulated board and records the pins of both LEDs and the
// buzzer. TIM1 is then started with a tick callback, and timings are read as edge timestamps from
// those pin timelines. recordTick stores the time of each tick in a global list through the global
// Mcu pointer that SetUp sets. Other tests start the tick with beep_onDriver and check flash
// lengths, flash trains and buzzer edge spacing in whole 201 us ticks, within kSlack.
constexpr Nanos kTick = 201 * kMicro;
constexpr Nanos kSlack = 3 * kMicro;  // handler entry and the calls before the pin write

// Globals, because the tick callback is a plain function with no context. SetUp must set theMcu
// before any tick arrives.
std::vector<Nanos> tickTimes;
Mcu* theMcu = nullptr;

void recordTick() {
  tickTimes.push_back(theMcu->now());
}

class Indicators : public ::testing::Test {
 protected:
  void SetUp() override {
    theMcu = &mcu_;
    mcu_.install();
    mcu_.recordPin(rfkit::sim::PA, 3);   // LED 1
    mcu_.recordPin(rfkit::sim::PC, 3);   // LED 2
    mcu_.recordPin(rfkit::sim::PA, 12);  // buzzer
    LED_Init();
    beep_init();
  }
  // An argument of 200 gives the 201 us tick checked by TickComesEvery201Microseconds.
  void startTick() { myTim1_init(200, beep_onDriver); }

  // Edges of a pin strictly after t0.
  std::vector<PinEdge> edgesAfter(rfkit::sim::Port port, int pin, Nanos t0) const {
    std::vector<PinEdge> out;
    for (const PinEdge& e : mcu_.pinTimeline(port, pin)) {
      if (e.t > t0) out.push_back(e);
    }
    return out;
  }

  Mcu mcu_;
};

TEST_F(Indicators, TickComesEvery201Microseconds) {
  myTim1_init(200, recordTick);
  tickTimes.clear();
  mcu_.advance(kSecond);
  // 1 s at 201 us per tick gives 4975 whole ticks by integer division, each exactly one period
  // after the one before.
  ASSERT_EQ(tickTimes.size(), kSecond / kTick);
  for (std::size_t i = 1; i < tickTimes.size(); ++i) {
    ASSERT_EQ(tickTimes[i] - tickTimes[i - 1], kTick) << i;
  }
}

TEST_F(Indicators, LedsAreOffAfterInit) {
  // The LEDs are off while their pins are high; the buzzer is off while its pin is low.
  EXPECT_TRUE(mcu_.outputLevel(rfkit::sim::PA, 3));
  EXPECT_TRUE(mcu_.outputLevel(rfkit::sim::PC, 3));
  EXPECT_FALSE(mcu_.outputLevel(rfkit::sim::PA, 12));
}

TEST_F(Indicators, FlashLastsTwentyFiveTicksAndIsNotLengthened) {
  startTick();
  mcu_.advance(kMilli);
  const Nanos t1 = mcu_.now();
  LED1_ON_ONE();
  EXPECT_FALSE(mcu_.outputLevel(rfkit::sim::PA, 3)) << "lit at once";
  const Nanos t2 = mcu_.now();
  LED2_ON_ONE();
  mcu_.advance(2 * kMilli);
  LED2_ON_ONE();  // 2 ms into the flash: must not extend it
  mcu_.advance(20 * kMilli);
  for (auto [port, t0] : {std::pair{rfkit::sim::PA, t1}, std::pair{rfkit::sim::PC, t2}}) {
    // Passing t0 - 1 keeps an edge that falls exactly on t0, because edgesAfter keeps only edges
    // strictly later than its time.
    const auto e = edgesAfter(port, 3, t0 - 1);
    ASSERT_EQ(e.size(), 2u) << "port " << int(port);
    EXPECT_FALSE(e[0].level);
    EXPECT_TRUE(e[1].level);
    const Nanos lit = e[1].t - e[0].t;
    // A flash that starts between ticks loses part of its first tick, so it lasts more than 24 and
    // at most 25 ticks, plus slack.
    EXPECT_GT(lit, 24 * kTick) << "port " << int(port);
    EXPECT_LE(lit, 25 * kTick + kSlack) << "port " << int(port);
  }
}

TEST_F(Indicators, FlashTrainOfThree) {
  startTick();
  mcu_.advance(kMilli);
  const Nanos t0 = mcu_.now();
  // Sets up three flashes of 25 ticks on and 50 ticks off, with the on count preloaded, then
  // lights the LED directly.
  ledParams.list[0].flashCount = 3;
  ledParams.list[0].countSet = 25;
  ledParams.list[0].intervalSet = 50;
  ledParams.list[0].count = 25;
  ledParams.list[0].ledOn();
  mcu_.advance(60 * kMilli);
  const auto e = edgesAfter(rfkit::sim::PA, 3, t0 - 1);
  // Three flashes give six edges, alternating low (lit) and high (off), starting low.
  ASSERT_EQ(e.size(), 6u);
  const Nanos want[] = {25 * kTick, 50 * kTick, 25 * kTick, 50 * kTick, 25 * kTick};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(e[i].level, i % 2 == 1) << i;
  EXPECT_GT(e[1].t - e[0].t, 24 * kTick);
  EXPECT_LE(e[1].t - e[0].t, want[0] + kSlack);
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_NEAR(double(e[i].t - e[i - 1].t), double(want[i - 1]), double(kSlack)) << i;
  }
}

TEST_F(Indicators, BuzzerTones) {
  struct Case {
    uint8_t freq;
    bool longBeep;
    std::size_t edges;
    Nanos spacing;
  };
  startTick();
  // With edges times spacing, a short beep lasts about 60 × 201 us ≈ 12 ms, and a long one about
  // 40 ms (40 edges at 5 ticks, 100 edges at 2 ticks).
  for (const Case& c : {Case{0, false, 60, kTick}, Case{5, true, 40, 5 * kTick},
                        Case{1, false, 60, kTick}, Case{2, true, 100, 2 * kTick}}) {
    // The 50 ms gap lets the previous tone end, so only the new tone's edges fall after t0.
    mcu_.advance(50 * kMilli);
    const Nanos t0 = mcu_.now();
    beep_setFreq(c.freq);
    if (c.longBeep) {
      beep_longBeep();
    } else {
      beep_shortBeep();
    }
    mcu_.advance(100 * kMilli);
    const auto e = edgesAfter(rfkit::sim::PA, 12, t0);
    ASSERT_EQ(e.size(), c.edges) << "freq " << int(c.freq);
    // An even number of edges leaves the pin low, so the buzzer is silent at the end.
    EXPECT_FALSE(e.back().level) << "silent and low afterwards";
    EXPECT_FALSE(mcu_.outputLevel(rfkit::sim::PA, 12));
    for (std::size_t i = 1; i < e.size(); ++i) {
      ASSERT_NEAR(double(e[i].t - e[i - 1].t), double(c.spacing), double(kSlack))
          << "freq " << int(c.freq) << " edge " << i;
    }
  }
}

}  // namespace
