// rfkit-sim's exit status as a script or CI job sees it: 0 all well, 1 an
// expectation failed, 2 the command line or the scenario is wrong.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture giving each test a scratch directory: file() writes inputs there, run() starts the
// simulator with stderr captured there, errors() reads that capture back.
class ExitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins process id and test name, so separate test processes and successive tests do
    // not share files; pid 4242 running EachOutcomeHasItsCode gives
    // rfkit-exit-4242-EachOutcomeHasItsCode under the temp directory.
    dir_ = fs::temp_directory_path() /
           ("rfkit-exit-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path reaches the simulator.
    std::ofstream(p) << text;
    return p.string();
  }
  // Exit status of rfkit-sim with these arguments (output discarded); -1 when
  // it did not exit normally (a crash or abort).
  int run(const std::string& args) {
    // Runs through the shell: args is pasted in unquoted, so the shell splits it into separate
    // arguments; timeout ends a hung run after 60 seconds, stdout is dropped, stderr overwrites
    // err.txt each time, and stdin is empty so nothing waits for input.
    const std::string cmd = std::string("timeout 60 ") + RFKIT_SIM_EXE + " " + args +
                            " >/dev/null 2>" + (dir_ / "err.txt").string() + " </dev/null";
    const int status = std::system(cmd.c_str());
    // system() returns a wait status; only a normal exit of the shell yields a code, anything else
    // maps to -1, which no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string errors() {
    std::ifstream in(dir_ / "err.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

// Each case pairs arguments with an exit status and a fragment stderr must contain; an empty
// fragment is found in any text, so those cases check the status alone.
TEST_F(ExitStatus, EachOutcomeHasItsCode) {
  const std::string good = file("good.scn", "board A\nrun 1s\nexpect serial A \"rf init OK\"\n");
  // Waits only 10 ms for text the board never prints, so the expectation fails and the run exits
  // 1.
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
      // Options of a mode not asked for, and output paths that cannot be written,
      // are refused before anything runs.
      {"--for 1s " + good, 2, "--for belongs to the pseudo-terminal session"},
      {"--air-log a.txt " + good, 2, "--air-log belongs to the pseudo-terminal session"},
      {"--speed 2 " + good, 2, "--speed belongs to the interactive view"},
      {"--view text " + good, 2, "--view belongs to the interactive view"},
      {"--pcap /nonexistent-dir/a.pcap " + good, 2, "--pcap /nonexistent-dir/a.pcap: no directory"},
      {"--json /nonexistent-dir/a.json " + good, 2, "--json /nonexistent-dir/a.json: no directory"},
      {"--junit " + dir_.string() + " " + good, 2, "is a directory"},
      {"--pty a --for 100ms " + good, 2, "--pty a: no board a in the scenario (boards: A)"},
      {"--pty3 b --for 100ms " + good, 2, "--pty3 b: no board b"},
      {"--pty A --pty RX1 --for 100ms " + good, 0, ""},
  };
  // Status and message come from the same run, since the next run() overwrites err.txt.
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.code) << c.args << "\n" << errors();
    EXPECT_NE(errors().find(c.message), std::string::npos) << c.args << "\n" << errors();
  }
}

// Output reaches a pipe line by line while the run goes on, and Ctrl-C ends
// it with where it got to, the expectations so far and the clean check.
TEST_F(ExitStatus, PipedOutputFlowsAndCtrlCSummarises) {
  // The last command runs far longer than the test waits, so only SIGINT ends it; the two
  // expectations before it settle first, one passing, one failing after 10 ms.
  const std::string scn = file("long.scn",
                               "board A\nrun 1s\nexpect serial A \"rf init OK\"\n"
                               "expect serial A \"never\" within 10ms\nrun 100000s\n");
  const std::string junit = (dir_ / "report.xml").string();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // fork and exec rather than system(), so pid is the simulator itself and SIGINT goes to it, not
  // to a shell.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // In the child, stdout becomes the pipe's write end and both original ends are closed;
  // _exit(127) runs only if execl fails and skips the test framework's exit handlers.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(RFKIT_SIM_EXE, RFKIT_SIM_EXE, scn.c_str(), "--junit", junit.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // The lines before the long run arrive while it runs.
  std::string seen;
  char buf[512];
  // Reads until the failing expectation's "never showed" arrives; end of file or a read error
  // stops early, and the assertion below then shows what was seen.
  while (seen.find("never showed") == std::string::npos) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  ASSERT_NE(seen.find("A: serial shows \"rf init OK\""), std::string::npos) << seen;
  ::kill(pid, SIGINT);
  // After SIGINT, reads to end of file, which comes when the simulator exits and its stdout
  // closes.
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << seen;
  // 130 is 128 plus SIGINT's number 2, the shell's convention for an interrupted command.
  EXPECT_EQ(WEXITSTATUS(status), 130) << seen;
  EXPECT_NE(seen.find("interrupted at board time "), std::string::npos) << seen;
  EXPECT_NE(seen.find("long.scn:5"), std::string::npos) << seen;
  EXPECT_NE(seen.find("A: clean"), std::string::npos) << seen;
  // Two passed, the banner and the clean check, and one failed, the 10 ms expectation.
  EXPECT_NE(seen.find("2 expectation(s) passed, 1 failed"), std::string::npos) << seen;
  std::ifstream xml(junit);
  const std::string report((std::istreambuf_iterator<char>(xml)), {});
  // The clean check is a test case of its own.
  EXPECT_NE(report.find("tests=\"3\" failures=\"1\""), std::string::npos) << report;
  EXPECT_NE(report.find("name=\"clean check expect-clean A\""), std::string::npos) << report;
}

