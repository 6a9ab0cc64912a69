// Plain-text scenarios: one command per line, run against a World. The same
// scenario always prints the same lines.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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
  bool runLine(const std::string& line) { return run(line) == Result::Ok; }
  // Runs a whole script, stopping at the first bad line; returns the number
  // of failed lines (expectations and the bad line). badScenario() says
  // whether a line was bad. Traces still running are written at its end.
  int runScript(std::istream& in, const std::string& sourceName);
  bool badScenario() const { return bad_; }
  // Lines that held a command in the last runScript.
  int commandLines() const { return commandLines_; }
  std::string usage() const;
  // Writes every trace still running (the end of a scenario ends them).
  void closeTraces();

  // Every board added from now on without an image of its own runs the board
  // image that matches its module (rfkit-sim --image).
  void setImageBoards(bool on) { imageBoards_ = on; }

  World& world() { return world_; }
  std::ostream& out() { return out_; }
  // "[    1.250000] " for the current world time.
  std::string stamp() const;
  Board& boardArg(const Args& a, std::size_t i);

 private:
  struct Entry {
    std::string usage;
    Command run;
  };
  void addBoard(const Args& a);
  void expectSerial(const Args& a);
  void expectLeds(const Args& a);
  // Where serial expectations of `b` start: after the last match, the last
  // mark and the last power-up.
  std::size_t serialFrom(const Board& b);

  World& world_;
  std::ostream& out_;
  std::ostream* err_;
  std::map<std::string, Entry> commands_;
  std::map<std::string, std::size_t> serialCursor_;  // per board: searched up to here
  bool bad_ = false;
  int commandLines_ = 0;
  bool imageBoards_ = false;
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
