// Scenario words, durations and determinism of a whole run.
#include "sim/scenario/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clean_boards.h"
#include "sim/world/firmware_image.h"
#include "sim/world/leds.h"
#include "sim/world/settings.h"
#include "user_params.h"

namespace rfkit::sim {
namespace {

// The quoted word decodes its escapes into six bytes: a, space, b, newline, the byte 0x01 and a
// quote, so the string is built with an explicit length. Everything from # on is a comment, which
// leaves exactly five words. A quote that is never closed throws ScenarioError rather than running
// to the end of the line.
TEST(ScenarioWords, QuotesAndEscapes) {
  const auto w = splitWords(R"(send A "a b\n\x01\"" hex 0a # comment)");
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[2], std::string("a b\n\x01\"", 6));
  EXPECT_EQ(w[4], "0a");
  EXPECT_THROW(splitWords("send A \"open"), ScenarioError);
}

// A duration needs plain decimal digits, at most one point with digits on both sides, and one of
// the units s, ms, us or ns. For example, 2.5ms is 2500 microseconds. The limit is exactly one
// million seconds: "1000000s" gives kMaxDuration and "1000001s" is refused.
TEST(ScenarioWords, Durations) {
  EXPECT_EQ(parseDuration("1s"), kSecond);
  EXPECT_EQ(parseDuration("2.5ms"), 2500 * kMicro);
  EXPECT_EQ(parseDuration("40us"), 40 * kMicro);
  EXPECT_EQ(parseDuration("1000000s"), kMaxDuration);
  // Four hundred digits cannot be held by any numeric type, so this checks that the overflow
  // becomes a ScenarioError and not a crash or a wrapped value.
  EXPECT_THROW(parseDuration(std::string(400, '9') + "s"), ScenarioError);
  // Each spelling here is refused: no unit, a unit word alone, a sign, nan and inf, exponents, a
  // bare leading or trailing point, a value over the limit, hex, a space before the unit, and the
  // empty string.
  for (const char* bad : {"5", "fast", "-1s", "nans", "infs", "1e30s", "1e3ms", ".5s", "5.s",
                          "1000001s", "99999999999999999999s", "0x10s", "2 s", ""}) {
    EXPECT_THROW(parseDuration(bad), ScenarioError) << bad;
  }
  // A bare number must be refused with a message that lists the accepted units.
  try {
    parseDuration("5");
  } catch (const ScenarioError& e) {
    EXPECT_NE(std::string(e.what()).find("s, ms, us or ns"), std::string::npos) << e.what();
  }
}

// Each call builds its own World and runner, so two calls share no state. The return value is
// everything the runner printed, and *failures receives the count from runScript.
std::string runOnce(const std::string& script, int* failures) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::istringstream in(script);
  *failures = runner.runScript(in, "test");
  return out.str();
}

// Two separate worlds run the same script, with a key press, a sent frame and a power cycle. Their
// output must match byte for byte, so nothing in a run may depend on wall-clock time or on state
// outside the World.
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

// The count of 2 is one failed expectation (the serial text never appears within 10 ms) plus the
// unknown word "bogus". Both kinds add to the number that runScript returns.
TEST(Scenario, FailedExpectationIsReported) {
  int failures = 0;
  const std::string out =
      runOnce("board A\nexpect serial A \"never\" within 10ms\nbogus\n", &failures);
  EXPECT_EQ(failures, 2);
  EXPECT_NE(out.find("never showed"), std::string::npos);
  EXPECT_NE(out.find("unknown command \"bogus\""), std::string::npos);
}

// Every line here is wrong as written: it is refused with a message naming
// the problem, before it changes anything, and never counts as a failed
// expectation.
TEST(Scenario, BadLinesAreRefusedWithTheReason) {
  // Each row pairs a line that is wrong with a piece of text that its refusal message must
  // contain.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"run nans", "s, ms, us or ns"},
      {"run 1e30s", "s, ms, us or ns"},
      {"run 99999999999999999999s", "too long"},
      {"run 1s 2s", "unexpected \"2s\""},
      {"press A ok nans", "bad duration"},
      {"press A enter", "no key named \"enter\""},
      {"expect serial A \"x\" within nans", "bad duration"},
      {"expect serial A \"x\" witin 2s", "unexpected \"witin\""},
      {"expect serial A \"x\" within 2s more", "unexpected \"more\""},
      {"expect serial C \"x\"", "no board named \"C\" (boards: A, B)"},
      {"expect sreen A row 1 \"x\"", "no expectation \"sreen\""},
      {"expect screen A row 9 \"x\"", "row must be a whole number 1..6"},
      {"expect screen A row x \"x\"", "row must be a whole number 1..6"},
      {"expect air \"x\" witin 1s", "unexpected \"witin\""},
      {"air loss 2", "0..1"},
      {"air loss -1", "0..1"},
      {"air loss nan", "0..1"},
      {"air corruption 0.5x", "0..1"},
      {"air collisions maybe", "on or off"},
      {"air noise 1", "no air setting"},
      {"fault A nochip maybe", "on or off"},
      {"fault A smoke on", "no fault \"smoke\""},
      {"link A B pathloss -200dB", "0dB..200dB"},
      {"link A B pathloss nandB", "0dB..200dB"},
      {"link A A pathloss 70dB", "two different boards"},
      {"link A B gain 70dB", "pathloss"},
      {"board A", "exists already"},
      {"pa1 A nan", "0V..3.3V"},
      {"pa1 A 5", "0V..3.3V"},
      {"snapshot A x.png 1000000000", "scale must be a whole number 1..16"},
      {"send A hex 0g", "not hex bytes"},
      {"send A hex -1", "not hex bytes"},
      {"send A hex", "at least one byte"},
      {"send A hello world", "unexpected \"world\""},
      {"send A \"a\\xZZ\"", "two hex digits"},
      {"send A \"open", "quote is not closed"},
      {"print foo A", "print serial or print leds"},
      {"screen A B", "unexpected \"B\""},
      {"row 9", "unknown command \"row\""},
      {"signal 0110 436MHz 10kbps 5kHz -50dBm", "no signal pattern \"0110\""},
      {"signal 0101 436 10kbps 5kHz -50dBm", "needs a unit (MHz, kHz, Hz)"},
      {"signal 0101 436MHz 0kbps 5kHz -50dBm", "the bit rate must be a number"},
      {"signal 0101 436MHz 10kbps 5kHz loud", "the level must be a number"},
      {"signal 0101 436MHz 10kbps 5kHz", "usage"},
      {"signal off", "no signal is on"},
      {"send3 A hex", "at least one byte"},
      {"trace A", "usage: trace NAME FILE.vcd"},
      {"trace A pins.txt", "ends in .vcd"},
      {"trace A .vcd", "ends in .vcd"},
      {"trace A a.vcd now", "unexpected \"now\""},
      {"trace C a.vcd", "no board named \"C\""},
      {"trace A off", "no trace is running"},
      {"trace A /nonexistent-dir/a.vcd", "cannot write /nonexistent-dir/a.vcd"},
      {"range-test A A 100dB 110dB", "two different boards"},
      {"range-test A B 100dB 110dB step 0dB", "the step must be more than 0 dB, not \"0dB\""},
      {"range-test A B 100dB 110dB step -1dB", "the step must be a number 0dB..200dB"},
      {"range-test A B 110dB 100dB", "the last path loss 100dB is below the first 110dB"},
      {"range-test A B 100dB 300dB", "the last path loss must be a number 0dB..200dB"},
      {"range-test A B 100dB 110dB frames 0", "frames per step must be a whole number 1..100000"},
      {"range-test A B 100dB 110dB bytes 1000", "at most 128 in one packet"},
      {"range-test A B 100dB 110dB bytes 0", "bytes per frame"},
      {"range-test A B 100dB 110dB colour red", "no setting \"colour\""},
      {"range-test A B 100dB 110dB plot /nonexistent-dir/r.png", "no directory /nonexistent-dir"},
      {"crystal A 1e9ppm", "the crystal error must be a number -200ppm..200ppm"},
      {"crystal A 201ppm", "-200ppm..200ppm"},
      {"seed -1", "the seed must be a whole number 0..18446744073709551615, not \"-1\""},
      {"seed 99999999999999999999", "not \"99999999999999999999\""},
      {"seed 1.5", "not \"1.5\""},
      {"seed 7 8", "unexpected \"8\""},
      {"include x.scn", "works in a scenario file"},
      {"end", "works in a scenario file"},
  };
  // Each case gets a fresh world with boards A and B. That lets "board A" hit the duplicate check,
  // and it lets the unknown-board message list "A, B".
  for (const auto& c : cases) {
    World world;
    std::ostringstream out;
    ScenarioRunner runner(world, out);
    ASSERT_TRUE(runner.runLine("board A"));
    ASSERT_TRUE(runner.runLine("board B"));
    const Nanos before = world.now();
    // The result must be Bad and not Failed. A refused line is kept apart from an expectation that
    // ran and did not hold.
    EXPECT_EQ(runner.run(c.line), ScenarioRunner::Result::Bad) << c.line << " -> " << out.str();
    EXPECT_NE(out.str().find(c.message), std::string::npos) << c.line << " -> " << out.str();
    // The clock must not move. This shows that the line was checked in full before anything ran,
    // even for "run" and "expect ... within".
    EXPECT_EQ(world.now(), before) << c.line;
  }
}

