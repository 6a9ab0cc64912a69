/*
 * Parses and runs scenario lines for the simulated world. splitWords turns a line into words, and
 * runWords dispatches on the first word, either to a named sequence or to a command registered in
 * the constructor. Each line ends as Ok, Failed (an expectation did not hold) or Bad (the line
 * cannot run as written). runScript feeds a stream through runStream, which handles define/end and
 * include itself and passes every other line to run. Serial expectations search only past a
 * per-board cursor, which mark, a matched expect and save/restore move; an attached event log is
 * caught up after each command.
 */
#include "sim/scenario/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

#include "sim/cortexm/elf_image.h"
#include "sim/world/firmware_image.h"
#include "sim/world/image_core.h"
#include "sim/world/keys.h"
#include "sim/world/leds.h"
#include "sim/world/settings.h"

namespace rfkit::sim {

// Accepts digits, an optional '.' with at least one digit after it, then exactly one unit. For
// example, "1.5s" stops the digit scan at index 3, leaving unit "s" and scale 1e9, so the result
// is 1.5e9 ns. ".5s" and "2.s" are refused, and so is "2sec" because its unit matches none of the
// four.
Nanos parseDuration(const std::string& text) {
  // Plain decimal digits: no sign, exponent, "nan" or "inf" to get wrong.
  std::size_t i = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // At least one digit must come before any '.'.
  bool ok = i > 0;
  if (ok && i < text.size() && text[i] == '.') {
    const std::size_t frac = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    ok = i > frac;
  }
  // Everything after the number must be exactly one of the four units; any other suffix leaves
  // scale at 0.
  const std::string unit = text.substr(i);
  double scale = 0;
  if (unit == "s") scale = 1e9;
  if (unit == "ms") scale = 1e6;
  if (unit == "us") scale = 1e3;
  if (unit == "ns") scale = 1;
  if (!ok || scale == 0) {
    throw ScenarioError("bad duration \"" + text +
                        "\": a number and a unit, s, ms, us or ns (e.g. 2s, 250ms, 1.5s)");
  }
  double ns = 0;
  try {
    // Only the numeric prefix is converted; its syntax was already checked, so stod can fail here
    // only by overflowing.
    ns = std::stod(text.substr(0, i)) * scale;
  } catch (const std::out_of_range&) {
    // Setting the value to infinity makes the length check below refuse it, instead of letting an
    // exception escape.
    ns = HUGE_VAL;  // more digits than a double holds
  }
  // The negated comparison also refuses a NaN; a value exactly equal to kMaxDuration passes.
  if (!(ns <= static_cast<double>(kMaxDuration))) {
    throw ScenarioError("duration " + text + " is too long (at most " +
                        std::to_string(kMaxDuration / kSecond) + "s)");
  }
  // Rounds to the nearest nanosecond, so "1.5ns" gives 2.
  return static_cast<Nanos>(ns + 0.5);
}

// Splits on whitespace and treats a word that starts with '#' as the start of a comment. A word
// that opens with '"' runs to the closing quote, may contain spaces, and understands the escapes
// \n, \r, \t and \xHH. A closing quote also ends the word, so "ab"cd yields two words, ab and cd.
// "" yields an empty word, and a '#' in the middle of an unquoted word is kept.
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
        // A backslash that is the last character on the line is kept as a literal character, and
        // the missing closing quote then fails below.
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
              // \x needs exactly two hex digits, so "\x0D" is the single byte 13 and "\x0" is
              // refused.
              if (i + 2 > line.size() || !std::isxdigit(static_cast<unsigned char>(line[i])) ||
                  !std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                throw ScenarioError("\\x takes two hex digits (e.g. \\x0D)");
              }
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
      if (!closed) throw ScenarioError("a quote is not closed");
    } else {
      // An unquoted word runs to the next whitespace, and any quotes inside it are kept literally.
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
        w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return words;
}

// The command word itself is counted, so "run 2s" has two words.
void needArgs(const ScenarioRunner::Args& a, std::size_t n, const std::string& usage) {
  if (a.size() < n) throw ScenarioError("usage: " + usage);
}

// Too many words are checked first, and the message names the first extra word, a[max]; too few
// are checked after that.
void argCount(const ScenarioRunner::Args& a, std::size_t min, std::size_t max,
              const std::string& usage) {
  if (a.size() > max) {
    throw ScenarioError("unexpected \"" + a[max] + "\" after the command; usage: " + usage);
  }
  needArgs(a, min, usage);
}

// Reads an optional trailing "within DURATION" starting at index i. When the line has no such
// words it returns 0, which callers pass to waitFor as an immediate check.
Nanos withinArg(const ScenarioRunner::Args& a, std::size_t i) {
  if (a.size() <= i) return 0;
  if (a[i] != "within" || a.size() < i + 2) {
    throw ScenarioError("unexpected \"" + a[i] + "\"; expected nothing or \"within DURATION\"");
  }
  if (a.size() > i + 2) throw ScenarioError("unexpected \"" + a[i + 2] + "\" after the wait");
  return parseDuration(a[i + 1]);
}

