// Plain-text scenarios: one command per line, run against a World. The same
// scenario always prints the same lines.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/scenario/event_log.h"
#include "sim/world/world.h"

namespace rfkit::sim {

// A line that cannot run as written (unknown word, bad value, missing board):
// the scenario itself is wrong.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An expectation that did not hold: the scenario is fine, the boards are not.
struct ExpectationFailed : ScenarioError {
  using ScenarioError::ScenarioError;
};

// The run was stopped from outside (Ctrl-C): not a verdict on the boards or
// the scenario.
struct Interrupted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where a line comes from: its file and line, and the named sequence calls
// that led there.
struct Origin {
  std::string file;
  int line = 0;
  std::string calledAt;  // "rx-test called at a.scn:7", innermost first
  std::string label() const;
};

// The longest span one duration may give: far beyond any bench session, far
// below where board time would overflow.
constexpr Nanos kMaxDuration = 1000000 * kSecond;

// "1s", "250ms", "40us", "100ns", "1.5s" -> nanoseconds, at most
// kMaxDuration. Throws ScenarioError naming the accepted units.
Nanos parseDuration(const std::string& text);
// Splits a line into words; "quoted text" is one word with \n \r \t \\ \" \xNN.
std::vector<std::string> splitWords(const std::string& line);
// 1 to 16 letters, digits, '_' or '-'.
bool validBoardName(const std::string& name);
// Printable form of serial bytes (escapes for control bytes).
std::string escapeBytes(const std::string& bytes);

// Whether a scenario's own lines `save` worlds (not looking into includes):
// such a scenario cannot run on image boards, whose worlds take no snapshots.
bool scenarioSavesWorlds(std::istream& in);

class ScenarioRunner {
 public:
  using Args = std::vector<std::string>;
  using Command = std::function<void(const Args&)>;
  enum class Result { Ok, Failed, Bad };  // Failed: an expectation; Bad: the line itself

  // Failed expectations go to `out` with the rest of the run; bad lines to
  // `err` (default: `out`).
  ScenarioRunner(World& world, std::ostream& out);
  void setErrorStream(std::ostream& err) { err_ = &err; }

  // Adds or replaces a command (words[0] is its name).
  void addCommand(const std::string& name, std::string usage, Command run);
  // Runs one line and prints why it failed, if it did.
  Result run(const std::string& line, const std::string& where = {});
  Result run(const std::string& line, const Origin& at);
  bool runLine(const std::string& line) { return run(line) == Result::Ok; }
  // Runs a whole script, stopping at the first bad line; returns the number
  // of failed lines (expectations and the bad line). badScenario() says
  // whether a line was bad. Traces still running are written at its end.
  // `include FILE` is found relative to `dir` (default: the directory of
  // `sourceName`, or the working directory for standard input). Throws
  // Interrupted when the watcher does.
  int runScript(std::istream& in, const std::string& sourceName,
                const std::filesystem::path& dir = {});
  bool badScenario() const { return bad_; }
  // Lines that held a command in the last runScript.
  int commandLines() const { return commandLines_; }
  std::string usage() const;
  // Writes every trace still running (the end of a scenario ends them).
  void closeTraces();

  // Every board added from now on without an image of its own runs the board
  // image that matches its module (rfkit-sim --image).
  void setImageBoards(bool on) { imageBoards_ = on; }

  // For text nobody vouches for (the fuzz target): every line that would
  // read, write or load a file by the name it gives (include, firmware PATH,
  // pcap, trace, snapshot, range-test plot) is a bad line instead. Variant
  // and image words still load the builds beside the simulator.
  void forbidFiles() { filesForbidden_ = true; }
  // Throws ScenarioError when files are forbidden.
  void checkFileUse(const std::string& what) const;