// A trace runs from its line to "trace NAME off" or the end of the script.
TEST(Scenario, TraceEndsWithOffOrWithTheScript) {
  const auto dir = std::filesystem::path(::testing::TempDir());
  const auto first = (dir / "first.vcd").string();
  const auto second = (dir / "second.vcd").string();
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  // The first trace starts at 10 ms. The second "trace A" comes while A is still tracing into the
  // first file, so it is refused and the script stops there. "trace A off" and everything after it
  // never run, and runScript reports one bad line.
  std::istringstream in("board A\nrun 10ms\ntrace A " + first + "\nrun 90ms\ntrace A " + second +
                        "\ntrace A off\ntrace A " + second + "\nrun 50ms\n");
  // Tracing twice at once is refused, and stops the script.
  EXPECT_EQ(runner.runScript(in, "t.scn"), 1);
  EXPECT_TRUE(runner.badScenario());
  EXPECT_NE(out.str().find("already tracing into " + first), std::string::npos) << out.str();
  // The end of the script wrote the first one.
  EXPECT_NE(out.str().find("A: trace " + first + " written ("), std::string::npos) << out.str();
  // Ending the script closed A's trace, so the board no longer holds a trace path.
  EXPECT_TRUE(world.board("A").tracePath().empty());
  std::ifstream file(first);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_TRUE(text.starts_with("$comment")) << text.substr(0, 200);
  EXPECT_NE(text.find("$timescale 1 ns $end"), std::string::npos);
  // From the board's time at the line on (its first call boundary past 10 ms).
  const auto dump = text.find("\n$dumpvars\n");
  ASSERT_NE(dump, std::string::npos);
  const auto stampAt = text.rfind("\n#", dump);
  ASSERT_NE(stampAt, std::string::npos);
  const Nanos start = std::stoull(text.substr(stampAt + 2, dump - stampAt - 2));
  // The board reaches the script time only at its next call boundary. The start must therefore be
  // at or after 10 ms and less than 100 microseconds past it.
  EXPECT_GE(start, 10 * kMilli);
  EXPECT_LT(start, 10 * kMilli + 100 * kMicro);
  EXPECT_NE(text.find(" PB6 $end"), std::string::npos);

  // The runner stays usable after a bad scenario. Adding B here sets up the check that two boards
  // cannot trace into one file.
  runner.runLine("board B");
  std::istringstream again("trace A " + second + "\nrun 10ms\ntrace A off\nrun 10ms\n");
  // This time the second trace starts, runs 10 ms and is closed by "trace A off". A second "run
  // 10ms" follows, so a clean script returns 0.
  EXPECT_EQ(runner.runScript(again, "u.scn"), 0);
  // One file, one board.
  ASSERT_TRUE(runner.runLine("trace A " + first));
  // A's trace into the first file is still open. B asking for the same file is refused, and the
  // message names A as the board that holds it.
  EXPECT_EQ(runner.run("trace B " + first), ScenarioRunner::Result::Bad);
  EXPECT_NE(out.str().find("trace B: A is tracing into " + first + " already"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("A: trace " + second + " written ("), std::string::npos) << out.str();
  EXPECT_TRUE(std::filesystem::exists(second));
}

TEST(Scenario, WithFilesForbiddenNoLineTouchesAFileItNames) {
  namespace fs = std::filesystem;
  // The directory is cleared and made again, so the count of its entries at the end reflects only
  // this test.
  const fs::path dir = fs::path(::testing::TempDir()) / "rfkit-no-files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream inc(dir / "other.scn");
    inc << "board Z\n";
  }
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.forbidFiles();
  ASSERT_TRUE(runner.runLine("board A"));
  // forbidFiles refuses file paths, but a firmware variant word that names no path still loads a
  // board.
  ASSERT_TRUE(runner.runLine("board B firmware capture")) << "variant words still load";
  ASSERT_TRUE(runner.runLine("run 20ms"));
  const std::string d = dir.string() + "/";
  // Each line would write a file (pcap, vcd, png, plot) or load a module from the directory, and
  // each must be refused.
  for (const std::string& line :
       {"pcap " + d + "air.pcap", "trace A " + d + "a.vcd", "snapshot A " + d + "a.png",
        "snapshot A " + d + "b.png 2 caption", "board C firmware " + d + "lib.so",
        "range-test A B 60dB 62dB frames 1 plot " + d + "r.png"}) {
    EXPECT_EQ(runner.run(line), ScenarioRunner::Result::Bad) << line;
  }
  std::istringstream in("include other.scn\n");
  // other.scn exists in the base directory passed here. So the include fails because files are
  // off, not because the file is absent, and it counts as one bad line.
  EXPECT_EQ(runner.runScript(in, "t.scn", dir), 1);
  EXPECT_NE(out.str().find("files are off"), std::string::npos) << out.str();
  // Only A and B exist. The refused "board C firmware ..." added nothing, and the include never
  // ran, so its "board Z" did not either.
  EXPECT_EQ(world.boards().size(), 2u) << "neither C nor the include's Z was added";
  // Nothing was written into the directory: its only entry is the include file the test made
  // itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1)
      << "only the include file is there";
  expectAllClean(world, "end");
}

