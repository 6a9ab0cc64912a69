// rfkit-sim: simulated rfkit boards driven by a scenario file, optionally
// with boards' UART1s on pseudo-terminals for any serial program, or shown
// and driven in an interactive terminal view.

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "rfkit_version.h"
#include "sim/air/pcap_writer.h"
#include "sim/app/interactive.h"
#include "sim/app/pty_session.h"
#include "sim/scenario/event_log.h"
#include "sim/scenario/scenario.h"
#include "sim/world/firmware_image.h"
#include "sim/world/image_core.h"
#include "sim/world/world.h"

namespace {

// Set by the signal handler and checked by the scenario watcher, which turns it into an
// Interrupted exception.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int sig) {
  g_interrupted = 1;
  // A second Ctrl-C ends the program at once.
  std::signal(sig, SIG_DFL);
}

// A name a board added on the command line may take: an upper-case letter
// first, no lower-case letters (A, B, RX1, ...), so a typo of an existing
// name is not taken for a new board.
bool usualBoardName(const std::string& name) {
  // validBoardName is checked first, before name[0] is read. "RX1" passes, while "Rx1" and "1A" do
  // not.
  if (!rfkit::sim::validBoardName(name) || name[0] < 'A' || name[0] > 'Z') return false;
  for (const char c : name) {
    if (c >= 'a' && c <= 'z') return false;
  }
  return true;
}

std::string seconds(rfkit::sim::Nanos t) {
  char buf[32];
  // Nanoseconds as seconds with six decimals: 1500000000 gives "1.500000".
  std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(t) / 1e9);
  return buf;
}

// "path (built 2026-12-15 22:37 UTC, 4027848 bytes)", or why it is missing.
std::string buildOf(const std::string& path, const char* missing) {
  struct stat st {};
  // An empty path or a failed stat gives the path followed by the reason in brackets.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return path + " (" + missing + ")";
  char stamp[32];
  // The file's modification time, written in UTC.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M UTC", std::gmtime(&st.st_mtime));
  return path + " (built " + stamp + ", " + std::to_string(st.st_size) + " bytes)";
}

std::string roff(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      // A backslash becomes \e and a hyphen becomes \-, so roff prints each of them as a plain
      // character.
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out.push_back(c);
    }
  }
  // A line starting with a dot or quote would be a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// The manual page, from the option table and the scenario commands.
std::string manPage(const CLI::App& app, const std::string& commands) {
  std::ostringstream m;
  m << ".TH RFKIT-SIM 1 \"\" \"rfkit\" \"rfkit\"\n"
    << ".SH NAME\nrfkit\\-sim \\- rfkit boards on a simulated bench\n"
    << ".SH SYNOPSIS\n.B rfkit\\-sim\n[\\fIOPTIONS\\fR] [\\fISCENARIO\\fR]\n"
    << ".SH DESCRIPTION\n"
       "Runs simulated rfkit boards (the real firmware on models of the MCU, the PAN312x "
       "transceiver and the LCD, sharing a simulated air) from a scenario file, one command per "
       "line; then, if asked, exposes boards' serial ports as pseudo\\-terminals or shows them in "
       "an interactive terminal view. The same scenario always gives the same output.\n"
    << ".SH OPTIONS\n";
  for (const CLI::Option* o : app.get_options()) {
    // An option's names come comma-separated; the commas become spaces.
    std::string names = o->get_positional() ? o->get_name(true) : o->get_name(false, true);
    std::replace(names.begin(), names.end(), ',', ' ');
    m << ".TP\n\\fB" << roff(names) << "\\fR";
    // Only options that take a value get a type name after their names.
    if (!o->get_positional() && !o->get_type_name().empty() && o->get_type_size() != 0)
      m << " \\fI" << roff(o->get_type_name()) << "\\fR";
    m << '\n' << roff(o->get_description()) << '\n';
  }
  m << ".SH SCENARIO COMMANDS\n";
  std::istringstream lines(commands);
  std::string line;
  // Each non-blank line of the usage text becomes one tagged paragraph, with its leading spaces
  // removed.
  while (std::getline(lines, line)) {
    const auto at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    m << ".TP\n" << roff(line.substr(at)) << '\n';
  }
  m << ".SH EXIT STATUS\n0 all well; 1 an expectation failed (or a model saw a protocol error "
       "after \\-\\-pty); 2 the command line or the scenario is wrong; 130 interrupted "
       "(Ctrl\\-C), after a summary.\n"
    << ".SH FILES\nBoards load their firmware copies from a private folder "
       "$TMPDIR/rfkit\\-sim\\-PID\\-XXXXXX, removed at exit.\n"
    << ".SH SEE ALSO\ndocs/simulator.md, docs/tools.md in the rfkit sources; "
       "\\fBgdb\\fR(1) with tools/gdb/rfkit.py.\n";
  return m.str();
}

}  // namespace

