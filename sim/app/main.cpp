// rfkit-sim: simulated rfkit boards driven by a scenario file, optionally
// with a board's UART1 on a pseudo-terminal for any serial terminal, or
// shown and driven in an interactive terminal view.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim/app/interactive.h"
#include "sim/scenario/scenario.h"
#include "sim/world/world.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
  g_stop = 1;
}

// A pseudo-terminal whose slave side a terminal program opens at 115200 8N1.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("cannot open a pseudo-terminal");
    }
    path_ = ptsname(master_);
    // Raw line: the bytes pass unchanged in both directions.
    const int slave = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
      termios t{};
      tcgetattr(slave, &t);
      cfmakeraw(&t);
      cfsetspeed(&t, B115200);
      tcsetattr(slave, TCSANOW, &t);
      close(slave);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() { close(master_); }
  const std::string& path() const { return path_; }
  std::vector<std::uint8_t> read() {
    std::vector<std::uint8_t> out;
    std::uint8_t buf[256];
    for (;;) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }
  void write(std::uint8_t b) {
    if (::write(master_, &b, 1) < 0) {
      // Nobody has the terminal open: the byte is lost, as on an unplugged cable.
    }
  }

 private:
  int master_ = -1;
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"rfkit-sim: rfkit boards on a simulated bench"};
  std::string scenario;
  std::string ptyBoard;
  std::string forText;
  bool listCommands = false;
  bool interactive = false;
  double speed = 1.0;
  std::string viewName = "auto";
  app.add_option("scenario", scenario, "scenario file (one command per line; '-' for stdin)");
  app.add_option(
      "--pty", ptyBoard,
      "after the scenario, expose this board's UART1 as a pseudo-terminal and run in real time");
  app.add_option("--for", forText,
                 "with --pty: stop after this much time (e.g. 30s); default until Ctrl-C");
  app.add_flag("--list-commands", listCommands, "print the scenario commands");
  auto* interactiveFlag = app.add_flag(
      "--interactive", interactive,
      "after the scenario, show the boards in the terminal and drive them from the keyboard");
  app.add_option("--speed", speed, "with --interactive: run this many times faster than real time")
      ->check(CLI::Range(0.01, 1000.0));
  app.add_option("--view", viewName, "with --interactive: auto, full, compact or text")
      ->check(CLI::IsMember({"auto", "full", "compact", "text"}));
  interactiveFlag->excludes("--pty");
  CLI11_PARSE(app, argc, argv);

  rfkit::sim::World world;
  rfkit::sim::ScenarioRunner runner(world, std::cout);
  if (listCommands) {
    std::cout << runner.usage();
    return 0;
  }

  int failures = 0;
  if (!scenario.empty()) {
    if (scenario == "-") {
      failures = runner.runScript(std::cin, "stdin");
    } else {
      std::ifstream in(scenario);
      if (!in) {
        std::cerr << "cannot open " << scenario << '\n';
        return 2;
      }
      failures = runner.runScript(in, scenario);
    }
  }

  if (interactive) {
    if (!rfkit::sim::view::interactiveAvailable()) {
      std::cerr << "--interactive is not available: rfkit-sim was built without ncurses\n";
      return 2;
    }
    // Nothing to look at without a board: start the usual bench of two.
    if (world.boards().empty()) {
      world.addBoard("A");
      world.addBoard("B");
    }
    const rfkit::sim::view::InteractiveOptions options{
        .speed = speed, .mode = *rfkit::sim::view::viewModeFromName(viewName)};
    if (const int rc = rfkit::sim::view::runInteractive(world, options); rc != 0) return rc;
  }

  if (!ptyBoard.empty()) {
    rfkit::sim::Board* board = nullptr;
    try {
      board = &world.board(ptyBoard);
    } catch (const std::exception&) {
      board = &world.addBoard(ptyBoard);
    }
    Pty pty;
    board->setSerialTap([&pty](std::uint8_t b) { pty.write(b); });
    std::cout << ptyBoard << ": UART1 on " << pty.path() << " (115200 8N1)" << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const rfkit::sim::Nanos limit =
        forText.empty() ? rfkit::sim::kNever : world.now() + rfkit::sim::parseDuration(forText);
    auto last = std::chrono::steady_clock::now();
    while (!g_stop && world.now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto bytes = pty.read();
      if (!bytes.empty()) board->sendSerial(bytes);
      const auto nowWall = std::chrono::steady_clock::now();
      const auto dt = std::chrono::duration_cast<std::chrono::nanoseconds>(nowWall - last).count();
      last = nowWall;
      world.run(static_cast<rfkit::sim::Nanos>(dt));
    }
    board->setSerialTap(nullptr);
  }

  if (failures > 0) {
    std::cout << failures << " expectation(s) failed\n";
    return 1;
  }
  return 0;
}