// Strips the unit suffix when something remains after it, so "3.3V" and "3.3" both give 3.3. The
// rest must be a finite number that stod reads completely and that lies in [min, max], both ends
// included.
double parseNumber(const std::string& text, double min, double max, const std::string& what,
                   const std::string& unit) {
  std::string t = text;
  if (!unit.empty() && t.size() > unit.size() && t.ends_with(unit))
    t.resize(t.size() - unit.size());
  double v = 0;
  std::size_t used = 0;
  // The last character must be a digit or '.', which refuses words such as "inf" or "nan", and any
  // trailing unit other than the one already stripped.
  bool ok = !t.empty() && (std::isdigit(static_cast<unsigned char>(t.back())) || t.back() == '.');
  if (ok) {
    try {
      v = std::stod(t, &used);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // When used is shorter than the text, stod stopped early, for example at junk between the number
  // and the unit.
  if (!ok || used != t.size() || !std::isfinite(v) || v < min || v > max) {
    std::ostringstream range;
    range << min << unit << ".." << max << unit;
    throw ScenarioError(what + " must be a number " + range.str() + ", not \"" + text + "\"");
  }
  return v;
}

bool parseOnOff(const std::string& text, const std::string& what) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw ScenarioError(what + " is on or off, not \"" + text + "\"");
}

// The first character must be a digit or '-', which refuses a leading '+' or leading whitespace
// even though stoll would accept them. The whole text must be read in base 10 and the value must
// lie in [min, max], both ends included.
long long parseWhole(const std::string& text, long long min, long long max,
                     const std::string& what) {
  long long v = 0;
  std::size_t used = 0;
  bool ok = !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
  if (ok) {
    try {
      v = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  if (!ok || used != text.size() || v < min || v > max) {
    throw ScenarioError(what + " must be a whole number " + std::to_string(min) + ".." +
                        std::to_string(max) + ", not \"" + text + "\"");
  }
  return v;
}

// Allows 1 to 16 ASCII letters, digits, '_' and '-'; save names must also pass this check.
bool validBoardName(const std::string& name) {
  return !name.empty() && name.size() <= 16 &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
             std::string::npos;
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

// Reads every word from index `from` to the end as an even-length hex string, so "01FF" gives 0x01
// and 0xFF. An empty word passes all_of, so it is refused by the explicit empty() check.
std::vector<std::uint8_t> parseHex(const std::vector<std::string>& words, std::size_t from) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool hex = std::all_of(
        w.begin(), w.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex || w.empty() || w.size() % 2 != 0) {
      throw ScenarioError("\"" + w + "\" is not hex bytes (pairs of hex digits, e.g. 0D 0a 01FF)");
    }
    for (std::size_t j = 0; j < w.size(); j += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(w.substr(j, 2), nullptr, 16)));
  }
  if (bytes.empty()) throw ScenarioError("send NAME hex needs at least one byte");
  return bytes;
}

// Turns any failure of the key lookup into a ScenarioError that lists the key names.
Key keyArg(const std::string& name) {
  try {
    return keyFromName(name);
  } catch (const std::exception&) {
    throw ScenarioError("no key named \"" + name + "\" (keys: up left down right ok)");
  }
}

// Formats nanoseconds as seconds with six decimals; for example, 1500000 gives "0.001500".
std::string seconds(Nanos t) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(6) << static_cast<double>(t) / 1e9;
  return s.str();
}

// ", 3 flashes since power-up, lit at 0.5 0.8 ..." (the last few).
std::string formatFlashes(const std::vector<Nanos>& starts) {
  // Shows at most the last 8 start times. With 10 starts the loop begins at index 2, and "..." is
  // written before it.
  constexpr std::size_t kShown = 8;
  std::ostringstream s;
  s << ", " << starts.size() << (starts.size() == 1 ? " flash" : " flashes") << " since power-up";
  if (!starts.empty()) {
    s << ", lit at";
    if (starts.size() > kShown) s << " ...";
    for (std::size_t i = starts.size() > kShown ? starts.size() - kShown : 0; i < starts.size();
         ++i) {
      s << ' ' << seconds(starts[i]);
    }
  }
  return s.str();
}

}  // namespace

// Registration functions for the other command groups; the constructor calls them before it adds
// the commands below, and a later addCommand with the same name would replace their entry.
void addPartCommands(ScenarioRunner& r);
void addAirCommands(ScenarioRunner& r);
void addTraceCommands(ScenarioRunner& r);

