// include and named sequences: where lines come from, and what a mistake in
// either says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/clean_boards.h"
#include "sim/scenario/scenario.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

class Sequences : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory named after the test, so scripts from different tests never
    // mix.
    dir_ = fs::path(::testing::TempDir()) /
           ("rfkit-seq-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by an earlier run are removed before the library folder is created.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "lib");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void file(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before run
    // reads it. Writing it again replaces the old text.
    std::ofstream(dir_ / name) << text;
  }
  // Runs main.scn as rfkit-sim would (named by its path).
  int run(ScenarioRunner& runner) {
    const fs::path main = dir_ / "main.scn";
    std::ifstream in(main);
    // The path passed here is the name that error messages and expectation origins report for
    // main.scn.
    return runner.runScript(in, main.string());
  }
  fs::path dir_;
};

TEST_F(Sequences, ArgumentsAreSubstitutedAndOriginsKept) {
  // The library includes its neighbour by a name relative to itself.
  file("lib/boot.scn",
       "include keys.scn\n"
       "define booted BOARD\n"
       "expect serial BOARD \"rf init OK\" within 1s\n"
       "end\n");
  file("lib/keys.scn",
       "define greet BOARD TEXT\n"
       "send BOARD \"${TEXT}-from-BOARD\"   # a word inside a word is replaced too\n"
       "end\n");
  file("main.scn",
       "include lib/boot.scn\n"
       "board A\nboard B\n"
       "booted A\n"
       "booted B\n"
       "greet A hi\n"
       "expect serial B \"hi-from-BOARD\" within 1s\n");
  World world;
  std::ostringstream out, err;
  ScenarioRunner runner(world, out);
  runner.setErrorStream(err);
  EXPECT_EQ(run(runner), 0) << out.str() << err.str();
  EXPECT_FALSE(runner.badScenario()) << err.str();
  // Quoted text is one word: only a whole word or ${PARAM} is replaced.
  EXPECT_NE(out.str().find("A: sent \"hi-from-BOARD\""), std::string::npos) << out.str();
  const auto& e = runner.expectations();
  ASSERT_EQ(e.size(), 3u);
  // Included files are reported by their normalized path, so the expected string is normalized
  // too.
  const std::string lib = (dir_ / "lib" / "boot.scn").lexically_normal().string();
  const std::string main = (dir_ / "main.scn").string();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(e[i].file, lib);
    EXPECT_EQ(e[i].line, 3);
    EXPECT_EQ(e[i].calledAt, "booted called at " + main + ":" + std::to_string(4 + i));
    EXPECT_TRUE(e[i].passed);
  }
  EXPECT_EQ(e[2].file, main);
  EXPECT_EQ(e[2].line, 7);
  EXPECT_TRUE(e[2].calledAt.empty());
  // The expectation stops the run as B's line comes out, maybe inside a chip
  // exchange of B's answer.
  EXPECT_TRUE(
      world.runUntil([&] { return world.board("B").radio().atRest(); }, 10 * kMilli, 100 * kMicro));
  expectAllClean(world, "sequences");
}

TEST_F(Sequences, AFailureInsideNamesTheBodyLineAndTheCall) {
  file("lib/checks.scn", "define quiet BOARD\n\nexpect serial BOARD \"never\" within 10ms\nend\n");
  file("main.scn", "include lib/checks.scn\nboard A\nquiet A\nrun 10ms\n");
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  // A failed expectation returns 1 without marking the scenario bad.
  EXPECT_EQ(run(runner), 1);
  EXPECT_FALSE(runner.badScenario());
  const std::string where = (dir_ / "lib" / "checks.scn").lexically_normal().string() +
                            ":3 (in quiet called at " + (dir_ / "main.scn").string() + ":3)";
  EXPECT_NE(out.str().find("FAIL: " + where + ": serial of A never showed \"never\""),
            std::string::npos)
      << out.str();
  expectAllClean(world, "sequences");
}

// Each script is wrong; the run stops with a message naming the places.
TEST_F(Sequences, MistakesNameBothPlaces) {
  const std::string main = (dir_ / "main.scn").string();
  const std::string lib = (dir_ / "lib" / "a.scn").lexically_normal().string();
  const struct {
    std::string library;  // lib/a.scn
    std::string script;   // main.scn
    std::string message;
  } cases[] = {
      {"define two X Y\nrun 1ms\nend\n", "include lib/a.scn\ntwo A\n",
       main + ":2: error: two takes 2 arguments (X Y), not 1; defined at " + lib + ":1"},
      {"include ../main.scn\n", "include lib/a.scn\n",
       "include cycle: main.scn -> a.scn -> main.scn"},
      {"", "include lib/missing.scn\n", "include: cannot open"},
      {"", "include /dev/zero\n", "include: /dev/zero is not a regular file"},
      {"", "include lib\n", "lib is a directory"},
      {"define open X\nrun 1ms\n", "include lib/a.scn\n",
       lib + ":1: error: define open has no end"},
      {"", "board A\nend\n", main + ":2: error: end without a define"},
      {"define outer\ndefine inner\nend\n", "include lib/a.scn\n",
       lib + ":2: error: define inside the define of outer (at " + lib + ":1)"},
      {"", "define run X\nend\n", "define run: a command has that name"},
      {"define twice\nend\n", "include lib/a.scn\ndefine twice\nend\n",
       main + ":2: error: define twice: defined already at " + lib + ":1"},
      {"define loop\nloop\nend\n", "include lib/a.scn\nloop\n",
       "does loop (defined at " + lib + ":1) call itself?"},
      {"define pressit B\npress B enter\nend\n", "include lib/a.scn\nboard A\npressit A\n",
       lib + ":2 (in pressit called at " + main + ":3): error: no key named \"enter\""},
  };
  // Both files are rewritten for each case, and each case gets a fresh World and runner, so a case
  // sees only its own text.
  for (const auto& c : cases) {
    file("lib/a.scn", c.library);
    file("main.scn", c.script);
    World world;
    std::ostringstream out, err;
    ScenarioRunner runner(world, out);
    runner.setErrorStream(err);
    // Only a nonzero exit is required; the exact code for a bad scenario is not pinned.
    EXPECT_GE(run(runner), 1) << c.script;
    EXPECT_TRUE(runner.badScenario()) << c.script;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.script << "\n" << err.str();
    // Every error also reports the line where the run stopped.
    EXPECT_NE(err.str().find("stopped at line"), std::string::npos) << err.str();
    // A script mistake must leave every board clean.
    expectAllClean(world, c.script);
  }
}

// A second script that includes the same library defines the same thing.
TEST_F(Sequences, TheSameLibraryMayBeReadAgain) {
  file("lib/a.scn", "define settle\nrun 10ms\nend\n");
  file("main.scn", "include lib/a.scn\ninclude lib/a.scn\nboard A\nsettle\n");
  World world;
  std::ostringstream out, err;
  ScenarioRunner runner(world, out);
  runner.setErrorStream(err);
  EXPECT_EQ(run(runner), 0) << err.str();
  // The same runner and World run the script again. The board line fails because A already exists,
  // but defining settle a second time from the same library is not an error.
  EXPECT_EQ(run(runner), 1) << err.str();  // board A exists already
  EXPECT_NE(err.str().find("board A exists already"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("defined already"), std::string::npos) << err.str();
  expectAllClean(world, "sequences");
}

}  // namespace
}  // namespace rfkit::sim