TEST(Scenario, ABadLineStopsTheScriptWithFileAndLine) {
  World world;
  std::ostringstream out, err;
  ScenarioRunner runner(world, out);
  runner.setErrorStream(err);
  // The blank line and the comment line still count. So "run 5", which has no unit, is the fifth
  // line, and "run 1s" after it never runs.
  std::istringstream in(
      "board A\nexpect serial A \"nothing\" within 5ms\n\n# note\nrun 5\nrun 1s\n");
  // Two is the failed expectation on the second line plus the bad fifth line.
  EXPECT_EQ(runner.runScript(in, "t.scn"), 2);
  EXPECT_TRUE(runner.badScenario());
  // Refusals go to the error stream, with file and line in compiler style. FAIL lines for
  // expectations go to the normal output.
  EXPECT_NE(err.str().find("t.scn:5: error: bad duration \"5\""), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("FAIL: t.scn:2: serial of A never showed"), std::string::npos)
      << out.str();
  EXPECT_LT(world.now(), kSecond);  // the line after the bad one never ran
}

// Output from before the last power-up (or mark) does not satisfy an
// expectation: a board that no longer starts must not pass on old text.
TEST(Scenario, SerialExpectationsSeeOnlyTheCurrentPowerUp) {
  // With nochip on, the board is power cycled and never prints "rf init OK", so the expectation on
  // the fifth line fails even though the first boot printed it. After the chip is back and the
  // board is cycled again, the text shows. "mark A" then hides that text too, so the unbounded
  // expectation on the tenth line fails at once. That gives two failures.
  int failures = 0;
  const std::string out = runOnce(
      "board A\nrun 1s\nfault A nochip on\npowercycle A\n"
      "expect serial A \"rf init OK\" within 1s\n"
      "fault A nochip off\npowercycle A\nexpect serial A \"rf init OK\" within 1s\n"
      "mark A\nexpect serial A \"rf init OK\"\nexpect-clean A\n",
      &failures);
  EXPECT_EQ(failures, 2) << out;
  EXPECT_NE(out.find("FAIL: test:5: serial of A never showed \"rf init OK\" within 1s"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("A: serial shows \"rf init OK\""), std::string::npos) << out;
  EXPECT_NE(out.find("FAIL: test:10: serial of A never showed \"rf init OK\" (checked at once"),
            std::string::npos)
      << out;
}

// The raw bytes of the stored parameter record are read from flash at FLASH_APP1_PARAMS_ADDR.
// memcpy puts them into a zeroed record, byte for byte as they lie in flash.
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
  // The settings are written to flash before the firmware first runs, so the first boot already
  // reads them.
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
  // Fields not named on the line keep the values from deviceInforDef.
  EXPECT_EQ(+rec.chipType, +deviceInforDef.chipType);  // the rest stays the default
  EXPECT_EQ(+rec.channelStep, +deviceInforDef.channelStep);
  world.run(kSecond);
  // After a second of running, the radio carrier matches channel 31. This shows that the firmware
  // read the record rather than its defaults.
  EXPECT_NEAR(a.radio().terms().carrierHz, 436.1e6, 1.0);  // the firmware booted with them
  EXPECT_NE(out.str().find("A: powered on with stored settings channel 31"), std::string::npos);
  EXPECT_TRUE(runner.runLine("expect-clean A")) << out.str();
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
    // A refused "board" line must not leave a half-made board behind.
    EXPECT_TRUE(world.boards().empty()) << c.line;
  }
}