// err_ starts out pointing at the same stream as out_; error reports go through *err_.
ScenarioRunner::ScenarioRunner(World& world, std::ostream& out)
    : world_(world), out_(out), err_(&out) {
  addPartCommands(*this);
  addAirCommands(*this);
  addTraceCommands(*this);
  addCommand("board",
             "board NAME [firmware PATH|capture|uart3|image|image-capture|image-uart3] [settings "
             "FIELD VALUE ...]  (a fresh board, powered on; firmware: another build's "
             "librfkit_board.so, the variant that starts PB10 capture or the UART3 bridge, or a "
             "board image (an ARM ELF file such as rfkit_app.elf, or image words for the images "
             "built beside the simulator) run instruction by instruction on an emulated "
             "Cortex-M3; settings stores a record before it boots: " +
                 settingsFieldNames() + ")",
             [this](const Args& a) { addBoard(a); });
  // The end time is fixed once, from the time the command starts. With a watcher attached, "run
  // 250ms" runs in slices of 100 ms, 100 ms and 50 ms, and polls after each slice.
  addCommand("run", "run DURATION  (e.g. run 2s; units s ms us ns)", [this](const Args& a) {
    argCount(a, 2, 2, "run DURATION");
    const Nanos end = world_.now() + parseDuration(a[1]);
    if (!watcher_) {
      world_.runTo(end);
      return;
    }
    // Slices short enough for Ctrl-C and progress to answer promptly.
    while (world_.now() < end) {
      world_.runTo(std::min(end, world_.now() + 100 * kMilli));
      poll();
    }
  });
  // runStream handles include, define and end before any command lookup. These entries add usage
  // text, and they refuse the words when they arrive through run or inside a sequence body.
  const auto scriptOnly = [](const std::string& word) {
    return [word](const Args&) {
      throw ScenarioError(word + " works in a scenario file, not on its own");
    };
  };
  addCommand("include",
             "include FILE  (runs FILE's lines here; FILE is found relative to the including "
             "file, and may define named sequences)",
             scriptOnly("include"));
  addCommand("define",
             "define NAME [PARAM ...] ... end  (a named sequence: the lines up to `end` run "
             "where `NAME ARG ...` is written, each word PARAM (or ${PARAM} inside a word) "
             "replaced by its ARG)",
             scriptOnly("define"));
  addCommand("end", "end  (closes a define)", scriptOnly("end"));
  addCommand("mark", "mark NAME  (serial expectations of NAME look only at output after this)",
             [this](const Args& a) {
               argCount(a, 2, 2, "mark NAME");
               Board& b = boardArg(a, 1);
               // The cursor is a position in the board's serial output; later serial expectations
               // search only from that position onward.
               serialCursor_[b.name()] = b.serialLog().size();
               out_ << stamp() << b.name() << ": serial marked\n";
             });
  addCommand("save",
             "save NAME  (keeps the whole world as it is now, boards, air and time, with where "
             "the expectations look; `restore NAME` goes back to it)",
             [this](const Args& a) { save(a); });
  addCommand("restore",
             "restore NAME  (the world goes back to what `save NAME` kept, any number of times; "
             "the same boards, none powered off or on since)",
             [this](const Args& a) { restore(a); });
  // One frame into UART1 (send) or UART3 (send3).
  const auto sendCommand = [this](const std::string& word, int usart) {
    const std::string usage = word + " NAME \"text\" | " + word + " NAME hex 01 02 ...";
    return [this, usage, usart](const Args& a) {
      needArgs(a, 3, usage);
      Board& b = boardArg(a, 1);
      std::string bytes;
      // The hex form takes every remaining word. The text form must be exactly one word, so text
      // containing spaces has to be quoted.
      if (a[2] == "hex") {
        const auto hex = parseHex(a, 3);
        bytes.assign(hex.begin(), hex.end());
      } else {
        argCount(a, 3, 3, usage + " (quote text with spaces)");
        bytes = a[2];
      }
      // An empty quoted text, or an empty hex list, never reaches the board.
      if (bytes.empty()) throw ScenarioError(a[0] + ": nothing to send");
      const std::vector<std::uint8_t> v(bytes.begin(), bytes.end());
      if (usart == 0) {
        b.sendSerial(v);
      } else {
        b.sendSerial3(v);
      }
      out_ << stamp() << b.name() << ": sent \"" << escapeBytes(bytes) << "\" (" << bytes.size()
           << " bytes" << (usart == 0 ? "" : " into UART3") << ")\n";
    };
  };
  addCommand("send", "send NAME \"text\" | send NAME hex 01 02 ...  (one frame into UART1)",
             sendCommand("send", 0));
  addCommand("send3",
             "send3 NAME \"text\" | send3 NAME hex 01 02 ...  (one frame into UART3, PB11)",
             sendCommand("send3", 1));
  addCommand(
      "expect",
      "expect serial NAME \"text\" [within D]  (output since the last match, mark or power-up; "
      "no within: checked at once)  also: expect screen|air|leds ...",
      [this](const Args& a) {
        needArgs(a, 2, "expect serial|screen|air|leds ...");
        // "expect screen ..." and the like are the same as the hyphenated commands.
        if (a[1] == "screen" || a[1] == "air" || a[1] == "leds") {
          Args rest(a.begin() + 1, a.end());
          rest[0] = "expect-" + a[1];
          commands_.at(rest[0]).run(rest);
          return;
        }
        if (a[1] != "serial") {
          throw ScenarioError("no expectation \"" + a[1] + "\" (serial, screen, air, leds)");
        }
        expectSerial(a);
      });
  addCommand("expect-leds",
             "expect-leds NAME led1|led2 flashes N [within D]  (N new flashes from now) | "
             "expect-leds NAME led1|led2 quiet for D  (no flash starts for D)",
             [this](const Args& a) { expectLeds(a); });
  addCommand("press", "press NAME KEY [DURATION]  (down, wait, up, 250ms pause; default 100ms)",
             [this](const Args& a) {
               argCount(a, 3, 4, "press NAME KEY [DURATION]");
               Board& b = boardArg(a, 1);
               const Key k = keyArg(a[2]);
               // Without a duration the key is held for kKeyHold; the log line prints "100ms" in
               // that case.
               const Nanos hold = a.size() >= 4 ? parseDuration(a[3]) : kKeyHold;
               out_ << stamp() << b.name() << ": press " << a[2] << " for "
                    << (a.size() >= 4 ? a[3] : "100ms") << '\n';
               tapKey(world_, b, k, hold);
             });
  addCommand("hold", "hold NAME KEY  (down until released)", [this](const Args& a) {
    argCount(a, 3, 3, "hold NAME KEY");
    Board& b = boardArg(a, 1);
    b.press(keyArg(a[2]));
    out_ << stamp() << b.name() << ": hold " << a[2] << '\n';
  });
  addCommand("release", "release NAME KEY", [this](const Args& a) {
    argCount(a, 3, 3, "release NAME KEY");
    Board& b = boardArg(a, 1);
    b.release(keyArg(a[2]));
    out_ << stamp() << b.name() << ": release " << a[2] << '\n';
  });
  addCommand("pa1", "pa1 NAME VOLTS  (current-sense input, 0..3.3 V)", [this](const Args& a) {
    argCount(a, 3, 3, "pa1 NAME VOLTS");
    Board& b = boardArg(a, 1);
    // The unit is optional, so "1.5V" and "1.5" both set 1.5 V.
    const double volts = parseNumber(a[2], 0.0, 3.3, "the PA1 voltage", "V");
    b.setSenseVoltage(volts);
    out_ << stamp() << b.name() << ": PA1 at " << volts << " V\n";
  });
  addCommand("powercycle", "powercycle NAME", [this](const Args& a) {
    argCount(a, 2, 2, "powercycle NAME");
    Board& b = boardArg(a, 1);
    world_.powerCycle(b);
    out_ << stamp() << b.name() << ": power cycled (flash kept)\n";
  });
  addCommand("print",
             "print serial|leds NAME  (serial output, one line per firmware line with its board "
             "time; LEDs on/off and flashes)",
             [this](const Args& a) {
               argCount(a, 3, 3, "print serial|leds NAME");
               if (a[1] != "serial" && a[1] != "leds") {
                 throw ScenarioError("print serial or print leds, not print " + a[1]);
               }
               Board& b = boardArg(a, 2);
               if (a[1] == "serial") {
                 printSerialLines(b);
                 return;
               }
               // Each LED's state and its flashes counted from time 0, i.e. all of them since
               // power-up.
               for (const Led led : {Led::Led1, Led::Led2}) {
                 out_ << stamp() << b.name() << ": " << ledName(led) << ' '
                      << (ledLit(b, led) ? "on" : "off")
                      << formatFlashes(flashStarts(ledTimeline(b, led), 0)) << '\n';
               }
               const auto& buzz = b.buzzer();
               // The buzzer counts as sounding when its last recorded edge is less than 10 ms old.
               const bool sounding = !buzz.empty() && world_.now() - buzz.back().t < 10 * kMilli;
               out_ << stamp() << b.name() << ": buzzer " << (sounding ? "sounding" : "quiet")
                    << ", " << (buzz.empty() ? 0 : buzz.size() - 1) << " edges since power-up\n";
             });
}

