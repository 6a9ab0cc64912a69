// The soak judges each link against what the receiver's physics lets
// through; that judgement is only worth something if the chance it
// predicts is the chance the receiver really has.
#include "tools/soak/link_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sim/world/keys.h"
#include "sim/world/settings.h"

namespace rfkit::sim {
namespace {

void expectClean(World& world, Board& b) {
  EXPECT_TRUE(world.runUntil([&] { return b.radio().atRest(); }, 100 * kMilli, 100 * kMicro));
  for (const auto& i : b.issues()) ADD_FAILURE() << i;
}

struct Case {
  const char* name;
  bool receiveTest;  // else idle: it answers every frame
  double fromSensitivityDb;
  double minShare, maxShare;  // what the chance must come to, per frame
};

class PredictedSuccess : public ::testing::TestWithParam<Case> {};

// A sends serial frames through its bridge to B at a loss set against the
// predicted sensitivity; B's chip takes in as many as the prediction says,
// give or take chance.
TEST_P(PredictedSuccess, MatchesWhatTheReceiverTakesIn) {
  const Case c = GetParam();
  World world;
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(1 * kSecond);
  // An idle B answers; A listens in the receive test so that it does not
  // answer the answers.
  for (Board* r : {c.receiveTest ? &b : &a}) {
    openModePage(world, *r, 1);
    toggleItem(world, *r, 0);
  }
  world.air().clearFrames();
  a.sendSerial(std::string("measure the sensitivity"));
  world.run(200 * kMilli);
  ASSERT_FALSE(world.air().frames().empty());
  const double sensitivity = soak::sensitivityLossDb(*world.air().frames().front(), b);
  EXPECT_GT(sensitivity, 100);
  EXPECT_LT(sensitivity, 160);
  world.air().setPathLoss(a.index(), b.index(), sensitivity + c.fromSensitivityDb);
  world.air().clearFrames();

  constexpr int kFrames = 100;
  for (int i = 0; i < kFrames; ++i) {
    a.sendSerial("frame " + std::to_string(i) + " of the budget");
    // B reports each frame and redraws its page's fields (about 100 ms on
    // the board's LCD bus) before it listens again.
    world.run(200 * kMilli);
  }
  world.run(200 * kMilli);
  soak::Expectation expected;
  int sent = 0, taken = 0;
  for (const auto& f : world.air().frames()) {
    if (f->fromBoard != a.index()) continue;
    ++sent;
    expected.add(soak::frameSuccess(*f, b));
    for (const auto& d : f->deliveries) taken += d.board == b.index() && d.fate == Fate::Received;
  }
  ASSERT_EQ(sent, kFrames);
  EXPECT_GE(expected.mean, c.minShare * kFrames);
  EXPECT_LE(expected.mean, c.maxShare * kFrames);
  EXPECT_NEAR(taken, expected.mean, 4 * std::sqrt(expected.variance) + 2);
  EXPECT_FALSE(soak::belowPhysics(taken, expected));
  expectClean(world, a);
  expectClean(world, b);
}

INSTANTIATE_TEST_SUITE_P(Losses, PredictedSuccess,
                         ::testing::Values(Case{"WellInside", true, -6, 0.97, 1.0},
                                           Case{"AtSensitivity", true, 0, 0.35, 0.65},
                                           Case{"JustBeyond", true, 2, 0.0, 0.4},
                                           // B idle: it answers every frame it takes in.
                                           Case{"IdleAnsweringAtSensitivity", false, 0, 0.35,
                                                0.65}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WanderingLoss, SwingsThroughTheSensitivitySlowlyAndAsSeeded) {
  constexpr double kComfortable = 70, kSensitivity = 135;
  soak::WanderingLoss loss(kComfortable, kSensitivity, 7), again(kComfortable, kSensitivity, 7),
      other(kComfortable, kSensitivity, 8);
  double lo = 1e9, hi = 0, largestStep = 0, previous = loss.at(0);
  int nearSensitivity = 0, seconds = 0, differs = 0;
  for (Nanos t = kSecond; t <= 2 * loss.period(); t += kSecond, ++seconds) {
    const double db = loss.at(t);
    EXPECT_EQ(db, again.at(t));
    differs += db != other.at(t);
    lo = std::min(lo, db);
    hi = std::max(hi, db);
    largestStep = std::max(largestStep, std::fabs(db - previous));
    nearSensitivity += std::fabs(db - kSensitivity) <= 4;
    previous = db;
  }
  EXPECT_NEAR(lo, kComfortable, 1.0) << "comes back to a comfortable link";
  EXPECT_GT(hi, kSensitivity + 2) << "goes past the sensitivity";
  EXPECT_LT(hi, kSensitivity + 10);
  EXPECT_LT(largestStep, 1.5) << "dB per second";
  EXPECT_GT(nearSensitivity, seconds / 4) << "most of the time where it matters";
  EXPECT_GT(differs, seconds / 2) << "another seed, another path";
}

}  // namespace
}  // namespace rfkit::sim
