// The scenario word that records a board's pins for a logic-analyser view.
#include <filesystem>
#include <stdexcept>

#include "sim/scenario/scenario.h"

namespace rfkit::sim {

void addTraceCommands(ScenarioRunner& r) {
  std::ostream& out = r.out();
  r.addCommand(
      "trace",
      "trace NAME FILE.vcd | trace NAME off  (the board's pins from now on as a Value Change "
      "Dump, until trace NAME off or the end of the scenario; PulseView, GTKWave)",
      [&r, &out](const ScenarioRunner::Args& a) {
        const std::string usage = "trace NAME FILE.vcd | trace NAME off";
        argCount(a, 3, 3, usage);
        Board& b = r.boardArg(a, 1);
        // The off form reads the path before stopTrace clears it, so the message can still name
        // the file.
        if (a[2] == "off") {
          const std::string path = b.tracePath();
          if (path.empty()) throw ScenarioError("trace " + b.name() + " off: no trace is running");
          // stopTrace returns the count of level changes written to the file.
          const std::uint64_t changes = b.stopTrace();
          out << r.stamp() << b.name() << ": trace " << path << " written (" << changes
              << " level changes)\n";
          return;
        }
        const std::string& path = a[2];
        r.checkFileUse("trace " + b.name());
        // The size test refuses a bare ".vcd": "a.vcd" has 5 characters and passes, while ".vcd"
        // has 4 and does not.
        if (path.size() <= 4 || !path.ends_with(".vcd")) {
          throw ScenarioError("trace " + b.name() + ": the file name ends in .vcd, not \"" + path +
                              "\"; usage: " + usage);
        }
        if (!b.tracePath().empty()) {
          throw ScenarioError("trace " + b.name() + ": already tracing into " + b.tracePath() +
                              " (trace " + b.name() + " off first)");
        }
        // Two writers would interleave into one unreadable file.
        std::error_code ec;
        // Paths are compared in weakly canonical form, so "out/../t.vcd" and "t.vcd" count as the
        // same file. The error code keeps a filesystem error from throwing.
        const auto target = std::filesystem::weakly_canonical(path, ec);
        for (const auto& other : r.world().boards()) {
          const std::string theirs = other->tracePath();
          if (!theirs.empty() && std::filesystem::weakly_canonical(theirs, ec) == target) {
            throw ScenarioError("trace " + b.name() + ": " + other->name() + " is tracing into " +
                                theirs + " already");
          }
        }
        try {
          // A runtime_error from startTrace is rethrown as a ScenarioError that names the command
          // and the board.
          b.startTrace(path);
        } catch (const std::runtime_error& e) {
          throw ScenarioError("trace " + b.name() + ": " + e.what());
        }
        out << r.stamp() << b.name() << ": tracing pins into " << path << '\n';
      });
}

}  // namespace rfkit::sim
