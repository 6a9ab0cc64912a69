// Scenario words, durations and determinism of a whole run.
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "sim/world/leds.h"
#include "sim/world/settings.h"
#include "user_params.h"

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

userParams_ts storedRecord(Board& b) {
  const auto bytes = b.flash()->read(FLASH_APP1_PARAMS_ADDR, sizeof(userParams_ts));
  userParams_ts rec{};
  std::memcpy(&rec, bytes.data(), sizeof rec);
  return rec;
}

TEST(ScenarioBoard, SettingsAreStoredBeforeBootAndUsed) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  ASSERT_TRUE(runner.runLine("board A settings channel 31 power 5 length 20 counts 65535"))
      << out.str();
  Board& a = world.board("A");
  const userParams_ts rec = storedRecord(a);
  EXPECT_TRUE(userParams_isValid(&rec));
  // (Packed fields: compared by value.)
  EXPECT_EQ(+rec.rfChannel, 31);
  EXPECT_EQ(+rec.txPower, 5);
  EXPECT_EQ(+rec.packetLen, 20);
  EXPECT_EQ(+rec.sendPacketCounts, 65535u);
  EXPECT_EQ(+rec.chipType, +deviceInforDef.chipType);  // the rest stays the default
  EXPECT_EQ(+rec.channelStep, +deviceInforDef.channelStep);
  world.run(kSecond);
  EXPECT_NEAR(a.radio().terms().carrierHz, 436.1e6, 1.0);  // the firmware booted with them
  EXPECT_NE(out.str().find("A: powered on with stored settings channel 31"), std::string::npos);
}

TEST(ScenarioBoard, BadNamesAndSettingsAreRefused) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"board A settings channel 256", "channel takes a whole number 0..255"},
      {"board A settings power -1", "power takes a whole number 0..40"},
      {"board A settings power 41", "power takes a whole number 0..40"},
      {"board A settings type 5", "type takes a whole number 0..4"},
      {"board A settings length 0", "length takes a whole number 1..255"},
      {"board A settings counts 65536", "counts takes a whole number 0..65535"},
      {"board A settings rate 3x", "rate takes a whole number 0..5"},
      {"board A settings colour 3", "no settings field \"colour\""},
      {"board A settings channel", "FIELD VALUE pairs"},
      {"board A settings", "FIELD VALUE pairs"},
      {"board A channel 3", "unexpected \"channel\""},
      {"board \"\"", "must be 1 to 16 letters"},
      {"board A.B", "must be 1 to 16 letters"},
  };
  for (const auto& c : cases) {
    World world;
    std::ostringstream out;
    ScenarioRunner runner(world, out);
    EXPECT_FALSE(runner.runLine(c.line)) << c.line;
    EXPECT_NE(out.str().find(c.message), std::string::npos) << c.line << " -> " << out.str();
    EXPECT_TRUE(world.boards().empty()) << c.line;
  }
}

TEST(Leds, FlashesAreDarkToLitChangesFromAMoment) {
  // Active low: false is lit. The power-up level is not a flash.
  const std::vector<PinEdge> timeline = {{0, false},  {10, true}, {20, false}, {30, true},
                                         {40, false}, {40, true}, {50, false}};
  EXPECT_EQ(flashStarts(timeline, 0), (std::vector<Nanos>{20, 40, 50}));
  EXPECT_EQ(flashStarts(timeline, 20), (std::vector<Nanos>{20, 40, 50}));
  EXPECT_EQ(flashStarts(timeline, 21), (std::vector<Nanos>{40, 50}));
  EXPECT_TRUE(flashStarts(timeline, 51).empty());
  EXPECT_TRUE(flashStarts({{0, false}}, 0).empty());
  EXPECT_TRUE(flashStarts({}, 0).empty());
}

TEST(ScenarioLeds, NamedStatesAndExpectations) {
  int failures = 0;
  const std::string out = runOnce(
      "board A\nrun 300ms\nprint leds A\nexpect leds A led1 quiet for 200ms\n"
      "expect leds A led2 flashes 1 within 100ms\nexpect leds A led3 flashes 1\n"
      "expect leds A led1 flashes 0 within 1s\nexpect leds A led1 flashes 1 witin 1s\n",
      &failures);
  EXPECT_NE(out.find("A: led1 off, 0 flashes since power-up"), std::string::npos) << out;
  EXPECT_NE(out.find("A: buzzer quiet"), std::string::npos) << out;
  EXPECT_NE(out.find("A led1: quiet for 200ms"), std::string::npos) << out;
  EXPECT_NE(out.find("A led2 flashed 0 time(s), not 1, in 0.100000 s"), std::string::npos) << out;
  EXPECT_NE(out.find("no LED named \"led3\""), std::string::npos) << out;
  EXPECT_NE(out.find("the number of flashes must be a whole number 1.."), std::string::npos) << out;
  EXPECT_NE(out.find("usage: expect-leds"), std::string::npos) << out;
  EXPECT_EQ(failures, 4);
}

}  // namespace
}  // namespace rfkit::sim
