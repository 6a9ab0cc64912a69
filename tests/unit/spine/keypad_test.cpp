// Key event machine (press, long, repeat, release) fed one code per 10 ms
// step, and the scanner on the simulated key pins.
#include "keypad.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/mcu/sim_mcu.h"

namespace {

enum class Ev { None, Press, Long, Repeat, Release };
enum class Arm { None, Long, Cyclic, Release, ClearLong };

struct Step {
  uint8_t key;          // code fed to this step
  Ev expect;            // event seen after the step (None: haveKey clear)
  uint8_t value;        // KeysExt.value after the step
  Arm arm = Arm::None;  // what the client arms after handling the step
  uint32_t armMs = 0;
};

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

std::string str(Ev e) {
  switch (e) {
    case Ev::None:
      return "none";
    case Ev::Press:
      return "press";
    case Ev::Long:
      return "long";
    case Ev::Repeat:
      return "repeat";
    case Ev::Release:
      return "release";
  }
  return "?";
}

// Classify the pending event the way the dispatcher does; consumes it.
Ev take(KeyParamExt_ts* ext) {
  // Clearing haveKey is what consuming means here; a step left unconsumed would carry its flag
  // into the next one, as the merge test below shows.
  if (!ext->haveKey) return Ev::None;
  ext->haveKey = false;
  // The flags are read after haveKey is cleared, so they describe the event just taken.
  const bool lng = getLongKeySt(), cyc = getCyclicKeySt(), rel = getReleaseKeySt();
  if (lng && !cyc && !rel) return Ev::Long;
  // A repeat is reported even with the long flag up, so a repeat after a latched long press is
  // still classified as Repeat.
  if (cyc && !rel) return Ev::Repeat;  // a long press may already be latched
  // Release with the long flag still up falls through to None, so the long-press release scenario
  // checks that releasing drops that status.
  if (rel && !lng && !cyc) return Ev::Release;
  if (!lng && !cyc && !rel) return Ev::Press;
  return Ev::None;  // inconsistent flags: fails any expectation of an event
}

// n steps holding `key` with no event, then one with `last`.
void hold(std::vector<Step>& s, uint8_t key, int quiet, Ev last, Arm arm = Arm::None,
          uint32_t ms = 0) {
  // Each quiet step expects no event and a value equal to the held key.
  for (int i = 0; i < quiet; ++i) s.push_back({key, Ev::None, key});
  s.push_back({key, last, key, arm, ms});
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all;
  {
    Scenario s{"press only, value cleared after release", {}};
    s.steps = {{0, Ev::None, 0}, {3, Ev::Press, 3}, {3, Ev::None, 3}, {3, Ev::None, 3},
               {0, Ev::None, 0}, {0, Ev::None, 0},  {3, Ev::Press, 3}};
    all.push_back(s);
  }
  {
    Scenario s{"long press after 300 ms fires once per hold", {}};
    // Armed at the press with 300 ms: 29 quiet steps and the 30th fires, 30 × 10 ms = 300 ms. The
    // 20 quiet steps after that check it fires once per hold.
    s.steps.push_back({5, Ev::Press, 5, Arm::Long, 300});
    hold(s.steps, 5, 29, Ev::Long);
    hold(s.steps, 5, 20, Ev::None);
    s.steps.push_back({0, Ev::None, 0});
    s.steps.push_back({5, Ev::Press, 5});  // the arming died with the release
    hold(s.steps, 5, 40, Ev::None);
    all.push_back(s);
  }
  {
    Scenario s{"long press armed with 5 ms fires at the next step", {}};
    // 5 ms is under one step, so Long comes at the very next step. The second arming dies with the
    // release, and the press after it stays quiet.
    s.steps = {{1, Ev::Press, 1, Arm::Long, 5},
               {1, Ev::Long, 1},
               {0, Ev::None, 0},
               {1, Ev::Press, 1, Arm::Long, 5},
               {0, Ev::None, 0},
               {1, Ev::Press, 1},
               {1, Ev::None, 1}};
    all.push_back(s);
  }
  {
    Scenario s{"arming long again keeps the running countdown", {}};
    s.steps.push_back({2, Ev::Press, 2, Arm::Long, 100});
    // Re-armed with the same 100 ms at each of the next 5 steps. The Long still lands at 5 + 5 =
    // 10 steps after the first arming, so re-arming does not restart the count.
    for (int i = 0; i < 5; ++i) s.steps.push_back({2, Ev::None, 2, Arm::Long, 100});
    hold(s.steps, 2, 4, Ev::Long);  // 10th step after arming
    all.push_back(s);
  }
  {
    Scenario s{"repeat paced by re-arming, unpaced without", {}};
    s.steps.push_back({3, Ev::Press, 3, Arm::Cyclic, 300});
    // The first repeat comes 30 steps after the 300 ms arming. Each re-arm with 30 ms then spaces
    // the next one 3 steps out: 2 quiet steps and a repeat.
    hold(s.steps, 3, 29, Ev::Repeat, Arm::Cyclic, 30);
    hold(s.steps, 3, 2, Ev::Repeat, Arm::Cyclic, 30);
    hold(s.steps, 3, 2, Ev::Repeat);  // not re-armed: fires every step now
    s.steps.push_back({3, Ev::Repeat, 3});
    s.steps.push_back({3, Ev::Repeat, 3});
    s.steps.push_back({0, Ev::None, 0});
    s.steps.push_back({3, Ev::Press, 3});
    s.steps.push_back({3, Ev::None, 3});
    all.push_back(s);
  }
  {
    Scenario s{"release events once enabled, value keeps the released key", {}};
    // Release is enabled once at the first press, yet key 2's release also fires without being
    // enabled again. While the code is 0, the value stays on the released key.
    s.steps = {{4, Ev::Press, 4, Arm::Release},
               {4, Ev::None, 4},
               {0, Ev::Release, 4},
               {0, Ev::None, 4},
               {0, Ev::None, 4},
               {2, Ev::Press, 2},
               {0, Ev::Release, 2}};
    all.push_back(s);
  }
  {
    Scenario s{"release after a long press carries no long status", {}};
    // Long is armed with 10 ms at the second step and fires at the third. The release that follows
    // must come without the long flag for take to see Release.
    s.steps = {{5, Ev::Press, 5, Arm::Release},
               {5, Ev::None, 5, Arm::Long, 10},
               {5, Ev::Long, 5},
               {0, Ev::Release, 5}};
    all.push_back(s);
  }
  {
    Scenario s{"sliding between keys raises nothing; arming carries over", {}};
    // Going from 1 to 2 without a 0 between raises no Press. The 30 ms long arming made at key 1
    // fires on key 2 three steps later.
    s.steps = {
        {1, Ev::Press, 1, Arm::Long, 30}, {2, Ev::None, 2}, {2, Ev::None, 2}, {2, Ev::Long, 2}};
    all.push_back(s);
  }
  {
    Scenario s{"cleared long detection does not fire", {}};
    s.steps.push_back({1, Ev::Press, 1, Arm::Long, 50});
    // Clearing right after arming means no Long in the 11 steps that follow, which span more than
    // the 50 ms armed.
    s.steps.push_back({1, Ev::None, 1, Arm::ClearLong});
    hold(s.steps, 1, 10, Ev::None);
    all.push_back(s);
  }
  return all;
}

class KeyMachine : public ::testing::TestWithParam<Scenario> {};

TEST_P(KeyMachine, FollowsTheTable) {
  const Scenario& sc = GetParam();
  for (std::size_t i = 0; i < sc.steps.size(); ++i) {
    const Step& st = sc.steps[i];
    KeyParamExt_ts* ext = KeyValueChange(st.key);
    ASSERT_EQ(ext, &KeysExt);
    // The value is read before take, so it shows what KeyValueChange left behind.
    const uint8_t value = ext->value;
    const Ev got = take(ext);
    ASSERT_EQ(str(got), str(st.expect)) << "step " << i;
    ASSERT_EQ(value, st.value) << "step " << i;
    // Arming happens after the step's checks, as a client would after handling the event, so its
    // effect shows from the next step on.
    switch (st.arm) {
      case Arm::None:
        break;
      case Arm::Long:
        EnableLongKey(st.armMs);
        break;
      case Arm::Cyclic:
        EnableCyclicKey(st.armMs);
        break;
      case Arm::Release:
        EnableReleaseKey();
        break;
      case Arm::ClearLong:
        clearLongKey();
        break;
    }
  }
}

// The names are built from the index because scenario names contain spaces.
INSTANTIATE_TEST_SUITE_P(Scenarios, KeyMachine, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return "s" + std::to_string(info.index); });