TEST(ScenarioBoard, RunsTheFirmwareItIsGiven) {
  namespace fs = std::filesystem;
  // A copy of the module stands in for another build. With the default
  // module unreadable, only a board given the copy can start.
  const fs::path dir = fs::temp_directory_path() / ("rfkit-fw-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path other = dir / "other_build.so";
  fs::copy_file(FirmwareImage::defaultPath(), other, fs::copy_options::overwrite_existing);
  std::ofstream(dir / "notes.txt") << "not a module\n";
  // The default module path now names a file that does not exist, so any board without its own
  // firmware path cannot load.
  ASSERT_EQ(::setenv("RFKIT_BOARD_MODULE", (dir / "missing.so").c_str(), 1), 0);

  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  using R = ScenarioRunner::Result;
  // Without a readable default module, "board A" is Bad and adds no board.
  EXPECT_EQ(runner.run("board A"), R::Bad);
  EXPECT_NE(out.str().find("cannot read firmware module"), std::string::npos) << out.str();
  EXPECT_TRUE(world.boards().empty());  // a board that cannot start is not added
  // The copied module loads, and settings can follow the firmware path on the same line.
  EXPECT_EQ(runner.run("board B firmware " + other.string() + " settings channel 31"), R::Ok)
      << out.str();
  // A firmware path to a missing file, a path to a file that is not a module, and "firmware" with
  // no path are each refused. The message for the text file begins with the whole line that was
  // refused.
  EXPECT_EQ(runner.run("board C firmware " + (dir / "none.so").string()), R::Bad);
  EXPECT_EQ(runner.run("board D firmware " + (dir / "notes.txt").string()), R::Bad);
  EXPECT_NE(out.str().find("board D firmware " + (dir / "notes.txt").string() + ": "),
            std::string::npos)
      << out.str();
  EXPECT_EQ(runner.run("board E firmware"), R::Bad);
  // Only B was added out of all the attempts.
  ASSERT_EQ(world.boards().size(), 1u);

  Board& b = world.board("B");
  EXPECT_EQ(b.firmware(), other.string());
  world.run(1 * kSecond);
  EXPECT_NE(b.serialText().find("rf init OK"), std::string::npos) << b.serialText();
  EXPECT_NEAR(b.radio().terms().carrierHz, 436.1e6, 1.0);  // settings stamped by that build
  EXPECT_EQ(runner.run("powercycle B"), R::Ok);            // and it runs it again
  world.run(1 * kSecond);
  // serialAtPowerOn marks where the latest power-up's output begins. Searching from there shows
  // that the text came from the second boot and not from the first.
  EXPECT_NE(b.serialText(b.serialAtPowerOn()).find("rf init OK"), std::string::npos);
  EXPECT_EQ(runner.run("expect-clean B"), R::Ok) << out.str();
  ::unsetenv("RFKIT_BOARD_MODULE");
  fs::remove_all(dir);
}

TEST(Leds, FlashesAreDarkToLitChangesFromAMoment) {
  // Active low: false is lit. The power-up level is not a flash.
  const std::vector<PinEdge> timeline = {{0, false},  {10, true}, {20, false}, {30, true},
                                         {40, false}, {40, true}, {50, false}};
  EXPECT_EQ(flashStarts(timeline, 0), (std::vector<Nanos>{20, 40, 50}));
  EXPECT_EQ(flashStarts(timeline, 20), (std::vector<Nanos>{20, 40, 50}));
  // Starting from 21 drops the flash at 20, and starting from 51 leaves none. A lone edge and an
  // empty timeline give no flashes.
  EXPECT_EQ(flashStarts(timeline, 21), (std::vector<Nanos>{40, 50}));
  EXPECT_TRUE(flashStarts(timeline, 51).empty());
  EXPECT_TRUE(flashStarts({{0, false}}, 0).empty());
  EXPECT_TRUE(flashStarts({}, 0).empty());
}

TEST(ScenarioLeds, NamedStatesAndExpectations) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  using R = ScenarioRunner::Result;
  ASSERT_EQ(runner.run("board A"), R::Ok);
  ASSERT_EQ(runner.run("run 300ms"), R::Ok);
  ASSERT_EQ(runner.run("print leds A"), R::Ok);
  // After 300 ms idle, led1 is reported off with no flashes since power-up, and the buzzer is
  // quiet.
  EXPECT_NE(out.str().find("A: led1 off, 0 flashes since power-up"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("A: buzzer quiet"), std::string::npos) << out.str();
  // This firmware lights no LED while idle.
  EXPECT_EQ(runner.run("expect leds A led1 quiet for 200ms"), R::Ok);
  EXPECT_NE(out.str().find("A led1: quiet for 200ms"), std::string::npos) << out.str();
  // A flash count that is not reached gives Failed, not Bad. The message gives the window in
  // seconds with six decimals: 100 ms prints as 0.100000.
  EXPECT_EQ(runner.run("expect leds A led2 flashes 1 within 100ms"), R::Failed);
  EXPECT_NE(out.str().find("A led2 flashed 0 time(s), not 1, in 0.100000 s"), std::string::npos)
      << out.str();
  const struct {
    const char* line;
    const char* message;
  } bad[] = {
      {"expect leds A led3 flashes 1", "no LED named \"led3\""},
      {"expect leds A led1 flashes 0 within 1s", "number of flashes must be a whole number 1.."},
      {"expect leds A led1 flashes 1 witin 1s", "unexpected \"witin\""},
      {"expect leds A led1 quiet 1s", "usage: expect-leds"},
      {"expect leds A led1 quiet for 1", "bad duration"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(runner.run(c.line), R::Bad) << c.line;
    EXPECT_NE(out.str().find(c.message), std::string::npos) << c.line << " -> " << out.str();
  }
  EXPECT_EQ(runner.run("expect-clean A"), R::Ok) << out.str();
}

// print serial: one line per firmware line, each stamped with the board time
// of its first byte, in order.
TEST(Scenario, PrintSerialGivesOneLinePerFirmwareLine) {
  int failures = 0;
  // The sent text holds a newline, so it reaches the firmware as two lines. With the boot output,
  // at least three serial lines are expected.
  const std::string out =
      runOnce("board A\nrun 1s\nsend A \"x\\ny\"\nrun 200ms\nprint serial A\n", &failures);
  EXPECT_EQ(failures, 0);
  const auto head = out.find("A: serial, ");
  ASSERT_NE(head, std::string::npos) << out;
  // Reading starts after the header line "A: serial, ...". Every line after it must be a serial
  // line.
  std::istringstream lines(out.substr(out.find('\n', head) + 1));
  std::string line;
  double last = -1;
  int n = 0;
  bool init = false;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.substr(0, 1), "[") << line;
    // Each line opens with "[" and the board time in seconds. Times must not go back and must stay
    // below 1.2 s, which is the whole 1 s plus 200 ms run.
    const double t = std::stod(line.substr(1));
    EXPECT_GE(t, last) << line;
    EXPECT_LT(t, 1.2) << line;
    last = t;
    EXPECT_EQ(line.substr(line.find(']') + 1, 5), " A | ") << line;
    // Line ends split the output into lines and are never printed as escapes.
    EXPECT_EQ(line.find('\\'), std::string::npos) << "no escaped line ends: " << line;
    init = init || line.ends_with("A | rf init OK");
    ++n;
  }
  EXPECT_TRUE(init) << out;
  EXPECT_GE(n, 3) << out;
  // The header gives the same count of lines that was read here.
  EXPECT_NE(out.find(std::to_string(n) + " lines"), std::string::npos) << out;
}