// Counts newline characters plus one for an unterminated tail, so "ab\ncd" counts as 2 lines. Each
// line is then printed with the time of its first byte, and a trailing '\r' is dropped.
void ScenarioRunner::printSerialLines(const Board& b) {
  const auto& log = b.serialLog();
  std::size_t lines = 0;
  for (const auto& c : log) lines += c.value == '\n' ? 1 : 0;
  if (!log.empty() && log.back().value != '\n') ++lines;
  out_ << stamp() << b.name() << ": serial, " << lines << (lines == 1 ? " line" : " lines")
       << " (board time of each line's first byte):\n";
  std::size_t start = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    // A line ends either at a '\n' or at the last byte of the log.
    if (log[i].value != '\n' && i + 1 != log.size()) continue;
    std::string text;
    for (std::size_t k = start; k <= i; ++k) {
      if (log[k].value != '\n') text.push_back(static_cast<char>(log[k].value));
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    char at[32];
    std::snprintf(at, sizeof at, "[%12.6f] ", static_cast<double>(log[start].t) / 1e9);
    out_ << at << b.name() << " | " << escapeBytes(text)
         << (log[i].value == '\n' ? "" : "  (no end of line yet)") << '\n';
    start = i + 1;
  }
}

// With a watcher attached, poll runs before every check of the condition, so progress and
// interruption are handled during a long wait as well.
bool ScenarioRunner::waitFor(const std::function<bool()>& done, Nanos within, Nanos step) {
  if (!watcher_) return world_.runUntil(done, within, step);
  return world_.runUntil(
      [&] {
        poll();
        return done();
      },
      within, step);
}

// Quickly checks whether any line's first whitespace-separated word is "save". It consumes the
// stream, and it reads neither included files nor quoting.
bool scenarioSavesWorlds(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first == "save") return true;
  }
  return false;
}

// Keeps the world snapshot, the event-log position and both expectation cursors under the given
// name; saving the same name again overwrites the earlier entry.
void ScenarioRunner::save(const Args& a) {
  argCount(a, 2, 2, "save NAME");
  if (!validBoardName(a[1]))
    throw ScenarioError("save: a name is 1 to 16 letters, digits, '_' or '-': " + a[1]);
  Saved s;
  try {
    s.world = world_.snapshot();
  } catch (const std::runtime_error& e) {
    throw ScenarioError(std::string("save: ") + e.what());
  }
  if (events_) {
    // The log is caught up before its position is taken, so the saved position covers everything
    // that happened up to now.
    events_->catchUp(world_);
    s.events = events_->position();
  }
  s.serialCursor = serialCursor_;
  s.airCursor = airCursor_;
  saved_[a[1]] = std::move(s);
  out_ << stamp() << "saved " << a[1] << '\n';
}

void ScenarioRunner::restore(const Args& a) {
  argCount(a, 2, 2, "restore NAME");
  const auto it = saved_.find(a[1]);
  if (it == saved_.end()) {
    std::string names;
    for (const auto& [name, s] : saved_) names += (names.empty() ? "" : ", ") + name;
    throw ScenarioError(
        "restore: nothing saved as " + a[1] +
        (names.empty() ? std::string(" (nothing saved yet)") : " (saved: " + names + ")"));
  }
  const Saved& s = it->second;
  // What the branch left unfinished is in the log too, as it stood.
  if (events_) events_->catchUp(world_, true);
  const Nanos from = world_.now();
  try {
    world_.restore(s.world);
  } catch (const std::runtime_error& e) {
    throw ScenarioError(std::string("restore: ") + e.what());
  }
  // The world is restored first, so a failed restore leaves the log and the cursors as they were.
  if (events_) events_->rewind(s.events);
  serialCursor_ = s.serialCursor;
  airCursor_ = s.airCursor;
  char was[48];
  std::snprintf(was, sizeof was, "%.6f", static_cast<double>(from) / kSecond);
  out_ << stamp() << "restored " << a[1] << " (from " << was << " s)\n";
}