TEST(KeyMachineMerge, UnconsumedEventsMergeIntoTheLatestState) {
  EnableLongKey(20);
  KeyValueChange(1);                        // press, not consumed
  // The press flag is still unconsumed when the second call raises Long, so one pending event
  // carries both.
  KeyParamExt_ts* ext = KeyValueChange(1);  // long fires on top of it
  EXPECT_TRUE(ext->haveKey);
  EXPECT_TRUE(getLongKeySt());
  EXPECT_EQ(ext->value, 1);
}

TEST(KeyScan, LowestPressedKeyWins) {
  rfkit::sim::Mcu mcu;
  mcu.install();
  key_init();
  struct Pin {
    rfkit::sim::Port port;
    int pin;
  };
  const Pin pins[] = {{rfkit::sim::PA, 0},
                      {rfkit::sim::PB, 14},
                      {rfkit::sim::PB, 15},
                      {rfkit::sim::PC, 6},
                      {rfkit::sim::PC, 7}};
  // Pins read high through their pull-ups when released, so the scan reports 0 before any pin is
  // driven.
  EXPECT_EQ(static_cast<int>(keyScan()), 0) << "pull-ups read released";
  // Masks 1 to 31 cover every non-empty set of the five keys. A key is pressed by driving its pin
  // low.
  for (unsigned mask = 1; mask < 32; ++mask) {
    for (int k = 0; k < 5; ++k) {
      if (mask & (1u << k)) {
        mcu.driveInput(pins[k].port, pins[k].pin, false);
      } else {
        mcu.releaseInput(pins[k].port, pins[k].pin);
      }
    }
    // Keys count from 1, so the lowest set bit plus one is the expected code. For example, mask 12
    // (keys 3 and 4) gives ctz 2 and an expected 3.
    const int lowest = __builtin_ctz(mask) + 1;
    EXPECT_EQ(static_cast<int>(keyScan()), lowest) << "keys down mask " << mask;
  }
}

}  // namespace
