// rfkit-sim: simulated rfkit boards driven by a scenario file, optionally
// with boards' UART1s on pseudo-terminals for any serial program, or shown
// and driven in an interactive terminal view.

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "sim/air/pcap_writer.h"
#include "sim/app/interactive.h"
#include "sim/app/pty_session.h"
#include "sim/scenario/scenario.h"
#include "sim/world/firmware_image.h"
#include "sim/world/world.h"

int main(int argc, char** argv) {
  CLI::App app{"rfkit-sim: rfkit boards on a simulated bench"};
  std::string scenario;
  std::vector<std::string> ptyBoards;
  std::vector<std::string> pty3Boards;
  std::string forText;
  std::string airLogPath;
  bool listCommands = false;
  bool interactive = false;
  double speed = 1.0;
  std::string viewName = "auto";
  std::string pcapFile;
  bool imageBoards = false;
  app.add_option("scenario", scenario, "scenario file (one command per line; '-' for stdin)");
  app.add_option("--pty", ptyBoards,
                 "after the scenario, expose this board's UART1 as a pseudo-terminal and run in "
                 "real time; repeat for more boards (--pty A --pty B), all in one world")
      ->allow_extra_args(false);  // one name per --pty: a scenario may follow
  app.add_option("--pty3", pty3Boards,
                 "the same for the board's UART3 (a board the scenario did not add runs the "
                 "uart3 image, whose second bridge listens there)")
      ->allow_extra_args(false);
  app.add_option("--for", forText,
                 "with --pty: stop after this much time (e.g. 30s); default until Ctrl-C");
  app.add_option("--air-log", airLogPath,
                 "with --pty: write the air log (one line per frame) to this file instead of "
                 "standard error");
  app.add_flag("--list-commands", listCommands, "print the scenario commands");
  app.add_flag("--image", imageBoards,
               "every board runs the board image (rfkit_app*.elf from the firmware build, or "
               "$RFKIT_IMAGE_DIR) on an emulated Cortex-M3 instead of the host-built firmware");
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
  // Exit status: 0 all well, 1 an expectation failed, 2 the command line or
  // the scenario is wrong.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  rfkit::sim::World world;
  rfkit::sim::ScenarioRunner runner(world, std::cout);
  runner.setErrorStream(std::cerr);
  runner.setImageBoards(imageBoards);
  if (listCommands) {
    std::cout << runner.usage();
    return 0;
  }
  const bool pty = !ptyBoards.empty() || !pty3Boards.empty();
  if (scenario.empty() && !pty && !interactive) {
    std::cerr << "rfkit-sim: nothing to do: give a scenario file, --pty or --interactive\n\n"
              << app.help();
    return 2;
  }
  std::set<std::string> seen;
  std::set<std::string> seen3;
  for (const auto& name : pty3Boards) {
    if (!rfkit::sim::validBoardName(name) || !seen3.insert(name).second) {
      std::cerr << "--pty3 " << name
                << ": give each board once, by a name of 1 to 16 letters, digits, '_' or '-'\n";
      return 2;
    }
  }
  for (const auto& name : ptyBoards) {
    if (!rfkit::sim::validBoardName(name) || !seen.insert(name).second) {
      std::cerr << "--pty " << name
                << ": give each board once, by a name of 1 to 16 letters, digits, '_' or '-'\n";
      return 2;
    }
  }
  std::ofstream airLogFile;
  if (!airLogPath.empty()) {
    airLogFile.open(airLogPath);
    if (!airLogFile) {
      std::cerr << "--air-log: cannot write " << airLogPath << '\n';
      return 2;
    }
  }
  rfkit::sim::Nanos runFor = rfkit::sim::kNever;
  if (!forText.empty()) {
    try {
      runFor = rfkit::sim::parseDuration(forText);
    } catch (const std::exception& e) {
      std::cerr << "--for: " << e.what() << '\n';
      return 2;
    }
  }

  int failures = 0;
  if (!scenario.empty()) {
    if (scenario == "-") {
      failures = runner.runScript(std::cin, "stdin");
    } else {
      std::error_code ec;
      if (std::filesystem::is_directory(scenario, ec)) {
        std::cerr << scenario << " is a directory, not a scenario file\n";
        return 2;
      }
      std::ifstream in(scenario);
      if (!in) {
        std::cerr << "cannot open " << scenario << '\n';
        return 2;
      }
      failures = runner.runScript(in, scenario);
    }
    if (runner.badScenario()) return 2;
    if (runner.commandLines() == 0 && !pty && !interactive) {
      std::cerr << scenario << " holds no commands\n";
      return 2;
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

  if (pty) {
    // Boards the scenario did not add start fresh.
    for (const auto& name : ptyBoards) {
      bool exists = false;
      for (const auto& b : world.boards()) exists = exists || b->name() == name;
      if (!exists) world.addBoard(name);
    }
    for (const auto& name : pty3Boards) {
      bool exists = false;
      for (const auto& b : world.boards()) exists = exists || b->name() == name;
      if (!exists) world.addBoard(name, nullptr, rfkit::sim::FirmwareImage::variantPath("uart3"));
    }
    const rfkit::sim::PtyOptions options{
        .boards = ptyBoards,
        .uart3Boards = pty3Boards,
        .runFor = runFor,
        .airLog = airLogPath.empty() ? static_cast<std::ostream*>(&std::cerr) : &airLogFile};
    rfkit::sim::runPtys(world, options, std::cout);
    // What went on unseen during the session: a model that saw a protocol
    // error fails the run.
    for (const auto& b : world.boards()) {
      if (runner.run("expect-clean " + b->name()) != rfkit::sim::ScenarioRunner::Result::Ok)
        ++failures;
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