// Uses the later of the mark cursor and the start of the current power-on, so output from before a
// power cycle never matches. A board that was never marked gets a cursor of 0 inserted for it.
std::size_t ScenarioRunner::serialFrom(const Board& b) {
  return std::max(serialCursor_[b.name()], b.serialAtPowerOn());
}

// Searches the serial text from serialFrom, then moves the cursor past the end of the match, so
// the next expectation needs new output. For example, with the cursor at 10 and "OK" found at 15,
// the cursor becomes 17.
void ScenarioRunner::expectSerial(const Args& a) {
  const std::string usage = "expect serial NAME \"text\" [within DURATION]";
  needArgs(a, 4, usage);
  Board& b = boardArg(a, 2);
  const Nanos within = withinArg(a, 4);
  if (a[3].empty()) throw ScenarioError("expect serial: the text is empty");
  std::size_t found = std::string::npos;
  auto seen = [&] {
    found = b.serialText().find(a[3], serialFrom(b));
    return found != std::string::npos;
  };
  if (!waitFor(seen, within)) {
    const std::string since = b.serialText(serialFrom(b));
    constexpr std::size_t kShown = 200;
    throw ExpectationFailed(
        "serial of " + b.name() + " never showed \"" + escapeBytes(a[3]) + "\"" +
        (within ? " within " + a[5] : std::string(" (checked at once: no within)")) +
        "\n    since the last match, mark or power-up it wrote: \"" +
        (since.size() > kShown ? "..." + escapeBytes(since.substr(since.size() - kShown))
                               : escapeBytes(since)) +
        "\"");
  }
  serialCursor_[b.name()] = found + a[3].size();
  out_ << stamp() << b.name() << ": serial shows \"" << escapeBytes(a[3]) << "\"\n";
}

void ScenarioRunner::checkFileUse(const std::string& what) const {
  if (filesForbidden_) throw ScenarioError(what + ": files are off for this script");
}

// Validates the name and refuses a duplicate, then resolves the firmware word. It chooses the
// module whose default settings and CRC a stored record uses, and loads the firmware once as a
// check. Finally it builds flash from any settings pairs and adds the powered-on board.
void ScenarioRunner::addBoard(const Args& a) {
  const std::string usage = "board NAME [firmware PATH|WORD] [settings FIELD VALUE ...]";
  const auto isImageWord = [](const std::string& w) {
    return w == "image" || w == "image-capture" || w == "image-uart3";
  };
  needArgs(a, 2, usage);
  const std::string& name = a[1];
  if (!validBoardName(name)) {
    throw ScenarioError("board name \"" + name + "\" must be 1 to 16 letters, digits, '_' or '-'");
  }
  for (const auto& b : world_.boards()) {
    if (b->name() == name) throw ScenarioError("board " + name + " exists already");
  }
  std::size_t i = 2;
  std::string firmware;
  if (i < a.size() && a[i] == "firmware") {
    if (i + 1 >= a.size()) throw ScenarioError("usage: " + usage);
    firmware = a[i + 1];
    i += 2;
    // Image words and variant words resolve without touching files; any other word is a path, so
    // the use of files must be allowed.
    if (!isImageWord(firmware) && FirmwareImage::variantPath(firmware).empty()) {
      checkFileUse("board " + name + " firmware " + firmware);
    }
  }
  // Every board an image board (--image): the image that matches its module.
  if (imageBoards_ && !isImageWord(firmware) && !cortexm::ElfImage::looksLikeArmElf(firmware)) {
    // With imageBoards_ set, no firmware becomes "image" and "capture" becomes "image-capture".
    firmware = firmware.empty() ? "image" : "image-" + firmware;
  }
  // The module whose defaults and settings CRC a stored record gets: an
  // image is built from the same sources as its host-built module.
  std::string module = FirmwareImage::defaultPath();
  if (isImageWord(firmware)) {
    // substr(6) drops the "image-" prefix; for the plain "image" word the variant stays empty.
    const std::string variant = firmware == "image" ? "" : firmware.substr(6);
    if (!variant.empty()) module = FirmwareImage::variantPath(variant);
    firmware = ImageCore::imagePath(variant);
    if (!variant.empty() && module.empty()) {
      throw ScenarioError("board " + name + ": no image variant \"" + variant + "\"");
    }
  } else if (!firmware.empty()) {
    // A variant word is replaced by its module path. An ARM ELF keeps the default module, whose
    // settings are the ones stored.
    if (const std::string v = FirmwareImage::variantPath(firmware); !v.empty()) firmware = v;
    if (!cortexm::ElfImage::looksLikeArmElf(firmware)) module = firmware;
  }
  if (!firmware.empty()) {
    // Load it once now, so a wrong path is refused here, not at power-up.
    try {
      if (cortexm::ElfImage::looksLikeArmElf(firmware)) {
        ImageCore::load(firmware);
      } else {
        FirmwareImage check(firmware);
      }
    } catch (const std::exception& e) {
      throw ScenarioError("board " + name + " firmware " + firmware + ": " + e.what());
    }
  }
  std::shared_ptr<FlashMemory> flash;
  std::string changed;
  // Settings need at least one pair and an even number of words after "settings"; "settings a 1 b
  // 2" leaves 4 words.
  if (i < a.size()) {
    if (a[i] != "settings") throw ScenarioError("unexpected \"" + a[i] + "\"; usage: " + usage);
    if (a.size() == i + 1 || (a.size() - i - 1) % 2 != 0) {
      throw ScenarioError("settings come as FIELD VALUE pairs (fields: " + settingsFieldNames() +
                          ")");
    }
    try {
      // The defaults and the CRC of the firmware the board runs.
      userParams_ts rec = defaultSettings(module);
      for (std::size_t f = i + 1; f + 1 < a.size(); f += 2) {
        setSettingsField(rec, a[f], a[f + 1]);
        changed += ' ' + a[f] + ' ' + a[f + 1];
      }
      flash = flashWithSettings(rec, module);
    } catch (const std::exception& e) {
      throw ScenarioError(e.what());
    }
  }
  // flash stays null when no settings were given.
  world_.addBoard(name, flash, firmware);
  out_ << stamp() << name << ": powered on";
  if (!firmware.empty()) out_ << " running " << firmware;
  if (!changed.empty()) out_ << " with stored settings" << changed;
  out_ << '\n';
}