// A CI reads one test case per expectation, and every event as a JSON line.
TEST_F(ExitStatus, ReportsForACi) {
  // The last expect looks for <&> on A's screen and fails, making the run exit 1, while its
  // characters exercise XML escaping in the report.
  const std::string scn = file("ci.scn",
                               "board A\nboard B\nrun 1s\nexpect serial A \"rf init OK\"\n"
                               "send A \"ping\"\nexpect air \"ping\" within 1s\n"
                               "expect screen A row 1 \"<&>\"\n");
  const std::string json = (dir_ / "events.json").string();
  const std::string junit = (dir_ / "report.xml").string();
  EXPECT_EQ(run(scn + " --json " + json + " --junit " + junit), 1) << errors();
  std::ifstream xml(junit);
  const std::string report((std::istreambuf_iterator<char>(xml)), {});
  EXPECT_TRUE(report.starts_with("<?xml version=\"1.0\"")) << report;
  std::size_t cases = 0;
  for (auto at = report.find("<testcase "); at != std::string::npos;
       at = report.find("<testcase ", at + 1))
    ++cases;
  EXPECT_EQ(cases, 3u) << report;
  EXPECT_NE(report.find("tests=\"3\" failures=\"1\""), std::string::npos) << report;
  EXPECT_NE(report.find("line=\"7\""), std::string::npos) << report;
  // The payload must appear as entities and the raw <&> nowhere.
  EXPECT_NE(report.find("&lt;&amp;&gt;"), std::string::npos) << report;
  EXPECT_EQ(report.find("<&>"), std::string::npos) << report;
  EXPECT_NE(report.find("<failure message=\"screen of A never showed"), std::string::npos)
      << report;

  std::ifstream events(json);
  std::string line;
  std::size_t expectations = 0, air = 0, serial = 0;
  // Every line must be one JSON object whose first key is event; the counts below rely on that key
  // coming first.
  while (std::getline(events, line)) {
    EXPECT_TRUE(line.starts_with("{\"event\":") && line.ends_with("}")) << line;
    expectations += line.starts_with("{\"event\":\"expectation\"") ? 1 : 0;
    air += line.starts_with("{\"event\":\"air\"") ? 1 : 0;
    serial += line.starts_with("{\"event\":\"serial\"") ? 1 : 0;
  }
  EXPECT_EQ(expectations, 3u);
  EXPECT_GE(air, 1u);
  EXPECT_GE(serial, 6u);
}

// The manual page shipped in docs/ is the one the option table gives.
TEST_F(ExitStatus, TheShippedManualPageIsCurrent) {
  const std::string made = (dir_ / "rfkit-sim.1").string();
  ASSERT_EQ(std::system((std::string(RFKIT_SIM_EXE) + " --man > " + made).c_str()), 0);
  // Reads a whole file; a missing one yields an empty string, so the comparison fails instead of
  // throwing.
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string shipped = read(RFKIT_SOURCE_DIR "/docs/rfkit-sim.1");
  EXPECT_EQ(read(made), shipped) << "regenerate it: make man";
  // Words in roff source form, where each hyphen is written backslash-hyphen; the C++ literal
  // doubles each backslash.
  for (const char* word : {"\\-\\-json", "\\-\\-junit", "\\-\\-version", "include FILE",
                           "define NAME", ".SH EXIT STATUS"}) {
    EXPECT_NE(shipped.find(word), std::string::npos) << word;
  }
  const std::string version = (dir_ / "version.txt").string();
  // --version must exit 0 and name the simulator, an absolute firmware module path and the board
  // library's build line.
  ASSERT_EQ(std::system((std::string(RFKIT_SIM_EXE) + " --version > " + version).c_str()), 0);
  const std::string v = read(version);
  EXPECT_TRUE(v.starts_with("rfkit-sim ")) << v;
  EXPECT_NE(v.find("firmware module: /"), std::string::npos) << v;
  EXPECT_NE(v.find("librfkit_board.so (built "), std::string::npos) << v;
}

}  // namespace
