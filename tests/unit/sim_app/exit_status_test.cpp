// rfkit-sim's exit status as a script or CI job sees it: 0 all well, 1 an
// expectation failed, 2 the command line or the scenario is wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class ExitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rfkit-exit-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // Exit status of rfkit-sim with these arguments (output discarded); -1 when
  // it did not exit normally (a crash or abort).
  int run(const std::string& args) {
    const std::string cmd = std::string("timeout 60 ") + RFKIT_SIM_EXE + " " + args +
                            " >/dev/null 2>" + (dir_ / "err.txt").string() + " </dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string errors() {
    std::ifstream in(dir_ / "err.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(ExitStatus, EachOutcomeHasItsCode) {
  const std::string good = file("good.scn", "board A\nrun 1s\nexpect serial A \"rf init OK\"\n");
  const std::string failing =
      file("fail.scn", "board A\nexpect serial A \"never printed\" within 10ms\n");
  const std::string bad = file("bad.scn", "board A\nrun 5\n");
  const std::string empty = file("empty.scn", "# only a comment\n\n");
  const struct {
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {good, 0, ""},
      {"--list-commands", 0, ""},
      {failing, 1, ""},
      {bad, 2, "bad.scn:2: error: bad duration \"5\""},
      {"", 2, "nothing to do"},
      {dir_.string(), 2, "is a directory"},
      {empty, 2, "holds no commands"},
      {(dir_ / "missing.scn").string(), 2, "cannot open"},
      {"--no-such-option " + good, 2, ""},
      {"--pty A " + good + " --for 200ms", 0, ""},  // the scenario is not taken for a board
      {"--pty A --pty A " + good, 2, "give each board once"},
      {"--pty A --for abc " + good, 2, "--for: bad duration"},
      {"--pty A --for -1s " + good, 2, "--for: bad duration"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.args << "\n" << errors();
    EXPECT_NE(errors().find(c.message), std::string::npos) << c.args << "\n" << errors();
  }
}

}  // namespace
