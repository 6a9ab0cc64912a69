// Power cut at a random (seeded) moment during every kind of activity, a
// settings save included. After each boot the board must run its loop, use
// the record it had before, the record being saved, or the defaults (never a
// torn mix), and every model must be clean.
#include <cstdlib>
#include <cstring>
#include <random>

#include "sim/world/image_core.h"
#include "system/rf_tests/bench_fixture.h"

namespace rfkit::sim {
namespace {

enum class Activity { Booting, Idle, SerialBridge, Txwa, RxTest, Rxaa, Carrier, SettingsSave };

const char* activityName(Activity a) {
  switch (a) {
    case Activity::Booting:
      return "Booting";
    case Activity::Idle:
      return "Idle";
    case Activity::SerialBridge:
      return "SerialBridge";
    case Activity::Txwa:
      return "Txwa";
    case Activity::RxTest:
      return "RxTest";
    case Activity::Rxaa:
      return "Rxaa";
    case Activity::Carrier:
      return "Carrier";
    case Activity::SettingsSave:
      return "SettingsSave";
  }
  return "?";
}

using Bytes = std::vector<std::uint8_t>;

Bytes storedRecord(Board& b) {
  return b.flash()->read(FLASH_APP1_PARAMS_ADDR, sizeof(userParams_ts));
}

Bytes recordBytes(const userParams_ts& rec) {
  return flashWithSettings(rec)->read(FLASH_APP1_PARAMS_ADDR, sizeof(userParams_ts));
}

// The carrier a board tunes with `rec` (all records here are 433 MHz boards).
double carrierOf(const userParams_ts& rec) {
  return 433e6 + rec.rfChannel * (rec.channelStep * 10e3);
}

// One board's record as the test expects it: what is stored, the record the
// firmware uses, and the record a save in progress would leave.
struct Expected {
  Bytes old;
  userParams_ts oldLive;
  std::optional<userParams_ts> next;
};

class PowerCuts : public Bench, public ::testing::WithParamInterface<Activity> {
 protected:
  // Image boards: the board image on the emulated core (ImagePowerCuts).
  virtual std::string firmware() const { return {}; }

  static constexpr int kRounds = 3;

  static std::uint64_t seed() {
    if (const char* s = std::getenv("RFKIT_POWER_CUT_SEED")) return std::strtoull(s, nullptr, 0);
    return 0xC0FFEE;
  }

  Nanos randomUpTo(Nanos limit) { return std::uniform_int_distribution<Nanos>(0, limit)(rng); }

  // Waits for a boot and checks everything the issue names.
  void checkBoot(Board& b, const Expected& e, userParams_ts& live) {
    const std::string where = std::string(activityName(GetParam())) + " round " +
                              std::to_string(round) + " board " + b.name();
    world.run(kBoot);
    ASSERT_FALSE(b.halted()) << where;
    const std::uint64_t passes = b.loopPasses();
    world.run(200 * kMilli);
    EXPECT_GT(b.loopPasses(), passes) << where << ": main loop stopped";
    EXPECT_NE(b.serialText(b.serialAtPowerOn()).find("rf init OK"), std::string::npos)
        << where << ": " << b.serialText(b.serialAtPowerOn());

    const Bytes stored = storedRecord(b);
    userParams_ts expected = defaultSettings();
    if (stored == e.old) {
      expected = e.oldLive;
    } else if (e.next && stored == recordBytes(*e.next)) {
      expected = *e.next;
    }
    EXPECT_NEAR(b.radio().terms().carrierHz, carrierOf(expected), 1.0)
        << where << ": the board tunes neither the old, the new nor the default record";
    live = expected;
    expectAllClean(world, where);
  }