// Counts flash starts at or after `start`, the time of the call. "flashes N" waits until at least
// N new flashes have started. "quiet for D" waits up to D for a first flash, and it passes only
// when that wait times out.
void ScenarioRunner::expectLeds(const Args& a) {
  const std::string usage =
      "expect-leds NAME led1|led2 flashes N [within D] | expect-leds NAME led1|led2 quiet for D";
  needArgs(a, 5, usage);
  Board& b = boardArg(a, 1);
  const auto led = ledFromName(a[2]);
  if (!led) throw ScenarioError("no LED named \"" + a[2] + "\" (led1, led2)");
  const Nanos start = world_.now();
  const std::string what = b.name() + " " + ledName(*led);
  auto flashes = [&] { return flashStarts(ledTimeline(b, *led), start).size(); };
  if (a[3] == "flashes") {
    // N lies between 1 and 1000000; 0 is refused here.
    const auto n = static_cast<std::size_t>(parseWhole(a[4], 1, 1000000, "the number of flashes"));
    const Nanos within = withinArg(a, 5);
    if (!waitFor([&] { return flashes() >= n; }, within)) {
      throw ExpectationFailed(what + " flashed " + std::to_string(flashes()) + " time(s), not " +
                              std::to_string(n) + ", in " + seconds(world_.now() - start) + " s");
    }
    out_ << stamp() << what << ": flashed " << n << (n == 1 ? " time" : " times") << '\n';
  } else if (a[3] == "quiet") {
    if (a.size() != 6 || a[4] != "for") throw ScenarioError("usage: " + usage);
    const Nanos span = parseDuration(a[5]);
    if (waitFor([&] { return flashes() > 0; }, span)) {
      throw ExpectationFailed(what + " lit up at " +
                              seconds(flashStarts(ledTimeline(b, *led), start).front()) +
                              ", within " + a[5] + " of quiet");
    }
    out_ << stamp() << what << ": quiet for " << a[5] << '\n';
  } else {
    throw ScenarioError("usage: " + usage);
  }
}

// Adding a name that is already registered replaces its usage text and handler.
void ScenarioRunner::addCommand(const std::string& name, std::string usage, Command run) {
  commands_[name] = Entry{std::move(usage), std::move(run)};
}

// The current world time in seconds, 12 characters wide with 6 decimals, followed by a space.
std::string ScenarioRunner::stamp() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%12.6f] ", static_cast<double>(world_.now()) / 1e9);
  return buf;
}

// Finds the board by exact name; when none matches, the error lists every board or suggests adding
// one.
Board& ScenarioRunner::boardArg(const Args& a, std::size_t i) {
  if (i >= a.size()) throw ScenarioError("board name missing");
  for (const auto& b : world_.boards()) {
    if (b->name() == a[i]) return *b;
  }
  std::string names;
  for (const auto& b : world_.boards()) names += (names.empty() ? "" : ", ") + b->name();
  throw ScenarioError(
      "no board named \"" + a[i] + "\" (" +
      (names.empty() ? "no board yet: add one with board NAME" : "boards: " + names) + ")");
}

// Gives "file:line", or just "file" when line is 0, followed by the calling chain if there is one.
std::string Origin::label() const {
  std::string s = line > 0 ? file + ":" + std::to_string(line) : file;
  if (!calledAt.empty()) s += " (in " + calledAt + ")";
  return s;
}

ScenarioRunner::Result ScenarioRunner::run(const std::string& line, const std::string& where) {
  return run(line, Origin{where, 0, {}});
}

// A quoting error makes the line Bad; a blank or comment-only line is Ok without running anything.
ScenarioRunner::Result ScenarioRunner::run(const std::string& line, const Origin& at) {
  Args words;
  try {
    words = splitWords(line);
  } catch (const std::exception& e) {
    return report(e, false, line, at);
  }
  if (words.empty()) return Result::Ok;
  return runWords(words, line, at);
}

void ScenarioRunner::record(const Args& words, const std::string& text, const Origin& at,
                            bool passed, const std::string& message) {
  // Only lines whose first word begins with "expect" are recorded, whether they passed or failed,
  // stamped with the world time.
  if (words.empty() || words[0].rfind("expect", 0) != 0) return;
  ExpectationRecord r{at.file, at.line, text, at.calledAt, passed, message, world_.now()};
  // Leading blanks and trailing comments are not part of what was expected.
  r.text.erase(0, r.text.find_first_not_of(" \t"));
  if (events_) events_->expectation(r);
  expectations_.push_back(std::move(r));
}

