#include "sim/scenario/scenario.h"

#include <cctype>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace rfkit::sim {

Nanos parseDuration(const std::string& text) {
  std::size_t pos = 0;
  double value = 0;
  try {
    value = std::stod(text, &pos);
  } catch (const std::exception&) {
    throw ScenarioError("bad duration: " + text);
  }
  const std::string unit = text.substr(pos);
  double scale = 0;
  if (unit == "s") scale = 1e9;
  if (unit == "ms") scale = 1e6;
  if (unit == "us") scale = 1e3;
  if (unit == "ns") scale = 1;
  if (scale == 0 || value < 0) throw ScenarioError("bad duration: " + text);
  return static_cast<Nanos>(value * scale + 0.5);
}

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size()) {
          const char e = line[i++];
          switch (e) {
            case 'n':
              c = '\n';
              break;
            case 'r':
              c = '\r';
              break;
            case 't':
              c = '\t';
              break;
            case 'x': {
              if (i + 2 > line.size()) throw ScenarioError("bad \\x escape");
              c = static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
              i += 2;
              break;
            }
            default:
              c = e;
          }
        }
        w.push_back(c);
      }
      if (!closed) throw ScenarioError("unterminated quote");
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return words;
}

void needArgs(const ScenarioRunner::Args& a, std::size_t n, const std::string& usage) {
  if (a.size() < n) throw ScenarioError("usage: " + usage);
}

Nanos withinArg(const ScenarioRunner::Args& a, std::size_t i) {
  return a.size() > i + 1 && a[i] == "within" ? parseDuration(a[i + 1]) : 0;
}

