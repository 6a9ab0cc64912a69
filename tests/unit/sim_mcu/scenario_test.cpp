// Scenario words, durations and determinism of a whole run.
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rfkit::sim {
namespace {

TEST(ScenarioWords, QuotesAndEscapes) {
  const auto w = splitWords(R"(send A "a b\n\x01\"" hex 0a # comment)");
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[2], std::string("a b\n\x01\"", 6));
  EXPECT_EQ(w[4], "0a");
  EXPECT_THROW(splitWords("send A \"open"), ScenarioError);
}

TEST(ScenarioWords, Durations) {
  EXPECT_EQ(parseDuration("1s"), kSecond);
  EXPECT_EQ(parseDuration("2.5ms"), 2500 * kMicro);
  EXPECT_EQ(parseDuration("40us"), 40 * kMicro);
  EXPECT_THROW(parseDuration("5"), ScenarioError);
  EXPECT_THROW(parseDuration("fast"), ScenarioError);
}

std::string runOnce(const std::string& script, int* failures) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::istringstream in(script);
  *failures = runner.runScript(in, "test");
  return out.str();
}

TEST(Scenario, SameScriptSameOutput) {
  const std::string script =
      "board A\nboard B\nrun 300ms\nsend A hex 01 02 03\npress A ok\nprint leds A\n"
      "powercycle B\nrun 100ms\nprint serial A\n";
  int f1 = 0, f2 = 0;
  const std::string first = runOnce(script, &f1);
  const std::string second = runOnce(script, &f2);
  EXPECT_EQ(f1, 0);
  EXPECT_EQ(f2, 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("B: power cycled"), std::string::npos);
}

TEST(Scenario, FailedExpectationIsReported) {
  int failures = 0;
  const std::string out =
      runOnce("board A\nexpect serial A \"never\" within 10ms\nbogus\n", &failures);
  EXPECT_EQ(failures, 2);
  EXPECT_NE(out.find("never showed"), std::string::npos);
  EXPECT_NE(out.find("unknown command: bogus"), std::string::npos);
}

}  // namespace
}  // namespace rfkit::sim