// A failed expectation is written to out_ and counted in failedLines_. Any other error goes to
// *err_, and its Bad result is what stops the script.
ScenarioRunner::Result ScenarioRunner::report(const std::exception& e, bool failedExpectation,
                                              const std::string& text, const Origin& at) {
  const std::string where = at.label();
  const std::string prefix = where.empty() ? std::string() : where + ": ";
  if (failedExpectation) {
    ++failedLines_;
    out_ << stamp() << "FAIL: " << prefix << e.what() << '\n';
    if (!where.empty()) out_ << "    " << text << '\n';
    return Result::Failed;
  }
  *err_ << prefix << "error: " << e.what() << '\n';
  if (!where.empty()) *err_ << "    " << text << '\n';
  return Result::Bad;
}

// current_ is set before dispatch. Sequences are looked up first, although define refuses the name
// of a command. Interrupted is rethrown so that it leaves the whole script. The event log is
// caught up after a success or a failed expectation, but not after a Bad line.
ScenarioRunner::Result ScenarioRunner::runWords(const Args& words, const std::string& text,
                                                const Origin& at) {
  current_ = at;
  if (auto seq = sequences_.find(words[0]); seq != sequences_.end()) {
    return callSequence(seq->second, words, at);
  }
  try {
    auto it = commands_.find(words[0]);
    if (it == commands_.end()) {
      throw ScenarioError("unknown command \"" + words[0] +
                          "\" (rfkit-sim --list-commands prints them)");
    }
    it->second.run(words);
    record(words, text, at, true, {});
    if (events_) events_->catchUp(world_);
    return Result::Ok;
  } catch (const Interrupted&) {
    throw;
  } catch (const ExpectationFailed& e) {
    record(words, text, at, false, e.what());
    if (events_) events_->catchUp(world_);
    return report(e, true, text, at);
  } catch (const std::exception& e) {
    // Anything else (a model refusing a value, a file that cannot be
    // written) is a line that cannot run as written.
    return report(e, false, text, at);
  }
}

// Checks the argument count and the nesting depth, then runs each body line with its parameters
// replaced. The Leave guard lowers depth_ on every return and on an exception.
ScenarioRunner::Result ScenarioRunner::callSequence(const Sequence& seq, const Args& words,
                                                    const Origin& at) {
  const std::string& name = words[0];
  constexpr int kMaxDepth = 32;
  if (words.size() - 1 != seq.params.size()) {
    std::string params;
    for (const auto& p : seq.params) params += (params.empty() ? "" : " ") + p;
    return report(
        ScenarioError(name + " takes " + std::to_string(seq.params.size()) +
                      (seq.params.size() == 1 ? " argument" : " arguments") +
                      (params.empty() ? "" : " (" + params + ")") + ", not " +
                      std::to_string(words.size() - 1) + "; defined at " + seq.definedAt.label()),
        false, name, at);
  }
  if (depth_ >= kMaxDepth) {
    return report(
        ScenarioError("named sequences nested " + std::to_string(kMaxDepth) + " deep: does " +
                      name + " (defined at " + seq.definedAt.label() + ") call itself?"),
        false, name, at);
  }
  ++depth_;
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  Result result = Result::Ok;
  for (const auto& [line, where] : seq.body) {
    Origin inner = where;
    // The origin of each body line names this call and where it came from. Since at.label()
    // includes at's own chain, nested calls read "inner called at f:3 (in outer called at f:9)".
    inner.calledAt = name + " called at " + at.label();
    Args body;
    try {
      body = splitWords(line);
    } catch (const std::exception& e) {
      return report(e, false, line, inner);
    }
    // A word that equals a parameter becomes its argument. Otherwise each ${P} inside the word is
    // replaced; with parameter N and argument 1, "led${N}" becomes "led1".
    for (auto& w : body) {
      for (std::size_t p = 0; p < seq.params.size(); ++p) {
        if (w == seq.params[p]) {
          w = words[p + 1];
          continue;
        }
        const std::string braced = "${" + seq.params[p] + "}";
        for (std::size_t k = w.find(braced); k != std::string::npos;
             k = w.find(braced, k + words[p + 1].size())) {
          w.replace(k, braced.size(), words[p + 1]);
        }
      }
    }
    if (body.empty()) continue;
    const Result r = runWords(body, line, inner);
    // A Bad line ends the sequence at once, whereas a failed expectation lets the remaining lines
    // run and makes the result Failed.
    if (r == Result::Bad) return r;
    if (r == Result::Failed) result = r;
  }
  return result;
}

// Resets the counters and puts the script's own canonical path on the include chain, so a script
// that includes itself is caught. Includes resolve from `dir`, or else from the script's
// directory; for stdin they resolve from the current directory. Returns the number of failed
// expectation lines, plus 1 when a line was Bad or a trace failed.
int ScenarioRunner::runScript(std::istream& in, const std::string& sourceName,
                              const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  bad_ = false;
  commandLines_ = 0;
  failedLines_ = 0;
  including_.clear();
  std::error_code ec;
  fs::path base = dir;
  if (base.empty()) base = sourceName == "stdin" ? fs::path() : fs::path(sourceName).parent_path();
  if (sourceName != "stdin") {
    const fs::path self = fs::weakly_canonical(fs::path(sourceName), ec);
    if (!ec) including_.push_back(self);
  }
  if (!runStream(in, sourceName, base)) bad_ = true;
  // Traces are written even when the script stopped early.
  closeTraces();
  return failedLines_ + (bad_ ? 1 : 0);
}

