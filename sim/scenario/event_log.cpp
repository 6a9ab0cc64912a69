/*
 * Writes a run's events as one JSON object per line, and builds the JUnit report and checks output
 * paths. Each event is put together by string concatenation, with jsonString escaping every text,
 * and goes out through write; expectation and catchUp flush afterwards, while rangeRow leaves its
 * row to the next flush. catchUp pulls from the World and resumes per board from serialDone_ and
 * for air frames from lastFrame_, so repeated calls write each line and frame once, and position
 * and rewind save and restore that cursor. junitReport does not use the log.
 */
#include "sim/scenario/event_log.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "sim/scenario/range_test.h"
#include "sim/world/air_log.h"

namespace rfkit::sim {

namespace {

std::string number(double v, const char* format = "%.6f") {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string secondsOf(Nanos t) {
  // Nanoseconds as seconds with six decimals: 1500000000 gives "1.500000".
  return number(static_cast<double>(t) / 1e9);
}

// Escapes &, <, > and the double quote, enough for element text and double-quoted attributes;
// bytes from 0x80 up pass through unchanged, and control bytes other than newline and tab,
// carriage return included, become '?'.
std::string xmlText(const std::string& s) {
  std::string out;
  for (const unsigned char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no form for most control characters.
        if (c < 0x20 && c != '\n' && c != '\t') {
          out += '?';
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

}  // namespace

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      // Firmware bytes are not UTF-8 text: each byte stands for itself.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + '"';
}

void checkWritable(const std::string& path, const std::string& what) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(path);
  // Filesystem errors are caught in ec, so a path whose state cannot be read counts as neither a
  // directory nor existing and falls through to the directory checks.
  if (path.empty()) throw std::runtime_error(what + ": no file name");
  if (fs::is_directory(p, ec)) throw std::runtime_error(what + " " + path + ": is a directory");
  if (fs::exists(p, ec)) {
    if (::access(path.c_str(), W_OK) != 0)
      throw std::runtime_error(what + " " + path + ": the file cannot be written");
    return;
  }
  // A bare name such as "out.json" is checked against the current directory.
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec))
    throw std::runtime_error(what + " " + path + ": no directory " + dir.string());
  if (::access(dir.c_str(), W_OK) != 0)
    throw std::runtime_error(what + " " + path + ": the directory " + dir.string() +
                             " cannot be written");
}

EventLog::EventLog(const std::string& path) : out_(path), path_(path) {
  // Opening the stream truncates an existing file.
  if (!out_) throw std::runtime_error("--json: cannot write " + path);
}

void EventLog::write(const std::string& object) {
  out_ << object << '\n';
}

void EventLog::flush() {
  // Whole lines, at least once per scenario line and every 100 ms of board
  // time in a run, so a reader following the file keeps up.
  out_.flush();
  if (!out_) throw std::runtime_error("--json: cannot write " + path_);
}

void EventLog::expectation(const ExpectationRecord& e) {
  std::string o = "{\"event\":\"expectation\",\"file\":" + jsonString(e.file) +
                  ",\"line\":" + std::to_string(e.line);
  // called_at appears only for lines run from a named sequence, and message only on a failure.
  if (!e.calledAt.empty()) o += ",\"called_at\":" + jsonString(e.calledAt);
  o += ",\"time\":" + secondsOf(e.time) + ",\"text\":" + jsonString(e.text) +
       ",\"verdict\":" + (e.passed ? "\"pass\"" : "\"fail\"");
  if (!e.passed) o += ",\"message\":" + jsonString(e.message);
  write(o + "}");
  flush();
}

void EventLog::rangeRow(const std::string& from, const std::string& to, const RangeStep& s,
                        Nanos now) {
  std::string o =
      "{\"event\":\"range-test\",\"time\":" + secondsOf(now) + ",\"from\":" + jsonString(from) +
      ",\"to\":" + jsonString(to) + ",\"path_loss_db\":" + number(s.pathLossDb, "%.2f") +
      ",\"level_dbm\":" + number(s.levelDbm, "%.2f") + ",\"sent\":" + std::to_string(s.sent) +
      ",\"received\":" + std::to_string(s.received) + ",\"per\":" + number(s.per(), "%.4f") +
      ",\"rssi_dbm\":" + (s.rssiDbm ? number(*s.rssiDbm, "%.2f") : std::string("null"));
  write(o + "}");
}

void EventLog::catchUp(World& world, bool all) {
  for (const auto& b : world.boards()) {
    const auto& log = b->serialLog();
    // Counts bytes of the board's serial log already written; a board seen for the first time
    // starts at 0.
    std::size_t& done = serialDone_[b->name()];
    // A log now shorter than the count (restored or cleared) is written again from its start.
    if (done > log.size()) done = 0;  // the history was forgotten
    std::size_t start = done;
    for (std::size_t i = done; i < log.size(); ++i) {
      const bool last = i + 1 == log.size();
      // A line is written at its '\n'; with all, a trailing unfinished line is too. Log "ab\ncd"
      // from 0 writes "ab" and leaves done at 3, or with all also writes "cd" and leaves 5.
      if (log[i].value != '\n' && !(all && last)) continue;
      std::string text;
      for (std::size_t k = start; k <= i; ++k) {
        const auto c = static_cast<char>(log[k].value);
        if (c != '\n' && c != '\r') text.push_back(c);
      }
      write("{\"event\":\"serial\",\"board\":" + jsonString(b->name()) +
            ",\"time\":" + secondsOf(log[start].t) + ",\"text\":" + jsonString(text) + "}");
      start = i + 1;
    }
    done = start;
  }
  const auto& frames = world.air().frames();
  auto it = frames.end();
  while (it != frames.begin() && (*std::prev(it))->id > lastFrame_) --it;
  const Nanos now = world.now();
  for (; it != frames.end(); ++it) {
    const AirFrame& f = **it;
    // Fates are settled once every board ran past the frame's end.
    if (!all && (f.end > now || now - f.end < World::kMaxLookahead)) break;
    std::string o = "{\"event\":\"air\",\"time\":" + secondsOf(f.start) +
                    ",\"from\":" + jsonString(airSender(world, f.fromBoard));
    // Carrier and pattern transmissions carry only their kind; frames also get end time, length,
    // payload and CRC result.
    if (f.carrierOnly || f.pattern != Pattern::None) {
      o += f.carrierOnly ? ",\"kind\":\"carrier\"" : ",\"kind\":\"pattern\"";
    } else {
      o += ",\"kind\":\"frame\",\"end\":" + secondsOf(f.end) +
           ",\"bytes\":" + std::to_string(f.payload.size()) +
           ",\"payload\":" + jsonString(std::string(f.payload.begin(), f.payload.end())) +
           ",\"crc\":" +
           (!f.format.crc.enabled ? "\"none\""
            : f.crcOk             ? "\"ok\""
                                  : "\"bad\"");
    }
    o += ",\"carrier_mhz\":" + number(f.signal.carrierHz / 1e6) +
         ",\"power_dbm\":" + number(f.signal.powerDbm, "%.1f") +
         ",\"fate\":" + jsonString(airFate(world, f)) + ",\"receivers\":[";
    for (std::size_t d = 0; d < f.deliveries.size(); ++d) {
      const auto& del = f.deliveries[d];
      o += std::string(d ? "," : "") + "{\"board\":" + jsonString(airSender(world, del.board)) +
           ",\"rssi_dbm\":" + number(del.rssiDbm, "%.1f") +
           ",\"fate\":" + jsonString(fateName(del.fate)) + "}";
    }
    write(o + "]}");
    // Advanced per frame written, so a break leaves the next call starting from the first frame
    // not yet written.
    lastFrame_ = f.id;
  }
  flush();
}

std::string junitReport(const std::string& suite, const std::vector<ExpectationRecord>& records,
                        double hostSeconds) {
  std::size_t failures = 0;
  for (const auto& r : records) failures += r.passed ? 0 : 1;
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<testsuites name=\"rfkit-sim\" tests=\"" << records.size() << "\" failures=\"" << failures
    << "\" time=\"" << number(hostSeconds, "%.3f") << "\">\n"
    << "  <testsuite name=\"" << xmlText(suite) << "\" tests=\"" << records.size()
    << "\" failures=\"" << failures << "\" errors=\"0\" time=\"" << number(hostSeconds, "%.3f")
    << "\">\n";
  for (const auto& r : records) {
    const std::string where = r.line > 0 ? r.file + ":" + std::to_string(r.line) : r.file;
    x << "    <testcase classname=\"" << xmlText(suite) << "\" name=\""
      << xmlText(where + " " + r.text) << "\" file=\"" << xmlText(r.file) << "\" line=\"" << r.line
      << "\" time=\"0\">\n";
    if (!r.passed) {
      // The message attribute holds only the first line of the message (the whole of it when it
      // has no newline); the element body carries the full message with place and board time.
      x << "      <failure message=\"" << xmlText(r.message.substr(0, r.message.find('\n')))
        << "\">"
        << xmlText(where + (r.calledAt.empty() ? "" : " (called at " + r.calledAt + ")") +
                   " at board time " + secondsOf(r.time) + " s: " + r.message)
        << "</failure>\n";
    }
    x << "      <system-out>" << xmlText("board time " + secondsOf(r.time) + " s")
      << "</system-out>\n";
    x << "    </testcase>\n";
  }
  x << "  </testsuite>\n</testsuites>\n";
  return x.str();
}

}  // namespace rfkit::sim