  // Sets up the activity, then cuts the power of one board at a random
  // moment of it; returns that board and what its record may be.
  Board& runAndCut(Board& a, Board& b, const userParams_ts& liveB, Expected& eb) {
    Board* victim = std::bernoulli_distribution(0.5)(rng) ? &a : &b;
    switch (GetParam()) {
      case Activity::Booting:
        world.run(randomUpTo(kBoot));
        victim = &b;
        break;
      case Activity::Idle:
        world.run(kBoot + randomUpTo(2 * kSecond));
        break;
      case Activity::SerialBridge: {
        world.run(kBoot);
        const Nanos end = world.now() + randomUpTo(1500 * kMilli);
        while (world.now() < end) {
          const int len = std::uniform_int_distribution<int>(1, 80)(rng);
          (std::bernoulli_distribution(0.5)(rng) ? a : b).sendSerial(std::string(len, 'x'));
          world.run(std::uniform_int_distribution<Nanos>(1, 120)(rng) * kMilli);
        }
        break;
      }
      case Activity::Txwa:
        world.run(kBoot);
        openPage(b, kTxPage);
        toggleItem(b, 1);
        world.run(randomUpTo(2 * kSecond));
        break;
      case Activity::RxTest:
      case Activity::Rxaa:
        world.run(kBoot);
        openPage(a, kTxPage);
        tap(a, Key::Ok);  // START
        openPage(b, kRxPage);
        toggleItem(b, GetParam() == Activity::Rxaa ? 1 : 0);
        world.run(randomUpTo(2 * kSecond));
        break;
      case Activity::Carrier:
        world.run(kBoot);
        openPage(b, kContinuousPage);
        tap(b, Key::Ok);
        world.run(randomUpTo(1 * kSecond));
        victim = &b;
        break;
      case Activity::SettingsSave: {
        world.run(kBoot);
        openPage(b, kSettingsPage);
        world.run(500 * kMilli);  // the page draws for up to 0.4 s on the image
        taps(b, Key::Down, 1);
        tap(b, Key::Ok);  // edit the channel
        userParams_ts next = liveB;
        next.rfChannel = static_cast<std::uint8_t>(next.rfChannel + 1);
        eb.next = next;
        // A page rewrite is one erase and 1024 half-word programs, the record
        // being the first 20: cut one of them part way (mostly the erase or
        // the record's own), or cut at a random moment around the save.
        const bool inFlash = std::bernoulli_distribution(0.7)(rng);
        if (inFlash) {
          const std::uint64_t last = std::bernoulli_distribution(0.6)(rng) ? 21 : 1024;
          b.flash()->armPowerLoss(std::uniform_int_distribution<std::uint64_t>(0, last)(rng),
                                  std::uniform_real_distribution<double>(0.0, 1.0)(rng));
        }
        b.press(Key::Up);
        world.run(100 * kMilli);
        b.release(Key::Up);
        world.runUntil([&] { return b.halted(); },
                       inFlash ? 500 * kMilli : 150 * kMilli + randomUpTo(200 * kMilli));
        victim = &b;
        break;
      }
    }
    return *victim;
  }

  void runRounds() {
    // B starts with a stored record of its own, A with an erased page.
    userParams_ts start = defaultSettings();
    start.rfChannel = 40;
    Board& a = world.addBoard("A", nullptr, firmware());
    Board& b = world.addBoard("B", flashWithSettings(start), firmware());
    world.air().setPathLoss(a.index(), b.index(), 70);
    userParams_ts liveA = defaultSettings();
    userParams_ts liveB = start;
    for (round = 0; round < kRounds; ++round) {
      Expected ea{storedRecord(a), liveA, std::nullopt};
      Expected eb{storedRecord(b), liveB, std::nullopt};
      Board& victim = runAndCut(a, b, liveB, eb);
      world.powerCycle(victim);
      if (&victim == &a) {
        checkBoot(a, ea, liveA);
      } else {
        checkBoot(b, eb, liveB);
      }
      // The peer lives on; bring both back to the first screen for the next round.
      Board& peer = &victim == &a ? b : a;
      world.powerCycle(peer);
      if (&peer == &a) {
        checkBoot(a, ea, liveA);
      } else {
        checkBoot(b, eb, liveB);
      }
      if (HasFatalFailure()) return;
    }
  }

  std::mt19937_64 rng{seed() ^ static_cast<std::uint64_t>(GetParam())};
  int round = 0;
};

TEST_P(PowerCuts, BoardRunsWithOldNewOrDefaultRecordAndCleanModels) {
  runRounds();
}

INSTANTIATE_TEST_SUITE_P(EveryActivity, PowerCuts,
                         ::testing::Values(Activity::Booting, Activity::Idle,
                                           Activity::SerialBridge, Activity::Txwa, Activity::RxTest,
                                           Activity::Rxaa, Activity::Carrier,
                                           Activity::SettingsSave),
                         [](const auto& info) { return std::string(activityName(info.param)); });

// The same cuts with the board image on both boards: its flash programming
// through the FLASH registers and a power loss that stops the emulated core.
class ImagePowerCuts : public PowerCuts {
 protected:
  std::string firmware() const override { return ImageCore::imagePath(""); }
};

TEST_P(ImagePowerCuts, BoardRunsWithOldNewOrDefaultRecordAndCleanModels) {
  runRounds();
}

INSTANTIATE_TEST_SUITE_P(SavingAndBridging, ImagePowerCuts,
                         ::testing::Values(Activity::SerialBridge, Activity::SettingsSave),
                         [](const auto& info) { return std::string(activityName(info.param)); });

}  // namespace
}  // namespace rfkit::sim