// Reads lines and stores define bodies raw, so substitution and quote errors happen at call time.
// It handles include by recursing and passes every other line to run. A false return from a nested
// stream makes each enclosing stream report its own stopped line while unwinding.
bool ScenarioRunner::runStream(std::istream& in, const std::string& name,
                               const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::string line;
  int n = 0;
  Sequence* defining = nullptr;
  std::string definingName;
  const auto stop = [&](const Origin& at, const std::string& text, const std::string& why) {
    report(ScenarioError(why), false, text, at);
    *err_ << name << ": stopped at line " << at.line << '\n';
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    const Origin at{name, n, {}};
    Args words;
    try {
      words = splitWords(line);
    } catch (const std::exception&) {
      // The word "?" makes the line count as a command and reach run, which splits the line again
      // and reports the quote error.
      words = {"?"};  // counted as a command; run() reports the quote
    }
    if (words.empty()) continue;
    if (defining != nullptr) {
      if (words[0] == "end") {
        if (words.size() != 1) return stop(at, line, "end takes no words");
        defining = nullptr;
      } else if (words[0] == "define") {
        return stop(at, line,
                    "define inside the define of " + definingName + " (at " +
                        sequences_.at(definingName).definedAt.label() + "): close it with end");
      } else {
        defining->body.emplace_back(line, at);
      }
      continue;
    }
    // Counts each line outside a define body, including define and include lines.
    ++commandLines_;
    if (words[0] == "define") {
      if (words.size() < 2) return stop(at, line, "usage: define NAME [PARAM ...]");
      const std::string& seqName = words[1];
      if (commands_.count(seqName)) {
        return stop(at, line, "define " + seqName + ": a command has that name");
      }
      if (auto old = sequences_.find(seqName); old != sequences_.end()) {
        // The same file read again (included twice, or a second script)
        // defines the same thing; another place clashes.
        if (old->second.definedAt.file != at.file || old->second.definedAt.line != at.line) {
          return stop(
              at, line,
              "define " + seqName + ": defined already at " + old->second.definedAt.label());
        }
        // The same file and line defining the name again, for example when a file is included
        // twice, replaces the earlier entry.
        sequences_.erase(old);
      }
      std::set<std::string> seen;
      for (std::size_t i = 2; i < words.size(); ++i) {
        if (!seen.insert(words[i]).second) {
          return stop(at, line, "define " + seqName + ": parameter " + words[i] + " twice");
        }
      }
      Sequence& seq = sequences_[seqName];
      seq.params.assign(words.begin() + 2, words.end());
      seq.definedAt = at;
      defining = &seq;
      definingName = seqName;
      continue;
    }
    if (words[0] == "end") return stop(at, line, "end without a define");
    if (words[0] == "include") {
      if (words.size() != 2) return stop(at, line, "usage: include FILE");
      if (filesForbidden_) return stop(at, line, "include: files are off for this script");
      // A relative path is resolved against the including file's directory, not the process's
      // working directory.
      const fs::path file = fs::path(words[1]).is_absolute() ? fs::path(words[1]) : dir / words[1];
      std::error_code ec;
      const fs::path canonical = fs::weakly_canonical(file, ec);
      for (const auto& open : including_) {
        // When the canonical path could not be resolved, ec is set and no cycle check applies.
        if (!ec && open == canonical) {
          std::string chain;
          for (const auto& f : including_) chain += f.filename().string() + " -> ";
          return stop(at, line, "include cycle: " + chain + canonical.filename().string());
        }
      }
      if (fs::is_directory(file, ec)) return stop(at, line, file.string() + " is a directory");
      // A device or a pipe could be read forever.
      if (fs::exists(file, ec) && !fs::is_regular_file(file, ec)) {
        return stop(at, line, "include: " + file.string() + " is not a regular file");
      }
      std::ifstream inc(file);
      if (!inc) return stop(at, line, "include: cannot open " + file.string());
      including_.push_back(canonical);
      // The included file's name is used in its messages, and its own directory is the base for
      // its own includes.
      const bool ok = runStream(inc, file.lexically_normal().string(), file.parent_path());
      including_.pop_back();
      if (!ok) {
        *err_ << name << ": stopped at line " << n << '\n';
        return false;
      }
      continue;
    }
    if (run(line, at) == Result::Bad) {
      *err_ << name << ": stopped at line " << n << '\n';
      return false;
    }
  }
  // An unterminated define is reported at its define line.
  if (defining != nullptr) {
    return stop(sequences_.at(definingName).definedAt, "define " + definingName,
                "define " + definingName + " has no end");
  }
  return true;
}

// Writes out every board that has a trace path set; a failure is reported and marks the run bad
// instead of stopping the loop.
void ScenarioRunner::closeTraces() {
  for (const auto& b : world_.boards()) {
    const std::string path = b->tracePath();
    if (path.empty()) continue;
    try {
      const std::uint64_t changes = b->stopTrace();
      out_ << stamp() << b->name() << ": trace " << path << " written (" << changes
           << " level changes)\n";
    } catch (const std::exception& e) {
      *err_ << "error: trace of " << b->name() << ": " << e.what() << '\n';
      bad_ = true;
    }
  }
}

// One usage line per registered command, in the order commands_ is iterated.
std::string ScenarioRunner::usage() const {
  std::string s;
  for (const auto& [name, e] : commands_) s += "  " + e.usage + '\n';
  return s;
}

}  // namespace rfkit::sim
