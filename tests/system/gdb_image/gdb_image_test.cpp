// gdb-multiarch on an image board through its GDB server, as through a probe
// on a real board: a breakpoint in the receive handler stops board B when
// A's frame arrives; backtrace, a local, step, finish, and the scenario runs
// on to its end with every board clean.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/clean_boards.h"
#include "sim/scenario/scenario.h"
#include "sim/world/image_core.h"
#include "sim/world/world.h"

extern char** environ;

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

std::string findGdb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const fs::path p = fs::path(dir) / "gdb-multiarch";
    if (fs::exists(p)) return p.string();
  }
  return {};
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// gdb-multiarch in batch mode on the board image, its output into `log`.
pid_t spawnGdb(const std::string& gdb, const fs::path& script, const fs::path& log) {
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string elf = ImageCore::imagePath("");
  std::vector<std::string> args = {gdb, "-batch", "-nx", "-x", script.string(), elf};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid, gdb.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits up to a minute for gdb to end; kills it after that.
bool awaitExit(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

TEST(GdbOnImage, BreaksInTheReceiveHandlerStepsAndRunsToTheEnd) {
  const std::string gdb = findGdb();
  if (gdb.empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
  const fs::path work = fs::path(::testing::TempDir()) / "rfkit-gdb-image";
  fs::create_directories(work);

  World world;
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B", nullptr, ImageCore::imagePath(""));
  const int port = b.serveGdb("127.0.0.1", 0);
  ASSERT_GT(port, 0);

  const fs::path script = work / "session.gdb", log = work / "gdb.log";
  {
    std::ofstream s(script);
    s << "set pagination off\n"
         "set confirm off\n"
         "target extended-remote :"
      << port
      << "\n"
         "info registers xpsr msp primask basepri\n"
         "break rfRx_callback\n"
         "continue\n"
         "bt\n"
         "print status\n"
         "print/x packet.len\n"
         "step\n"
         "finish\n"
         "delete\n"
         "continue\n";
  }
  const pid_t pid = spawnGdb(gdb, script, log);
  ASSERT_GT(pid, 0);

  // The scenario: B in the receive test, A bridges a frame onto the air.
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  std::istringstream scn(
      "run 1s\n"
      "press B ok\n"
      "press B down\n"
      "press B ok\n"
      "press B ok\n"
      "send A \"00001-x\"\n"
      "expect screen B row 3 \"100.0%\" within 500ms\n"
      "send A \"00002-x\"\n"
      "expect screen B row 3 \"000002\" within 500ms\n");
  EXPECT_EQ(runner.runScript(scn, "gdb.scn"), 0) << out.str();
  b.endGdb();  // gdb, waiting in its last continue, hears the program ended

  EXPECT_TRUE(awaitExit(pid)) << "gdb did not end";
  const std::string text = readFile(log);
  SCOPED_TRACE(text);
  const auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
  // Stopped in the handler, with its source line.
  EXPECT_TRUE(has(", rfRx_callback (status="));
  EXPECT_TRUE(has("rf_test_ctrl.cpp:"));
  // The backtrace runs from the handler back into the main loop.
  EXPECT_TRUE(has("#0  rfRx_callback"));
  EXPECT_TRUE(has(" in main () at "));
  EXPECT_TRUE(has("$1 = 0 '\\000'"));  // status: a frame received
  // step goes to the next line of the handler; finish back to its caller.
  EXPECT_TRUE(has("rfRecvPacket = packet;"));
  EXPECT_NE(text.find("in myRadio_deliver", text.find("rfRecvPacket = packet;")),
            std::string::npos);
  // The system registers an M-profile debugger shows.
  EXPECT_TRUE(has("primask"));
  EXPECT_TRUE(has("msp "));
  EXPECT_TRUE(has("exited normally"));
  EXPECT_FALSE(has("Error")) << "a command of the session failed";
  expectAllClean(world);
  (void)a;
}

// A watchpoint on a global the tick writes, a reset to the vector, `load`
// of the same image, and Ctrl-C (SIGINT to gdb) while the board runs.
TEST(GdbOnImage, WatchesResetsLoadsAndStopsOnCtrlC) {
  const std::string gdb = findGdb();
  if (gdb.empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
  const fs::path work = fs::path(::testing::TempDir()) / "rfkit-gdb-image-2";
  fs::create_directories(work);
  World world;
  Board& b = world.addBoard("B", nullptr, ImageCore::imagePath(""));
  const int port = b.serveGdb("127.0.0.1", 0);
  const fs::path script = work / "session.gdb", log = work / "gdb.log";
  {
    std::ofstream s(script);
    s << "set pagination off\n"
         "set confirm off\n"
         "target extended-remote :"
      << port
      << "\n"
         "break app_loopPass\n"
         "continue\n"
         "delete\n"
         "watch timerEventMask\n"
         "continue\n"
         "delete\n"
         "monitor reset halt\n"
         "maintenance flush register-cache\n"
         "info symbol $pc\n"
         "load\n"
         "info symbol $pc\n"
         "continue\n"
         "info symbol $pc\n"
         "detach\n";
  }
  const pid_t pid = spawnGdb(gdb, script, log);
  ASSERT_GT(pid, 0);
  // Ctrl-C once gdb waits in its last continue: the board has run a while.
  std::thread interrupter([&] {
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string text = readFile(log);
      if (text.find("Start address") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(pid, SIGINT);
        return;
      }
    }
  });
  // Board time for the whole session; the world stops while gdb holds B.
  bool reaped = false;
  for (int i = 0; i < 200 && !b.halted() && !reaped; ++i) {
    world.run(20 * kMilli);
    reaped = waitpid(pid, nullptr, WNOHANG) == pid;
  }
  interrupter.join();
  const bool ended = reaped || awaitExit(pid);
  EXPECT_TRUE(ended) << "gdb did not end";
  const std::string text = readFile(log);
  SCOPED_TRACE(text);
  const auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
  EXPECT_TRUE(has("Hardware watchpoint 2: timerEventMask"));
  EXPECT_TRUE(has("Old value = "));
  EXPECT_TRUE(has("New value = "));
  EXPECT_TRUE(has("Reset_Handler in section .text"));
  EXPECT_TRUE(has("Start address 0x"));
  EXPECT_TRUE(has("received signal SIGINT"));
  EXPECT_FALSE(has("Error")) << "a command of the session failed";
  // Detached, the board runs on and boots again from its reset.
  world.run(1500 * kMilli);
  EXPECT_FALSE(b.halted());
  expectAllClean(world);
}

// What a view hears while gdb holds a board: the hold's start, ticks while
// the world is blocked in the server (board time standing still), its end.
TEST(GdbOnImage, ViewsHearWhileGdbHoldsTheBoard) {
  World world;
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B", nullptr, ImageCore::imagePath(""));
  const int port = b.serveGdb("127.0.0.1", 0);
  struct Heard {
    bool held;
    bool heldNow;  // Board::heldByDebugger() at the call
    Nanos boardTime;
  };
  std::vector<Heard> heard;
  b.setDebugHoldListener([&](Board& board, bool held) {
    heard.push_back({held, board.heldByDebugger(), a.now()});
  });

  // A bare remote-protocol client: connects, asks why the core stopped,
  // waits 350 ms with the board held, lets it go, and later hangs up.
  std::thread client([port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
    const auto send = [fd](std::string_view s) { (void)!::write(fd, s.data(), s.size()); };
    send("$?#3f+");  // the '+' acknowledges the server's reply
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    send("$c#63");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(fd);
  });
  world.run(200 * kMilli);
  client.join();

  ASSERT_GE(heard.size(), 4U);
  EXPECT_TRUE(heard.front().held);
  EXPECT_FALSE(heard.back().held);
  EXPECT_FALSE(heard.back().heldNow);
  EXPECT_FALSE(b.heldByDebugger());
  // Ticks while held (350 ms of waiting, one every 100 ms), and no board
  // time passed for the host board beside it meanwhile.
  const auto ticks = std::count_if(heard.begin(), heard.end() - 1,
                                   [](const Heard& h) { return h.held && h.heldNow; });
  EXPECT_GE(ticks, 3);
  for (const Heard& h : heard) EXPECT_EQ(h.boardTime, heard.front().boardTime);
  EXPECT_EQ(world.now(), 200 * kMilli);
  // gdb gone while the core ran: the board runs on undebugged.
  world.run(300 * kMilli);
  EXPECT_FALSE(b.halted());
  expectAllClean(world);
}

}  // namespace
}  // namespace rfkit::sim