// A range test says what makes its figures meaningless: boards not booted,
// a receiver that answers; a sound one says nothing of the sort.
TEST(Scenario, RangeTestWarnsAboutUnsoundSetups) {
  const struct {
    std::string script;
    std::vector<std::string> warnings;
  } cases[] = {
      {"board A\nboard B\n",
       {"A has not reported \"rf init OK\"", "B has not reported \"rf init OK\"", "B transmitted"}},
      {"board A\nboard B\nrun 1s\n", {"B transmitted", "put B in the packet-receive test"}},
      {"board A\nboard B\nrun 1s\npress B ok\npress B down\npress B ok\npress B ok\n", {}},
  };
  for (const auto& c : cases) {
    World world;
    std::ostringstream out, err;
    ScenarioRunner runner(world, out);
    runner.setErrorStream(err);
    std::istringstream in(c.script + "range-test A B 90dB 90dB frames 3 bytes 12\n");
    // Warnings go to the error stream but are not failures, so each script returns 0. With first
    // and last both 90 dB, the table has one row.
    EXPECT_EQ(runner.runScript(in, "t.scn"), 0) << err.str();
    for (const auto& w : c.warnings) {
      EXPECT_NE(err.str().find(w), std::string::npos) << err.str();
    }
    if (c.warnings.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_NE(err.str().find("warning: range-test: "), std::string::npos) << err.str();
    }
    EXPECT_NE(out.str().find("   90.0 dB"), std::string::npos) << out.str();
  }
}

