// rfkit-sim: simulated rfkit boards driven by a scenario file, optionally
// with a board's UART1 on a pseudo-terminal for any serial terminal, or
// shown and driven in an interactive terminal view.

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim/air/pcap_writer.h"
#include "sim/app/interactive.h"
#include "sim/scenario/scenario.h"
#include "sim/world/serial_pty.h"
#include "sim/world/world.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
  g_stop = 1;
}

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
  std::string pcapFile;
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
  app.add_option("--pcap", pcapFile,
                 "at the end, write every frame on the air to this pcap file (Wireshark with "
                 "tools/wireshark/rfkit_air.lua)");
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
    rfkit::sim::SerialPty pty(*board);
    std::cout << ptyBoard << ": UART1 on " << pty.path() << " (115200 8N1)" << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const rfkit::sim::Nanos limit =
        forText.empty() ? rfkit::sim::kNever : world.now() + rfkit::sim::parseDuration(forText);
    auto last = std::chrono::steady_clock::now();
    while (!g_stop && world.now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      pty.pump();
      const auto nowWall = std::chrono::steady_clock::now();
      const auto dt = std::chrono::duration_cast<std::chrono::nanoseconds>(nowWall - last).count();
      last = nowWall;
      world.run(static_cast<rfkit::sim::Nanos>(dt));
    }
  }

  if (!pcapFile.empty()) {
    try {
      rfkit::sim::PcapWriter(pcapFile).writeAll(world.air());
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 2;
    }
  }

  if (failures > 0) {
    std::cout << failures << " expectation(s) failed\n";
    return 1;
  }
  return 0;
}