int main(int argc, char** argv) {
  // Lines appear as they are printed, also through a pipe or into a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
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
  std::string jsonFile;
  std::string junitFile;
  std::vector<std::string> gdbServers;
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
  bool version = false;
  bool man = false;
  app.add_flag("--version", version,
               "print the version and the firmware builds it loads (module and board image)");
  app.add_flag("--man", man, "print this program's manual page (roff, for man -l -)");
  app.add_option("--gdb", gdbServers,
                 "BOARD:PORT or BOARD:ADDRESS:PORT: a GDB server for that image board (loopback "
                 "unless an address is named; port 0: a free one, printed); the board waits for "
                 "gdb when it "
                 "starts")
      ->type_name("BOARD:PORT")
      ->allow_extra_args(false);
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
  app.add_option("--json", jsonFile,
                 "write every event (expectation with file, line and verdict; serial line per "
                 "board; air frame with its fate at each receiver; range-test row) to this file, "
                 "one JSON object per line");
  app.add_option("--junit", junitFile,
                 "write a JUnit XML report to this file, one test case per expectation");
  // Exit status: 0 all well, 1 an expectation failed, 2 the command line or
  // the scenario is wrong.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, or the error, and returns its code. Help gives 0; every parse
    // error becomes exit status 2.
    const int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  // Options of a mode that is not asked for would be ignored: refuse them.
  const bool ptyMode = !ptyBoards.empty() || !pty3Boards.empty();
  for (const char* opt : {"--for", "--air-log"}) {
    if (app.count(opt) > 0 && !ptyMode) {
      std::cerr << "rfkit-sim: " << opt
                << " belongs to the pseudo-terminal session: give --pty or --pty3 with it\n";
      return 2;
    }
  }
  for (const char* opt : {"--speed", "--view"}) {
    if (app.count(opt) > 0 && !interactive) {
      std::cerr << "rfkit-sim: " << opt << " belongs to the interactive view: give --interactive\n";
      return 2;
    }
  }
  // Output files are checked before anything runs.
  try {
    // A failing check throws, and the catch below ends the run with status 2 before any board
    // starts.
    if (!pcapFile.empty()) rfkit::sim::checkWritable(pcapFile, "--pcap");
    if (!jsonFile.empty()) rfkit::sim::checkWritable(jsonFile, "--json");
    if (!junitFile.empty()) rfkit::sim::checkWritable(junitFile, "--junit");
    if (!airLogPath.empty()) rfkit::sim::checkWritable(airLogPath, "--air-log");
  } catch (const std::exception& e) {
    std::cerr << "rfkit-sim: " << e.what() << '\n';
    return 2;
  }

  // --gdb B:3333 or B:ADDRESS:3333.
  struct GdbWanted {
    // The address defaults to loopback, and port 0 asks for a free port.
    std::string board, address = "127.0.0.1";
    int port = 0;
  };
  std::vector<GdbWanted> gdbWanted;
  for (const auto& given : gdbServers) {
    GdbWanted w;
    // Only the first and last colons split the text, so an address with colons such as ::1 in
    // "B:::1:3333" stays whole. "B:3333" has a single colon and keeps the default address.
    const auto first = given.find(':'), last = given.rfind(':');
    char* end = nullptr;
    // The port is read after the last colon and must run to the end of the text, so "B:33x" is
    // refused. With no colon, port is -1 and is refused too.
    const long port =
        last == std::string::npos ? -1 : std::strtol(given.c_str() + last + 1, &end, 10);
    if (first == std::string::npos || port < 0 || port > 65535 || end == nullptr || *end != 0) {
      std::cerr << "rfkit-sim: --gdb " << given << ": give BOARD:PORT or BOARD:ADDRESS:PORT\n";
      return 2;
    }
    w.board = given.substr(0, first);
    if (last != first) w.address = given.substr(first + 1, last - first - 1);
    w.port = static_cast<int>(port);
    if (!rfkit::sim::validBoardName(w.board)) {
      std::cerr << "rfkit-sim: --gdb " << given << ": " << w.board << " is not a board name\n";
      return 2;
    }
    gdbWanted.push_back(w);
  }

  rfkit::sim::World world;
  // The server comes with the board, when the scenario adds it.
  if (!gdbWanted.empty()) {
    // The wiring runs for each board as it is added, so the server starts with the board.
    world.addWiring([&gdbWanted](rfkit::sim::Board& b, rfkit::sim::Mcu&) {
      for (const auto& w : gdbWanted) {
        // Boards named by no --gdb, and boards already serving, are passed over.
        if (w.board != b.name() || b.servesGdb()) continue;
        if (!b.runsImage()) {
          throw std::runtime_error("--gdb " + w.board + ": " + w.board +
                                   " runs the host-built firmware; a debugger needs an image "
                                   "board ('board " +
                                   w.board + " firmware image' or --image)");
        }
        b.serveGdb(w.address, w.port);
        // Said once a hold begins and once it ends; a pty session or the
        // interactive view says it in its own place.
        b.setDebugHoldListener([said = false](rfkit::sim::Board& board, bool held) mutable {
          if (held == said) return;
          said = held;
          std::cerr << board.name()
                    << (held ? ": halted by gdb, every board holds still\n" : ": running\n");
        });
      }
    });
  }
  // The runner writes its results to standard output and its errors to standard error.
  rfkit::sim::ScenarioRunner runner(world, std::cout);
  runner.setErrorStream(std::cerr);
  runner.setImageBoards(imageBoards);
  // --list-commands, --version and --man are answered before any scenario runs or file is written.
  if (listCommands) {
    std::cout << runner.usage();
    return 0;
  }
  if (version) {
    std::cout << "rfkit-sim " << RFKIT_VERSION << '\n'
              << "firmware module: "
              << buildOf(rfkit::sim::FirmwareImage::defaultPath(), "missing: build rfkit_board")
              << '\n'
              << "board image:     "
              << buildOf(rfkit::sim::ImageCore::imagePath(""), "not built: make firmware") << '\n';
    return 0;
  }
  if (man) {
    std::cout << manPage(app, runner.usage());
    return 0;
  }
  std::unique_ptr<rfkit::sim::EventLog> events;
  if (!jsonFile.empty()) {
    try {
      events = std::make_unique<rfkit::sim::EventLog>(jsonFile);
    } catch (const std::exception& e) {
      std::cerr << "rfkit-sim: " << e.what() << '\n';
      return 2;
    }
    runner.setEventLog(events.get());
  }
  // Used to measure the host time that the JUnit report records.
  const auto hostStart = std::chrono::steady_clock::now();
  // Results written however the run ends.
  const auto writeReports = [&]() -> bool {
    // The event log is brought up to date first, and with true as its last catch-up.
    if (events) events->catchUp(world, true);
    if (junitFile.empty()) return true;
    std::ofstream xml(junitFile);
    const double host =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
    xml << rfkit::sim::junitReport(scenario.empty() ? "rfkit-sim" : scenario, runner.expectations(),
                                   host);
    // The stream is checked after writing, so a file that could not be opened is reported as well
    // as a failed write.
    if (!xml) {
      std::cerr << "rfkit-sim: --junit: cannot write " << junitFile << '\n';
      return false;
    }
    return true;
  };
  // Ctrl-C stops the scenario where it is; on a terminal, a long run says
  // where it is every few seconds.
  const bool progress = ::isatty(STDERR_FILENO) != 0;
  auto lastProgress = std::chrono::steady_clock::now();
  // The runner calls this watcher while it runs. Throwing Interrupted here is how Ctrl-C stops the
  // scenario.
  runner.setWatcher([&] {
    if (g_interrupted) throw rfkit::sim::Interrupted("interrupted");
    if (events) events->catchUp(world);
    if (!progress) return;
    const auto now = std::chrono::steady_clock::now();
    // Progress lines come at most once every three seconds.
    if (now - lastProgress < std::chrono::seconds(3)) return;
    lastProgress = now;
    std::cerr << "rfkit-sim: board time " << seconds(world.now()) << " s, at "
              << runner.current().label() << '\n';
  });
  const bool pty = ptyMode;
  if (scenario.empty() && !pty && !interactive) {
    std::cerr << "rfkit-sim: nothing to do: give a scenario file, --pty or --interactive\n\n"
              << app.help();
    return 2;
  }
  std::set<std::string> seen;
  std::set<std::string> seen3;
  // Each name may appear only once per list: a repeat is rejected like a bad name.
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
  // kNever, the default, keeps the pseudo-terminal session running until Ctrl-C.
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
    std::ifstream file;
    // "-" reads the scenario from standard input, so no file is opened.
    if (scenario != "-") {
      std::error_code ec;
      // A directory is refused by name before any open is tried.
      if (std::filesystem::is_directory(scenario, ec)) {
        std::cerr << scenario << " is a directory, not a scenario file\n";
        return 2;
      }
      file.open(scenario);
      if (!file) {
        std::cerr << "cannot open " << scenario << '\n';
        return 2;
      }
    }
    // The handlers only set the flag, so the first Ctrl-C lets the run end with a summary.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    try {
      failures =
          scenario == "-" ? runner.runScript(std::cin, "stdin") : runner.runScript(file, scenario);
    } catch (const rfkit::sim::Interrupted&) {
      // What the run got to, and whether the boards were sound meanwhile.
      runner.setWatcher({});
      // After an interruption, traces are closed before the summary is printed.
      runner.closeTraces();
      std::cout << "interrupted at board time " << seconds(world.now()) << " s, at "
                << runner.current().label() << '\n';
      std::size_t passed = 0, failed = 0;
      for (const auto& e : runner.expectations()) (e.passed ? passed : failed)++;
      // Each board gets a clean check, which counts as one more passed or failed expectation.
      for (const auto& b : world.boards()) {
        if (runner.run("expect-clean " + b->name(), rfkit::sim::Origin{"clean check", 0, {}}) ==
            rfkit::sim::ScenarioRunner::Result::Failed)
          ++failed;
        else
          ++passed;
      }
      std::cout << passed << " expectation(s) passed, " << failed
                << " failed (the clean check of every board included)\n";
      writeReports();
      // 130 is the interrupted status listed in the manual page.
      return 130;
    }
    // Default handling comes back once the scenario has ended.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    runner.setWatcher({});
    // Reports are still written for a bad scenario before it exits with 2.
    if (runner.badScenario()) {
      writeReports();
      return 2;
    }
    // A scenario without commands is only an error when no session follows it.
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
    // --view only accepts the four names that viewModeFromName knows, so the optional always holds
    // a value here.
    const rfkit::sim::view::InteractiveOptions options{
        .speed = speed, .mode = *rfkit::sim::view::viewModeFromName(viewName)};
    // A nonzero result from the view ends the program with that status.
    if (const int rc = rfkit::sim::view::runInteractive(world, options); rc != 0) return rc;
  }

  if (pty) {
    // Boards the scenario did not add start fresh, if their names are the
    // usual ones: anything else is taken for a mistyped board.
    std::string names;
    // A list of the existing board names, used in the error message below.
    for (const auto& b : world.boards()) names += (names.empty() ? "" : ", ") + b->name();
    const auto exists = [&](const std::string& name) {
      for (const auto& b : world.boards()) {
        if (b->name() == name) return true;
      }
      return false;
    };
    // Every name is checked before any board is added, so one bad name adds no boards at all.
    for (const auto* list : {&ptyBoards, &pty3Boards}) {
      for (const auto& name : *list) {
        if (exists(name) || usualBoardName(name)) continue;
        std::cerr << "rfkit-sim: " << (list == &ptyBoards ? "--pty " : "--pty3 ") << name
                  << ": no board " << name << " in the scenario"
                  << (names.empty() ? "" : " (boards: " + names + ")")
                  << "; a board added here takes an upper-case name such as A or RX1\n";
        return 2;
      }
    }
    for (const auto& name : ptyBoards) {
      if (exists(name)) continue;
      std::cout << name << ": not in the scenario: a fresh board" << std::endl;
      world.addBoard(name);
    }
    for (const auto& name : pty3Boards) {
      if (exists(name)) continue;
      std::cout << name << ": not in the scenario: a fresh board running the uart3 image"
                << std::endl;
      // A fresh --pty3 board runs the uart3 variant of the firmware.
      world.addBoard(name, nullptr, rfkit::sim::FirmwareImage::variantPath("uart3"));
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
      // Here any result other than Ok counts as a failure. After an interruption, only Failed
      // counts.
      if (runner.run("expect-clean " + b->name(), rfkit::sim::Origin{"clean check", 0, {}}) !=
          rfkit::sim::ScenarioRunner::Result::Ok)
        ++failures;
    }
  }

  if (!pcapFile.empty()) {
    try {
      rfkit::sim::PcapWriter pcap(pcapFile);
      rfkit::sim::BoardNames names;
      // The pcap labels each frame's sender by board index.
      for (const auto& b : world.boards()) names[b->index()] = b->name();
      pcap.setBoardNames(std::move(names));
      pcap.writeAll(world.air());
    } catch (const std::exception& e) {
      std::cerr << e.what() << '\n';
      return 2;
    }
  }

  // A report that could not be written gives status 2 even when every expectation passed.
  // Otherwise any failed expectation gives 1.
  if (!writeReports()) return 2;
  if (failures > 0) {
    std::cout << failures << " expectation(s) failed\n";
    return 1;
  }
  return 0;
}