// Ink that is no text (the logo, the Chinese line of the first screen)
// prints as full blocks, never as a question mark.
TEST(Scenario, InkWithoutTextPrintsAsBlocks) {
  int failures = 0;
  // The first screen is drawn 0.42 s after power-on.
  const std::string out = runOnce("board A\nrun 600ms\nscreen A\n", &failures);
  EXPECT_EQ(failures, 0);
  EXPECT_NE(out.find("A: row 1 |\u2588\u2588"), std::string::npos) << out;
  EXPECT_NE(out.find("QX7105S433N0S1"), std::string::npos) << out;
  EXPECT_EQ(out.find('?'), std::string::npos) << out;
}

TEST(Scenario, EverySeedIsTakenExactly) {
  // The seeds are zero, the largest unsigned 64-bit value, and a value above the signed 64-bit
  // maximum. Each must be taken and echoed back digit for digit, which needs unsigned 64-bit
  // parsing with no rounding through floating point.
  for (const std::string seed : {"0", "18446744073709551615", "12345678901234567890"}) {
    World world;
    std::ostringstream out;
    ScenarioRunner runner(world, out);
    ASSERT_TRUE(runner.runLine("seed " + seed)) << out.str();
    EXPECT_NE(out.str().find("air: seed " + seed + "\n"), std::string::npos) << out.str();
  }
}

