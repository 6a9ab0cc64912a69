// One scenario, two kinds of board, one verdict: every shipped scenario runs
// with host-built boards and again with every board on the board image, and
// what a user sees must be the same on both: the scenario's report, each
// board's serial lines, the frames on the air with their fates, the final
// screens and the LED flash counts. A difference fails with the first
// differing event of each kind.
//
// Times are compared at the granularity a user meets them, not event by
// event: a host board's time comes from the cost table, the mean of what the
// image's counted cycles give each call, so its events land a few
// milliseconds off the image's (docs/figures.md holds the two within 10 % on
// the timings a user sees). So the report's lines lose their time stamps, and
// the frame times they name; a frame's time on air, the RSSI and every count
// stay. A serial line still being written when the scenario ends may have
// come further on one kind of board: the two outputs agree up to the shorter,
// and the longer goes on by at most that line. Likewise a frame or an LED
// flash that began in the scenario's last milliseconds may be there on one
// kind of board only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/clean_boards.h"
#include "common/shipped_scenarios.h"
#include "sim/lcd/screen_text.h"
#include "sim/scenario/scenario.h"
#include "sim/world/air_log.h"
#include "sim/world/leds.h"

namespace rfkit::sim {
namespace {

namespace fs = std::filesystem;

// How far apart the two kinds of board may put the same event: what began
// this close to the scenario's end may not have begun on the other kind.
constexpr Nanos kTwilight = 10 * kMilli;

// What a user sees of one run, by kind: each kind a sequence of events.
struct Seen {
  std::map<std::string, std::vector<std::string>> kinds;
  std::map<std::string, std::string> serial;  // per board, the whole output
  // Frames on the air, in order: whether each began in the twilight.
  std::vector<bool> lateFrames;
  // Per board and LED: flashes, and whether the last began in the twilight.
  std::map<std::string, std::pair<std::size_t, bool>> flashes;
};

// The report's lines without the time stamp, the frame times inside them and
// the firmware file a board runs (the two runs name different ones).
std::vector<std::string> reportLines(const std::string& out) {
  static const std::regex stamp(R"(^\[ *[0-9.]+\] )");
  static const std::regex at(R"( at [0-9]+\.[0-9]+ s)");
  static const std::regex running(R"( running \S+)");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    line = std::regex_replace(line, stamp, "");
    line = std::regex_replace(line, at, " at <time> s");
    lines.push_back(std::regex_replace(line, running, ""));
  }
  return lines;
}

std::string frameEvent(const World& world, const AirFrame& f) {
  std::ostringstream o;
  char level[64];
  std::snprintf(level, sizeof level, "%.6f MHz %+.1f dBm", f.signal.carrierHz / 1e6,
                f.signal.powerDbm);
  o << airSender(world, f.fromBoard) << " ";
  if (f.carrierOnly) {
    o << "carrier";
  } else if (f.pattern != Pattern::None) {
    o << "pattern";
  } else {
    o << "frame \"" << std::string(f.payload.begin(), f.payload.end()) << "\" "
      << (f.end - f.start) / 1000 << " us on air, CRC "
      << (!f.format.crc.enabled ? "none"
          : f.crcOk             ? "ok"
                                : "bad");
  }
  o << ", " << level << ": " << airFate(world, f) << " [";
  for (const auto& d : f.deliveries) {
    char rssi[32];
    std::snprintf(rssi, sizeof rssi, "%.1f", d.rssiDbm);
    o << " " << airSender(world, d.board) << " " << rssi << " " << fateName(d.fate);
  }
  return o.str() + " ]";
}

Seen runOne(const fs::path& file, bool image) {
  const fs::path work =
      fs::temp_directory_path() /
      ((image ? "rfkit-verdict-image-" : "rfkit-verdict-host-") + file.stem().string());
  fs::create_directories(work);
  const fs::path here = fs::current_path();
  fs::current_path(work);  // snapshots land here
  World world;
  std::ostringstream out;
  ScenarioRunner runner(world, out);
  runner.setImageBoards(image);
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  const int status = runner.runScript(in, file.filename().string(), file.parent_path());
  fs::current_path(here);
  EXPECT_EQ(status, 0) << (image ? "image" : "host") << " boards:\n" << out.str();

  Seen seen;
  seen.kinds["report"] = reportLines(out.str());
  for (const auto& e : runner.expectations()) {
    seen.kinds["expectations"].push_back(e.file + ":" + std::to_string(e.line) + " " +
                                         (e.passed ? "pass" : "fail"));
  }
  for (const auto& f : world.air().frames()) {
    seen.kinds["air"].push_back(frameEvent(world, *f));
    seen.lateFrames.push_back(f->start > world.now() - kTwilight);
  }
  for (const auto& b : world.boards()) {
    EXPECT_EQ(b->runsImage(), image) << b->name();
    seen.serial[b->name()] = b->serialText();
    auto& screen = seen.kinds["screen " + b->name()];
    for (const auto& row : readScreenText(b->lcd().screen())) {
      screen.push_back("row " + std::to_string(row.row) + " |" + row.markup(true) + "|");
    }
    for (const Led led : {Led::Led1, Led::Led2}) {
      const std::vector<Nanos> starts = flashStarts(ledTimeline(*b, led), 0);
      seen.flashes[b->name() + " " + ledName(led)] = {
          starts.size(), !starts.empty() && starts.back() > world.now() - kTwilight};
    }
  }
  // A transaction on the radio's bus in flight at the scenario's last instant
  // is no fault; one that never ends is.
  world.runUntil(
      [&] {
        for (const auto& b : world.boards()) {
          if (b->powered() && !b->radio().atRest()) return false;
        }
        return true;
      },
      kMilli, 10 * kMicro);
  expectAllClean(world, std::string(image ? "image: " : "host: ") + file.filename().string());
  return seen;
}

std::string shown(const std::string& s) {
  std::string o;
  for (const unsigned char c : s) {
    if (c == '\n') {
      o += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    } else {
      o.push_back(static_cast<char>(c));
    }
  }
  return o;
}

// The first difference of one kind, or "".
std::string firstDifference(const std::vector<std::string>& host,
                            const std::vector<std::string>& image) {
  const std::size_t n = std::min(host.size(), image.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (host[i] != image[i]) {
      return "event " + std::to_string(i + 1) + ":\n      host:  " + shown(host[i]) +
             "\n      image: " + shown(image[i]);
    }
  }
  if (host.size() == image.size()) return "";
  const bool hostLonger = host.size() > image.size();
  return std::to_string(host.size()) + " events on host boards, " + std::to_string(image.size()) +
         " on image boards; the first extra (" + (hostLonger ? "host" : "image") +
         "): " + shown(hostLonger ? host[n] : image[n]);
}

// Frames on the air: the same up to the shorter list; the longer's extra
// ones each began in the scenario's last milliseconds.
std::string airDifference(const std::vector<std::string>& host, const std::vector<bool>& hostLate,
                          const std::vector<std::string>& image,
                          const std::vector<bool>& imageLate) {
  const std::string d = firstDifference(host, image);
  const std::size_t n = std::min(host.size(), image.size());
  const bool sameUpToShorter =
      std::equal(host.begin(), host.begin() + static_cast<long>(n), image.begin());
  const std::vector<bool>& late = host.size() > image.size() ? hostLate : imageLate;
  if (sameUpToShorter &&
      std::all_of(late.begin() + static_cast<long>(n), late.end(), [](bool x) { return x; }))
    return "";
  return d;
}

// An LED's flashes: the same count, or one more where the last began in the
// scenario's last milliseconds.
std::string flashDifference(const std::pair<std::size_t, bool>& host,
                            const std::pair<std::size_t, bool>& image) {
  if (host.first == image.first) return "";
  const auto& more = host.first > image.first ? host : image;
  const auto& fewer = host.first > image.first ? image : host;
  if (more.first == fewer.first + 1 && more.second) return "";
  return "host: " + std::to_string(host.first) + " flashes, image: " + std::to_string(image.first);
}

// Serial output: the same up to the shorter, the longer at most one line on.
std::string serialDifference(const std::string& host, const std::string& image) {
  const std::size_t n = std::min(host.size(), image.size());
  const auto mismatch =
      std::mismatch(host.begin(), host.begin() + static_cast<long>(n), image.begin());
  const auto at = static_cast<std::size_t>(mismatch.first - host.begin());
  const auto lineOf = [](const std::string& s, std::size_t pos) {
    const std::size_t from = s.rfind('\n', pos == 0 ? 0 : pos - 1);
    const std::size_t start = from == std::string::npos || pos == 0 ? 0 : from + 1;
    return s.substr(start, s.find('\n', pos) - start);
  };
  const auto lineNumber = [](const std::string& s, std::size_t pos) {
    return std::to_string(1 + std::count(s.begin(), s.begin() + static_cast<long>(pos), '\n'));
  };
  if (at < n) {
    return "line " + lineNumber(host, at) + ":\n      host:  " + shown(lineOf(host, at)) +
           "\n      image: " + shown(lineOf(image, at));
  }
  const std::string& longer = host.size() > image.size() ? host : image;
  const std::string rest = longer.substr(n);
  // The shorter output's line in progress ends in the longer, which may have
  // begun the next.
  const auto newlines = std::count(rest.begin(), rest.end(), '\n');
  if (newlines <= 1) return "";
  return "the " + std::string(&longer == &host ? "host" : "image") + " board wrote " +
         std::to_string(newlines) + " more lines, from line " + lineNumber(longer, n) + ": " +
         shown(rest.substr(0, 200));
}

// The comparison itself: what passes as the same, and how a difference reads.
TEST(VerdictComparison, NamesTheFirstDifferenceOfAKindAndAllowsOnlyALineInProgress) {
  const std::vector<std::string> a = {"one", "two", "three"};
  EXPECT_EQ(firstDifference(a, a), "");
  EXPECT_NE(firstDifference(a, {"one", "TWO", "three"}).find("event 2:"), std::string::npos);
  EXPECT_NE(firstDifference(a, {"one", "two"}).find("the first extra (host): three"),
            std::string::npos);
  struct Case {
    const char* host;
    const char* image;
    bool same;
  };
  for (const Case& c : {
           Case{"a\nb\n", "a\nb\n", true},
           Case{"a\nb", "a\nbc\n", true},      // the line in progress ended on the image
           Case{"a\nb\nc", "a\nb\n", true},    // ... or went on on the host
           Case{"a\n", "a\nb\nc\n", false},    // two more whole lines
           Case{"a\nbx\n", "a\nby\n", false},  // a line differs
           Case{"", "a\n", true},
       }) {
    EXPECT_EQ(serialDifference(c.host, c.image).empty(), c.same) << c.host << " / " << c.image;
  }
  EXPECT_NE(serialDifference("a\nbx\n", "a\nby\n").find("line 2:"), std::string::npos);

  // Frames and flashes: only what began in the last milliseconds may be extra.
  EXPECT_EQ(airDifference(a, {false, false, true}, {"one", "two"}, {false, false}), "");
  EXPECT_NE(airDifference(a, {false, false, true}, {"one"}, {false}), "");  // "two" is not late
  EXPECT_NE(airDifference(a, {false, false, false}, {"one", "two"}, {false, false}), "");
  EXPECT_NE(airDifference(a, {false, false, true}, {"one", "TWO"}, {false, false}), "");
  EXPECT_EQ(flashDifference({5, true}, {4, false}), "");
  EXPECT_NE(flashDifference({5, false}, {4, false}), "");
  EXPECT_NE(flashDifference({6, true}, {4, false}), "");
}

class SameVerdict : public ::testing::TestWithParam<fs::path> {};

TEST_P(SameVerdict, OnHostBoardsAndOnTheImage) {
  std::ifstream in(GetParam());
  if (scenarioSavesWorlds(in)) GTEST_SKIP() << "image boards take no snapshots";
  const Seen host = runOne(GetParam(), false);
  const Seen image = runOne(GetParam(), true);
  std::ostringstream differences;
  std::map<std::string, bool> kinds;
  for (const auto& [kind, events] : host.kinds) kinds[kind] = true;
  for (const auto& [kind, events] : image.kinds) kinds[kind] = true;
  for (const auto& [kind, _] : kinds) {
    const auto h = host.kinds.find(kind);
    const auto i = image.kinds.find(kind);
    const auto& he = h == host.kinds.end() ? std::vector<std::string>{} : h->second;
    const auto& ie = i == image.kinds.end() ? std::vector<std::string>{} : i->second;
    const std::string d = kind == "air" ? airDifference(he, host.lateFrames, ie, image.lateFrames)
                                        : firstDifference(he, ie);
    if (!d.empty()) differences << "\n  " << kind << ", " << d;
  }
  for (const auto& [led, count] : host.flashes) {
    const auto other = image.flashes.find(led);
    const std::string d = flashDifference(
        count, other == image.flashes.end() ? std::pair<std::size_t, bool>{} : other->second);
    if (!d.empty()) differences << "\n  leds " << led << ", " << d;
  }
  for (const auto& [board, text] : host.serial) {
    const auto other = image.serial.find(board);
    const std::string d =
        serialDifference(text, other == image.serial.end() ? std::string() : other->second);
    if (!d.empty()) differences << "\n  serial " << board << ", " << d;
  }
  EXPECT_TRUE(differences.str().empty())
      << GetParam().filename().string() << " differs:" << differences.str();
}

INSTANTIATE_TEST_SUITE_P(Shipped, SameVerdict, ::testing::ValuesIn(shippedScenarios()),
                         shippedScenarioName);

}  // namespace
}  // namespace rfkit::sim
