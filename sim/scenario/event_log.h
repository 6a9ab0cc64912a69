// Results a CI can read: one JSON object per line for every event of a run
// (expectations, serial lines, air frames, range-test rows), and a JUnit XML
// report with one test case per expectation.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace rfkit::sim {

struct RangeStep;

// One expectation line as it ended.
struct ExpectationRecord {
  std::string file;
  int line = 0;
  std::string text;      // the line as written
  std::string calledAt;  // "file:line" of the named sequence that ran it, if any
  bool passed = false;
  std::string message;  // why it failed
  Nanos time = 0;       // world time when it ended
};

// "\"text\"" with JSON escapes.
std::string jsonString(const std::string& s);

class EventLog {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit EventLog(const std::string& path);

  void expectation(const ExpectationRecord& e);
  void rangeRow(const std::string& from, const std::string& to, const RangeStep& s, Nanos now);
  // Serial lines finished and air frames settled since the last call; `all`
  // also writes unfinished lines and unsettled frames (the end of a run).
  void catchUp(World& world, bool all = false);
  // How far the log has written the world's serial lines and frames; a world
  // restored to a snapshot takes the log back to where it stood then, so the
  // lines and frames that come again are written again.
  struct Position {
    std::map<std::string, std::size_t> serialDone;
    std::uint64_t lastFrame = 0;
  };
  Position position() const { return {serialDone_, lastFrame_}; }
  void rewind(const Position& p) {
    serialDone_ = p.serialDone;
    lastFrame_ = p.lastFrame;
  }

 private:
  void write(const std::string& object);
  void flush();

  std::ofstream out_;
  std::string path_;
  std::map<std::string, std::size_t> serialDone_;  // per board: bytes written out
  std::uint64_t lastFrame_ = 0;
};

// The whole report in JUnit XML: one test suite named `suite`, one test case
// per expectation.
std::string junitReport(const std::string& suite, const std::vector<ExpectationRecord>& records,
                        double hostSeconds);

// Refuses (std::runtime_error naming the path and the reason) a path that
// cannot be written, without creating or touching it.
void checkWritable(const std::string& path, const std::string& what);

}  // namespace rfkit::sim