// Every expectation is kept with its file, line and verdict, and written to
// the event log with the serial lines and air frames around it.
TEST(Scenario, ExpectationsAndEventsAreRecorded) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "events.json";
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  {
    EventLog events(path.string());
    runner.setEventLog(&events);
    // The fourth script line has leading spaces and a trailing comment. Its recorded text drops
    // the spaces but keeps the comment. The pong expectation on the seventh line fails, so
    // runScript returns 1.
    std::istringstream in(
        "board A\nboard B\nrun 1s\n  expect serial A \"rf init OK\"  # booted\n"
        "send A \"ping\"\nexpect air \"ping\" within 200ms\nexpect serial B \"pong\" within "
        "10ms\nrun 100ms\n");
    EXPECT_EQ(runner.runScript(in, "e.scn"), 1);
    events.catchUp(world, true);
  }
  const auto& e = runner.expectations();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].line, 4);
  EXPECT_EQ(e[0].text, "expect serial A \"rf init OK\"  # booted");
  EXPECT_TRUE(e[0].passed);
  EXPECT_EQ(e[1].line, 6);
  EXPECT_TRUE(e[1].passed);
  EXPECT_EQ(e[2].line, 7);
  EXPECT_FALSE(e[2].passed);
  EXPECT_NE(e[2].message.find("never showed \"pong\""), std::string::npos);
  EXPECT_EQ(e[2].file, "e.scn");

  std::ifstream in(path);
  std::string line;
  int expectations = 0, serial = 0, air = 0;
  while (std::getline(in, line)) {
    EXPECT_TRUE(line.starts_with("{\"event\":\"") && line.ends_with("}")) << line;
    if (line.starts_with("{\"event\":\"expectation\"")) {
      ++expectations;
      EXPECT_NE(line.find("\"file\":\"e.scn\""), std::string::npos) << line;
    }
    if (line.find("\"line\":7,") != std::string::npos) {
      EXPECT_NE(line.find("\"verdict\":\"fail\""), std::string::npos) << line;
    }
    if (line.starts_with("{\"event\":\"serial\",\"board\":\"A\"") &&
        line.find("\"text\":\"rf init OK\"") != std::string::npos)
      ++serial;
    // The air event for the ping lists B first among its receivers.
    if (line.starts_with("{\"event\":\"air\"") &&
        line.find("\"payload\":\"ping\"") != std::string::npos) {
      ++air;
      EXPECT_NE(line.find("\"receivers\":[{\"board\":\"B\""), std::string::npos) << line;
    }
  }
  EXPECT_EQ(expectations, 3);
  EXPECT_EQ(serial, 1);
  EXPECT_EQ(air, 1);
  // B's answer may be mid-transfer on its radio's bus at the last instant.
  world.runUntil(
      [&] { return world.board("B").radio().atRest() && world.board("A").radio().atRest(); },
      kMilli, 10 * kMicro);
  expectAllClean(world, "events");
}