  // Called while the world runs: every 100 ms of board time in `run` (which
  // then advances in such slices), at every step of a wait. It may print
  // progress or throw Interrupted.
  void setWatcher(std::function<void()> watcher) { watcher_ = std::move(watcher); }
  void poll() {
    if (watcher_) watcher_();
  }
  // Runs the world until `done` or `within` has passed, polling the watcher.
  bool waitFor(const std::function<bool()>& done, Nanos within, Nanos step = kMilli);
  // Every event (expectations, serial lines, air frames, range rows) also
  // goes to this log.
  void setEventLog(EventLog* log) { events_ = log; }
  EventLog* events() { return events_; }
  // Every expectation that ended, in order.
  const std::vector<ExpectationRecord>& expectations() const { return expectations_; }
  // Frames after this id are what `expect-air` looks at (the last match).
  std::uint64_t& airCursor() { return airCursor_; }
  // The line running now (for progress reports).
  const Origin& current() const { return current_; }

  World& world() { return world_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return *err_; }
  // "[    1.250000] " for the current world time.
  std::string stamp() const;
  Board& boardArg(const Args& a, std::size_t i);

 private:
  struct Entry {
    std::string usage;
    Command run;
  };
  // A named sequence: `define NAME PARAM...` ... `end`.
  struct Sequence {
    std::vector<std::string> params;
    std::vector<std::pair<std::string, Origin>> body;  // lines as written
    Origin definedAt;
  };
  Result runWords(const Args& words, const std::string& text, const Origin& at);
  Result callSequence(const Sequence& seq, const Args& words, const Origin& at);
  Result report(const std::exception& e, bool failedExpectation, const std::string& text,
                const Origin& at);
  // One file's lines; false when a line was bad (reported).
  bool runStream(std::istream& in, const std::string& name, const std::filesystem::path& dir);
  void record(const Args& words, const std::string& text, const Origin& at, bool passed,
              const std::string& message);
  void addBoard(const Args& a);
  void expectSerial(const Args& a);
  void expectLeds(const Args& a);
  // Where serial expectations of `b` start: after the last match, the last
  // mark and the last power-up.
  std::size_t serialFrom(const Board& b);
  void printSerialLines(const Board& b);

  // `save NAME`: the world and where the scenario's own expectations stood.
  struct Saved {
    Snapshot world;
    std::map<std::string, std::size_t> serialCursor;
    std::uint64_t airCursor = 0;
    EventLog::Position events;
  };
  void save(const Args& a);
  void restore(const Args& a);

  World& world_;
  std::ostream& out_;
  std::ostream* err_;
  std::map<std::string, Entry> commands_;
  std::map<std::string, std::size_t> serialCursor_;  // per board: searched up to here
  std::uint64_t airCursor_ = 0;
  std::map<std::string, Saved> saved_;
  bool bad_ = false;
  int commandLines_ = 0;
  int failedLines_ = 0;
  bool imageBoards_ = false;
  bool filesForbidden_ = false;
  std::function<void()> watcher_;
  EventLog* events_ = nullptr;
  std::vector<ExpectationRecord> expectations_;
  Origin current_;
  std::map<std::string, Sequence> sequences_;
  std::vector<std::filesystem::path> including_;  // files being read, outermost first
  int depth_ = 0;                                 // named sequences running
};

// Argument helpers of the commands. Each throws ScenarioError with a message
// for the user.
// Between min and max words (the command included), else the usage.
void argCount(const ScenarioRunner::Args& a, std::size_t min, std::size_t max,
              const std::string& usage);
// At least n words, else the usage.
void needArgs(const ScenarioRunner::Args& a, std::size_t n, const std::string& usage);
// Nothing or "within D" from position i on (0 when nothing); anything else is
// refused, so a typo cannot silently turn a wait into a check at once.
Nanos withinArg(const ScenarioRunner::Args& a, std::size_t i);
// A whole number in [min, max]; `what` names it in the message.
long long parseWhole(const std::string& text, long long min, long long max,
                     const std::string& what);
// A finite decimal number in [min, max], with an optional unit suffix.
double parseNumber(const std::string& text, double min, double max, const std::string& what,
                   const std::string& unit = {});
// "on" or "off".
bool parseOnOff(const std::string& text, const std::string& what);

}  // namespace rfkit::sim