std::string escapeBytes(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

namespace {

std::vector<std::uint8_t> parseHex(const std::vector<std::string>& words, std::size_t from) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < words.size(); ++i) {
    std::string w = words[i];
    if (w.size() % 2 != 0) throw ScenarioError("hex bytes come in pairs: " + w);
    for (std::size_t j = 0; j < w.size(); j += 2) {
      std::size_t used = 0;
      int v = 0;
      try {
        v = std::stoi(w.substr(j, 2), &used, 16);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != 2) throw ScenarioError("bad hex: " + w);
      bytes.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return bytes;
}

std::string formatEdges(const std::vector<PinEdge>& edges) {
  std::ostringstream s;
  for (const auto& e : edges) {
    s << ' ' << std::fixed << std::setprecision(6) << static_cast<double>(e.t) / 1e9 << '='
      << (e.level ? 1 : 0);
  }
  return s.str();
}

}  // namespace

void addPartCommands(ScenarioRunner& r);
void addAirCommands(ScenarioRunner& r);

ScenarioRunner::ScenarioRunner(World& world, std::ostream& out) : world_(world), out_(out) {
  addPartCommands(*this);
  addAirCommands(*this);
  addCommand("board", "board NAME", [this](const Args& a) {
    needArgs(a, 2, "board NAME");
    world_.addBoard(a[1]);
    out_ << stamp() << a[1] << ": powered on\n";
  });
  addCommand("run", "run DURATION", [this](const Args& a) {
    needArgs(a, 2, "run DURATION");
    world_.run(parseDuration(a[1]));
  });
  addCommand("send", "send NAME \"text\" | send NAME hex 01 02 ...", [this](const Args& a) {
    needArgs(a, 3, "send NAME \"text\"");
    Board& b = boardArg(a, 1);
    if (a[2] == "hex") {
      b.sendSerial(parseHex(a, 3));
    } else {
      b.sendSerial(a[2]);
    }
  });
  addCommand(
      "expect",
      "expect serial NAME \"text\" [within DURATION]  (also: expect screen ..., expect air ...)",
      [this](const Args& a) {
        needArgs(a, 3, "expect serial|screen|air ...");
        // "expect screen ..." and "expect air ..." are the same as the hyphenated commands.
        if (a[1] == "screen" || a[1] == "air") {
          Args rest(a.begin() + 1, a.end());
          rest[0] = "expect-" + a[1];
          commands_.at(rest[0]).run(rest);
          return;
        }
        needArgs(a, 4, "expect serial NAME \"text\" [within DURATION]");
        if (a[1] != "serial") throw ScenarioError("unknown expectation: " + a[1]);
        Board& b = boardArg(a, 2);
        const Nanos within = withinArg(a, 4);
        std::size_t& cursor = serialCursor_[b.name()];
        std::size_t found = std::string::npos;
        auto seen = [&] {
          found = b.serialText().find(a[3], cursor);
          return found != std::string::npos;
        };
        if (!world_.runUntil(seen, within)) {
          throw ScenarioError("serial of " + b.name() + " never showed \"" + escapeBytes(a[3]) +
                              "\"");
        }
        cursor = found + a[3].size();
        out_ << stamp() << b.name() << ": serial shows \"" << escapeBytes(a[3]) << "\"\n";
      });
  addCommand("press", "press NAME KEY [DURATION]  (down, wait, up; default 100ms)",
             [this](const Args& a) {
               needArgs(a, 3, "press NAME KEY [DURATION]");
               Board& b = boardArg(a, 1);
               const Key k = keyFromName(a[2]);
               b.press(k);
               world_.run(a.size() >= 4 ? parseDuration(a[3]) : 100 * kMilli);
               b.release(k);
               world_.run(50 * kMilli);
             });
  addCommand("hold", "hold NAME KEY", [this](const Args& a) {
    needArgs(a, 3, "hold NAME KEY");
    boardArg(a, 1).press(keyFromName(a[2]));
  });
  addCommand("release", "release NAME KEY", [this](const Args& a) {
    needArgs(a, 3, "release NAME KEY");
    boardArg(a, 1).release(keyFromName(a[2]));
  });
  addCommand("pa1", "pa1 NAME VOLTS", [this](const Args& a) {
    needArgs(a, 3, "pa1 NAME VOLTS");
    boardArg(a, 1).setSenseVoltage(std::stod(a[2]));
  });
  addCommand("powercycle", "powercycle NAME", [this](const Args& a) {
    needArgs(a, 2, "powercycle NAME");
    Board& b = boardArg(a, 1);
    world_.powerCycle(b);
    out_ << stamp() << b.name() << ": power cycled (flash kept)\n";
  });
  addCommand("print", "print serial|leds NAME", [this](const Args& a) {
    needArgs(a, 3, "print serial|leds NAME");
    Board& b = boardArg(a, 2);
    if (a[1] == "serial") {
      out_ << stamp() << b.name() << ": serial \"" << escapeBytes(b.serialText()) << "\"\n";
    } else if (a[1] == "leds") {
      out_ << stamp() << b.name() << ": led1" << formatEdges(b.led1()) << '\n';
      out_ << stamp() << b.name() << ": led2" << formatEdges(b.led2()) << '\n';
      out_ << stamp() << b.name() << ": buzzer edges " << b.buzzer().size() << '\n';
    } else {
      throw ScenarioError("print what? " + a[1]);
    }
  });
}

void ScenarioRunner::addCommand(const std::string& name, std::string usage, Command run) {
  commands_[name] = Entry{std::move(usage), std::move(run)};
}

std::string ScenarioRunner::stamp() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%12.6f] ", static_cast<double>(world_.now()) / 1e9);
  return buf;
}

Board& ScenarioRunner::boardArg(const Args& a, std::size_t i) {
  if (i >= a.size()) throw ScenarioError("board name missing");
  try {
    return world_.board(a[i]);
  } catch (const std::exception& e) {
    throw ScenarioError(e.what());
  }
}

bool ScenarioRunner::runLine(const std::string& line) {
  try {
    const Args words = splitWords(line);
    if (words.empty()) return true;
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) throw ScenarioError("unknown command: " + words[0]);
    it->second.run(words);
    return true;
  } catch (const std::exception& e) {
    out_ << stamp() << "FAIL: " << e.what() << '\n';
    return false;
  }
}

int ScenarioRunner::runScript(std::istream& in, const std::string& sourceName) {
  int failures = 0;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!runLine(line)) {
      out_ << "  at " << sourceName << ':' << n << ": " << line << '\n';
      ++failures;
    }
  }
  return failures;
}

std::string ScenarioRunner::usage() const {
  std::string s;
  for (const auto& [name, e] : commands_) s += "  " + e.usage + '\n';
  return s;
}

}  // namespace rfkit::sim