// A restored world shows its serial output, its frames and its time again,
// and the expectations look where they looked when it was saved: a branch
// finds the same text and the same frame again. The event log writes what
// a branch does anew.
TEST(Scenario, SaveAndRestoreBranchOneSetUp) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "branches.json";
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  {
    EventLog events(path.string());
    runner.setEventLog(&events);
    // The world is saved at 1 s, and the same branch (send, see it on the air, see it on B's
    // serial) runs twice from that save. "restore booted" twice in a row is accepted. After the
    // last restore only 300 ms run, so the clock ends at exactly 1.3 s.
    std::istringstream in(
        "board A\nboard B\nrun 1s\nsave booted\n"
        "send A \"ping\"\nexpect air \"ping\" within 200ms\nexpect serial B \"ping\" within "
        "200ms\nrestore booted\n"
        "send A \"ping\"\nexpect air \"ping\" within 200ms\nexpect serial B \"ping\" within "
        "200ms\nrestore booted\nrestore booted\nrun 300ms\n");
    EXPECT_EQ(runner.runScript(in, "b.scn"), 0) << out.str();
    events.catchUp(world, true);
  }
  const std::string text = out.str();
  EXPECT_NE(text.find("[    1.000000] saved booted\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[    1.000000] restored booted (from 1."), std::string::npos) << text;
  // Both branches put the same frame on the air at the same time.
  const auto first = text.find("air: A sent");
  ASSERT_NE(first, std::string::npos) << text;
  // The first "air: A sent" line holds its timestamp and frame. Finding the whole line again later
  // shows that the second branch sent the same frame at the same time.
  const std::string line = text.substr(first, text.find('\n', first) - first);
  EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
  EXPECT_EQ(world.now(), 1300 * kMilli);
  // After the final restore, B's serial is back to the state at the save, which was before any
  // ping.
  EXPECT_EQ(world.board("B").serialText().find("ping"), std::string::npos);

  std::ifstream json(path);
  std::string l;
  int air = 0;
  while (std::getline(json, l)) air += l.find("\"payload\":\"ping\"") != std::string::npos;
  // Exactly two ping frames are logged, one per branch. The run after the last restore sends
  // nothing.
  EXPECT_EQ(air, 2);
  expectAllClean(world, "branches");
}

TEST(Scenario, RestoreRefusesWhatItCannotPutBack) {
  int failures = 0;
  // Restore is refused in several cases: nothing was saved yet, a board was added since the save,
  // a board was power cycled since, or the name is unknown (the message then lists the saved
  // names).
  std::string out = runOnce("board A\nrestore start\n", &failures);
  EXPECT_NE(out.find("restore: nothing saved as start (nothing saved yet)"), std::string::npos)
      << out;
  out = runOnce("board A\nsave start\nboard B\nrestore start\n", &failures);
  EXPECT_NE(out.find("boards added since cannot go back"), std::string::npos) << out;
  out = runOnce("board A\nsave start\npowercycle A\nrestore start\n", &failures);
  EXPECT_NE(out.find("A was powered off or on since the snapshot"), std::string::npos) << out;
  out = runOnce("board A\nsave start\nrestore other\n", &failures);
  EXPECT_NE(out.find("(saved: start)"), std::string::npos) << out;
  // A save name with a dot is refused and counts as one failure.
  out = runOnce("board A\nsave a.b\n", &failures);
  EXPECT_EQ(failures, 1);
}

// The watcher stops a long run promptly, with the world where it got to.
TEST(Scenario, TheWatcherInterruptsALongRun) {
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  int polls = 0;
  // The watcher is called while the clock runs. An exception it throws leaves the runner and stops
  // the script where it is.
  runner.setWatcher([&] {
    ++polls;
    if (world.now() >= 2 * kSecond) throw Interrupted("stop");
  });
  std::istringstream in("board A\nrun 1000s\nboard B\n");
  EXPECT_THROW(runner.runScript(in, "w.scn"), Interrupted);
  // The run must stop within 100 ms of simulated time after 2 s. At least 20 polls in those 2 s
  // agree with a call roughly every 100 ms.
  EXPECT_GE(world.now(), 2 * kSecond);
  EXPECT_LE(world.now(), 2 * kSecond + 100 * kMilli);
  // The runner still reports the interrupted "run" as the current line, and the "board B" after it
  // never ran.
  EXPECT_EQ(runner.current().line, 2);
  EXPECT_EQ(world.boards().size(), 1u);
  EXPECT_GE(polls, 20);
  // Waits poll too.
  runner.setWatcher([&] {
    if (world.now() >= 3 * kSecond) throw Interrupted("stop");
  });
  // A waiting expectation also calls the watcher, and it must stop within 1 ms after 3 s rather
  // than wait out its 100 s.
  EXPECT_THROW(runner.run("expect serial A \"never\" within 100s"), Interrupted);
  EXPECT_LE(world.now(), 3 * kSecond + kMilli);
  expectAllClean(world, "watcher");
}

}  // namespace
}  // namespace rfkit::sim
