// Plain-text scenarios: one command per line, run against a World. The same
// scenario always prints the same lines.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace rfkit::sim {

// "1s", "250ms", "40us", "100ns" -> nanoseconds. Throws on a bad value.
Nanos parseDuration(const std::string& text);
// Splits a line into words; "quoted text" is one word with \n \r \t \\ \" \xNN.
std::vector<std::string> splitWords(const std::string& line);
// Printable form of serial bytes (escapes for control bytes).
std::string escapeBytes(const std::string& bytes);

class ScenarioRunner {
 public:
  using Args = std::vector<std::string>;
  using Command = std::function<void(const Args&)>;

  ScenarioRunner(World& world, std::ostream& out);

  // Adds or replaces a command (words[0] is its name).
  void addCommand(const std::string& name, std::string usage, Command run);
  // Runs one line; returns false (and prints why) when it fails.
  bool runLine(const std::string& line);
  // Runs a whole script; returns the number of failed lines.
  int runScript(std::istream& in, const std::string& sourceName);
  std::string usage() const;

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
  void expectLeds(const Args& a);

  World& world_;
  std::ostream& out_;
  std::map<std::string, Entry> commands_;
  std::map<std::string, std::size_t> serialCursor_;  // per board: searched up to here
};

// Thrown by a command whose expectation fails or whose arguments are wrong.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Argument helpers of the commands: at least n words, else the usage; the
// "within D" pair at position i, or 0.
void needArgs(const ScenarioRunner::Args& a, std::size_t n, const std::string& usage);
Nanos withinArg(const ScenarioRunner::Args& a, std::size_t i);
// A whole number in [min, max]; `what` names it in the message.
long long parseWhole(const std::string& text, long long min, long long max,
                     const std::string& what);

}  // namespace rfkit::sim
