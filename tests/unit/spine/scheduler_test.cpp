// Event scheduler: timers, collapse of repeated expiries, snapshot rules, and
// event numbers outside the slot table. eventDriver is called directly, one
// call per millisecond.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "event_scheduler.h"
#include "sim/mcu/sim_mcu.h"

namespace {

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override { mcu_.install(); }

  // Run n milliseconds; return the ms (1-based from now) at which `ev` became
  // pending, taking the mask after each one as a busy main loop would.
  std::vector<uint32_t> firings(uint32_t ev, uint32_t n) {
    std::vector<uint32_t> at;
    for (uint32_t ms = 1; ms <= n; ++ms) {
      eventDriver();
      if (event_pend() & (1u << ev)) at.push_back(ms);
    }
    return at;
  }
  static void ticks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) eventDriver();
  }

  rfkit::sim::Mcu mcu_;
};

TEST_F(Scheduler, ZeroPeriodIsPendingAtOnceAndLeavesTheSlotStopped) {
  for (bool reload : {false, true}) {
    setEvent(4, reload, 0);
    EXPECT_NE(event_pend() & (1u << 4), 0u) << "reload " << reload;
    EXPECT_TRUE(firings(4, 100).empty()) << "reload " << reload;
  }
}

TEST_F(Scheduler, PeriodicFiresEveryPeriodAndOneShotOnce) {
  setEvent(1, true, 500);
  EXPECT_EQ(firings(1, 1600), (std::vector<uint32_t>{500, 1000, 1500}));
  setEvent(2, false, 30);
  EXPECT_EQ(firings(2, 200), (std::vector<uint32_t>{30}));
}

TEST_F(Scheduler, StoppedSlotsArmAgainAndRunBesideOthers) {
  // Every way a slot stops (one-shot expiry, clear, post, zero period) must
  // leave it able to run again, and the other slots untouched.
  setEvent(0, true, 7);
  setEvent(31, true, 3);
  for (int way = 0; way < 4; ++way) {
    setEvent(16, false, 5);
    if (way == 0) ticks(5);  // fires and stops
    if (way == 1) event_clear(16);
    if (way == 2) event_post(16);
    if (way == 3) setEvent(16, true, 0);
    event_pend();
    setEvent(16, false, 4);
    EXPECT_EQ(firings(16, 10), (std::vector<uint32_t>{4})) << "way " << way;
  }
  // Meanwhile (45 ms) the periodic slot beside it kept its phase.
  EXPECT_EQ(firings(31, 9), (std::vector<uint32_t>{3, 6, 9}));
}

TEST_F(Scheduler, StalledLoopSeesRepeatedExpiriesOnce) {
  setEvent(1, true, 500);
  ticks(1200);  // two expiries while nobody takes the mask
  EXPECT_EQ(event_pend(), 1u << 1);
  EXPECT_EQ(event_pend(), 0u);
  // The timer kept its phase: next expiry at 1500 ms.
  EXPECT_EQ(firings(1, 400), (std::vector<uint32_t>{300}));
}

TEST_F(Scheduler, RearmingARunningOneShotPostponesIt) {
  setEvent(9, false, 200);
  EXPECT_TRUE(firings(9, 150).empty());
  setEvent(9, false, 200);
  EXPECT_EQ(firings(9, 400), (std::vector<uint32_t>{200}));  // t = 350
}

TEST_F(Scheduler, ClearAfterExpiryStillDeliversButStopsTheTimer) {
  setEvent(3, true, 10);
  ticks(10);
  event_clear(3);
  EXPECT_EQ(event_pend(), 1u << 3);
  EXPECT_TRUE(firings(3, 100).empty());
}

TEST_F(Scheduler, PostOnAPeriodicSlotDeliversOnceAndStopsIt) {
  setEvent(11, true, 20);
  ticks(5);
  event_post(11);
  EXPECT_EQ(event_pend(), 1u << 11);
  EXPECT_TRUE(firings(11, 100).empty());
}

TEST_F(Scheduler, SnapshotHoldsForThePass) {
  event_post(10);
  ASSERT_EQ(event_pend(), 1u << 10);
  event_post(12);  // posted during the pass
  EXPECT_NE(getEvent(10), 0u);
  EXPECT_EQ(getEvent(12), 0u);
  event_post(10);  // pending again while the pass still runs
  EXPECT_NE(getEvent(10), 0u);
  EXPECT_EQ(event_pend(), (1u << 10) | (1u << 12));
  EXPECT_EQ(event_pend(), 0u);
  EXPECT_EQ(getEvent(10), 0u);
}

TEST_F(Scheduler, EventNumbersOutsideTheTableAreIgnored) {
  setEvent(31, true, 7);  // highest real slot keeps working
  for (uint32_t n : {32u, 33u, 63u, 64u, 1000u, 0xFFFFFFFFu}) {
    setEvent(n, false, 0);
    setEvent(n, true, 5);
    event_post(n);
    event_clear(n);
    EXPECT_EQ(timerEventMask, 0u) << n;
  }
  for (uint32_t i = 0; i < 31; ++i) EXPECT_EQ(eventParams[i].countSet, 0u) << i;
  EXPECT_EQ(eventParams[31].countSet, 7u);
  for (uint32_t i = 0; i < EVENT_INDEX_MAX; ++i) event_post(i);
  ASSERT_EQ(event_pend(), 0xFFFFFFFFu);
  EXPECT_EQ(getEvent(32), 0u);
  EXPECT_EQ(getEvent(0xFFFFFFFFu), 0u);
  EXPECT_NE(getEvent(31), 0u);
}

}  // namespace
