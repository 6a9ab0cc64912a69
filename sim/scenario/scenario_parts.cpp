// Scenario commands for the parts of the board: the screen, the radio, the air.
#include <cstdio>
#include <sstream>

#include "sim/lcd/screen_image.h"
#include "sim/lcd/screen_text.h"
#include "sim/scenario/canvas.h"
#include "sim/scenario/scenario.h"
#include "sim/world/air_log.h"
#include "sim/world/leds.h"

namespace rfkit::sim {

namespace {

// Maps each radio model state to the word the radio command prints. A value outside the listed
// enumerators falls through the switch to "?".
const char* radioStateName(Pan312xModel::State s) {
  using S = Pan312xModel::State;
  switch (s) {
    case S::Reset:
      return "reset";
    case S::Loading:
      return "loading";
    case S::Held:
      return "held";
    case S::Ready:
      return "ready";
    case S::Tx:
      return "transmitting";
    case S::Rx:
      return "receiving";
    case S::DirectRx:
      return "direct-rx";
    case S::Carrier:
      return "carrier";
    case S::DutyCycle:
      return "duty-cycle";
    case S::Sleep:
      return "sleep";
    case S::Waking:
      return "waking";
  }
  return "?";
}

// Copies the payload bytes one for one into a string, zero bytes included, so a text search covers
// the whole payload.
std::string payloadText(const AirFrame& f) {
  return std::string(f.payload.begin(), f.payload.end());
}

// The screen with a strip below it: board name, LEDs (a lit one filled in
// its colour), buzzer, board time.
void writeCaptioned(Board& b, Nanos now, const std::string& path, int scale) {
  // The strip is 28 pixels tall. Text placed at top+6 and LED discs centred at top+14 with radius
  // 5 both fit inside it.
  constexpr int kStrip = 28;
  const Screen screen = b.lcd().screen();
  Canvas c(Screen::kWidth * scale, Screen::kHeight * scale + kStrip);
  // Each screen pixel becomes a scale-by-scale block. With scale 3, canvas x = 0, 1 and 2 all read
  // screen column 0, because x / scale is 0 for each.
  for (int y = 0; y < Screen::kHeight * scale; ++y)
    for (int x = 0; x < Screen::kWidth * scale; ++x)
      if (screen.pixel(x / scale, y / scale)) c.set(x, y, kBlack);
  const int top = Screen::kHeight * scale;
  c.line(0, top, c.width() - 1, top, kGrid);
  constexpr Rgb kLed1{220, 30, 30}, kLed2{30, 170, 40}, kOff{200, 200, 200};
  int x = 6;
  // Writes at the running x, then moves x on by 8 pixels per character, so the next item starts
  // where this one ends: "buzzer on  " has 11 characters and moves x by 88.
  const auto text = [&](const std::string& t) {
    c.text(x, top + 6, t, kBlack);
    x += 8 * static_cast<int>(t.size());
  };
  text(b.name() + "  ");
  for (const auto& [led, colour] : {std::pair{Led::Led1, kLed1}, std::pair{Led::Led2, kLed2}}) {
    // An unpowered board shows both LEDs in the off grey, whatever ledLit would report.
    const bool lit = b.powered() && ledLit(b, led);
    c.disc(x + 5, top + 14, 5, lit ? colour : kOff);
    // The 14 pixels clear the 10-pixel-wide disc before the LED's label.
    x += 14;
    text(std::string(ledName(led)) + (lit ? " on  " : " off  "));
  }
  const auto& buzz = b.buzzer();
  // The buzzer counts as sounding when its pin's last recorded edge came less than 10 ms before
  // now. An empty timeline, as on an unpowered board, reads as off.
  const bool sounding = b.powered() && !buzz.empty() && now - buzz.back().t < 10 * kMilli;
  text(std::string("buzzer ") + (sounding ? "on  " : "off  "));
  char t[32];
  // Board time is in nanoseconds: 1234567890 prints as "1.235 s".
  std::snprintf(t, sizeof t, "%.3f s", static_cast<double>(now) / 1e9);
  text(t);
  c.writePng(path);
}

}  // namespace

void addPartCommands(ScenarioRunner& r) {
  World& world = r.world();
  std::ostream& out = r.out();

  // Prints one line per text row that readScreenText finds, with the row's text between bars as
  // markup(true) renders it.
  r.addCommand("screen", "screen NAME  (text rows; [inverse video])",
               [&r, &out](const ScenarioRunner::Args& a) {
                 argCount(a, 2, 2, "screen NAME");
                 Board& b = r.boardArg(a, 1);
                 const auto rows = readScreenText(b.lcd().screen());
                 for (const auto& row : rows) {
                   out << r.stamp() << b.name() << ": row " << row.row << " |" << row.markup(true)
                       << "|\n";
                 }
               });
  r.addCommand("art", "art NAME  (the screen as terminal art)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 argCount(a, 2, 2, "art NAME");
                 out << terminalArt(r.boardArg(a, 1).lcd().screen());
               });
  r.addCommand(
      "snapshot",
      "snapshot NAME FILE.png [SCALE] [caption]  (caption: a strip below the screen with the "
      "board's name, LEDs, buzzer and time)",
      [&r, &out, &world](const ScenarioRunner::Args& a) {
        // Word order: a[1] is the board, a[2] the file, then an optional scale (1 to 16, default
        // 3), then an optional word caption.
        const std::string usage = "snapshot NAME FILE.png [SCALE] [caption]";
        argCount(a, 3, 5, usage);
        Board& b = r.boardArg(a, 1);
        std::size_t i = 3;
        int scale = 3;
        // A fourth word other than caption must be the scale. "snapshot A s.png 2 caption" takes
        // scale 2 and leaves i at 4 for the caption test.
        if (i < a.size() && a[i] != "caption") {
          scale = static_cast<int>(parseWhole(a[i], 1, 16, "the snapshot scale"));
          ++i;
        }
        const bool caption = i < a.size() && a[i] == "caption";
        // A leftover word that is not caption, as in "snapshot A s.png 2 big", is refused here. A
        // word after caption, as in "snapshot A s.png caption 2", is refused next.
        if (i < a.size() && !caption)
          throw ScenarioError("unexpected \"" + a[i] + "\"; usage: " + usage);
        if (caption && i + 1 < a.size())
          throw ScenarioError("unexpected \"" + a[i + 1] + "\"; usage: " + usage);
        // File use is checked only once the words parse, so a malformed command fails on its usage
        // first.
        r.checkFileUse("snapshot");
        if (caption) {
          // The caption needs the world's time for its time label and for the buzzer's recency
          // test.
          writeCaptioned(b, world.now(), a[2], scale);
        } else {
          writePng(b.lcd().screen(), a[2], scale);
        }
        out << r.stamp() << b.name() << ": screen written to " << a[2]
            << (caption ? " with a caption" : "") << '\n';
      });
  r.addCommand(
      "expect-screen",
      "expect-screen NAME row N \"text\" [within D] | expect-screen NAME highlighted "
      "\"text\" [within D]",
      [&r, &out](const ScenarioRunner::Args& a) {
        const std::string usage =
            "expect-screen NAME row N \"text\" [within D] | expect-screen NAME "
            "highlighted \"text\" [within D]";
        // There are two forms. With highlighted, the text is a[3] and within may follow at index
        // 4. With row, a[3] is the row number from 1 to TextRow::kRows, a[4] the text, and within
        // sits at index 5.
        needArgs(a, 4, usage);
        Board& b = r.boardArg(a, 1);
        const bool highlighted = a[2] == "highlighted";
        // The row form needs a fifth word, because needArgs only ensures four.
        if (!highlighted && (a[2] != "row" || a.size() < 5)) {
          throw ScenarioError("usage: " + usage);
        }
        // The highlighted form matches on any row, so its row value is never read.
        const int row =
            highlighted ? 0
                        : static_cast<int>(parseWhole(a[3], 1, TextRow::kRows, "the screen row"));
        const std::string text = highlighted ? a[3] : a[4];
        const Nanos within = withinArg(a, highlighted ? 4 : 5);
        // Re-reads the screen on every call, so each check by waitFor sees the screen as it is
        // then.
        auto seen = [&] {
          const auto rows = readScreenText(b.lcd().screen());
          for (const auto& tr : rows) {
            if (highlighted ? tr.highlighted(text) : (tr.row == row && tr.contains(text)))
              return true;
          }
          return false;
        };
        // This check comes before any waiting, so an empty text fails without running the world.
        if (text.empty()) throw ScenarioError("expect screen: the text is empty");
        if (!r.waitFor(seen, within, 10 * kMilli)) {
          // The failure message lists every row as read at the moment of failure, so the output
          // shows what the screen held instead.
          std::ostringstream rows;
          for (const auto& tr : readScreenText(b.lcd().screen())) {
            rows << "\n    row " << tr.row << " |" << tr.markup(true) << '|';
          }
          throw ExpectationFailed("screen of " + b.name() + " never showed \"" + text + "\"" +
                                  (highlighted ? " highlighted" : " on row " + a[3]) +
                                  (within ? "" : " (checked at once: no within)") +
                                  "; it shows:" + rows.str());
        }
        out << r.stamp() << b.name() << ": screen shows \"" << text << "\""
            << (highlighted ? " highlighted" : "") << '\n';
      });
  r.addCommand("link", "link A B pathloss 70dB  (0..200 dB between two boards, both ways)",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 argCount(a, 5, 5, "link A B pathloss 70dB");
                 Board& x = r.boardArg(a, 1);
                 Board& y = r.boardArg(a, 2);
                 // Comparing addresses also catches one board named twice.
                 if (&x == &y) throw ScenarioError("a link joins two different boards");
                 if (a[3] != "pathloss") {
                   throw ScenarioError("link " + a[1] + " " + a[2] + " pathloss D, not " + a[3]);
                 }
                 const double dB = parseNumber(a[4], 0, 200, "the path loss", "dB");
                 // A single call takes both board indexes; the usage text states the loss holds
                 // both ways.
                 world.air().setPathLoss(x.index(), y.index(), dB);
                 out << r.stamp() << "link " << x.name() << "-" << y.name() << ": path loss " << dB
                     << " dB\n";
               });
  r.addCommand(
      "air",
      "air loss P | air corruption P | air collisions on|off  (P: probability 0..1 per "
      "frame)",
      [&r, &out, &world](const ScenarioRunner::Args& a) {
        argCount(a, 3, 3, "air loss|corruption P | air collisions on|off");
        // Each setting goes to the world's one air channel, so it affects every board. The echo
        // repeats the words as given.
        if (a[1] == "loss") {
          world.air().setLossRate(parseNumber(a[2], 0, 1, "the loss probability"));
        } else if (a[1] == "corruption") {
          world.air().setCorruptionRate(parseNumber(a[2], 0, 1, "the corruption probability"));
        } else if (a[1] == "collisions") {
          world.air().setCollisions(parseOnOff(a[2], "air collisions"));
        } else {
          throw ScenarioError("no air setting \"" + a[1] + "\" (loss, corruption, collisions)");
        }
        out << r.stamp() << "air: " << a[1] << ' ' << a[2] << '\n';
      });
  r.addCommand(
      "expect-air", "expect-air \"text\" [within D]  (a frame whose payload holds the text)",
      [&r, &out, &world](const ScenarioRunner::Args& a) {
        // needArgs only sets a minimum of two words; withinArg reads an optional within starting
        // at index 2.
        needArgs(a, 2, "expect-air \"text\" [within D]");
        const Nanos within = withinArg(a, 2);
        if (a[1].empty()) throw ScenarioError("expect air: the text is empty");
        std::shared_ptr<const AirFrame> hit;
        // Considers only frames whose id is above the runner's air cursor. It stops at the first
        // of those whose payload holds the text and keeps that frame in hit.
        auto seen = [&] {
          for (const auto& f : world.air().frames()) {
            if (f->id > r.airCursor() && payloadText(*f).find(a[1]) != std::string::npos) {
              hit = f;
              return true;
            }
          }
          return false;
        };
        if (!r.waitFor(seen, within)) {
          throw ExpectationFailed("no frame with \"" + escapeBytes(a[1]) + "\" on the air" +
                                  (within ? "" : " (checked at once: no within)"));
        }
        // Moving the cursor up to the matched frame means a later expect-air cannot match this
        // same frame again.
        r.airCursor() = hit->id;
        out << r.stamp() << "air: " << airLogLine(world, *hit) << '\n';
      });
  r.addCommand("print-air", "print-air  (every frame on the air so far)",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 // print-air ignores the air cursor and lists every frame the air channel holds,
                 // in its own order.
                 argCount(a, 1, 1, "print-air");
                 for (const auto& f : world.air().frames())
                   out << r.stamp() << "air: " << airLogLine(world, *f) << '\n';
               });
  r.addCommand(
      "fault",
      "fault NAME nochip|stuckbusy|garbage|notxdone on|off  (radio; nochip acts from the "
      "next power-up)",
      [&r, &out](const ScenarioRunner::Args& a) {
        argCount(a, 4, 4, "fault NAME nochip|stuckbusy|garbage|notxdone on|off");
        Board& b = r.boardArg(a, 1);
        // The four fault words map to model faults. An unknown word throws before the board is
        // touched.
        Pan312xModel::Fault f{};
        if (a[2] == "nochip") {
          f = Pan312xModel::Fault::NoChip;
        } else if (a[2] == "stuckbusy") {
          f = Pan312xModel::Fault::StuckBusy;
        } else if (a[2] == "garbage") {
          f = Pan312xModel::Fault::GarbageReplies;
        } else if (a[2] == "notxdone") {
          f = Pan312xModel::Fault::MissingTxDone;
        } else {
          throw ScenarioError("no fault \"" + a[2] + "\" (nochip, stuckbusy, garbage, notxdone)");
        }
        const bool on = parseOnOff(a[3], "a fault");
        // The board keeps the setting, so it also applies to later power-ups.
        b.setRadioFault(f, on);
        out << r.stamp() << b.name() << ": radio fault " << a[2] << ' ' << a[3]
            << (f == Pan312xModel::Fault::NoChip ? " (from the next power-up)" : "") << '\n';
      });
  r.addCommand("radio", "radio NAME  (the transceiver's state, decoded terms and counters)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 argCount(a, 2, 2, "radio NAME");
                 Board& b = r.boardArg(a, 1);
                 Pan312xModel& chip = b.radio();
                 const RadioTerms t = chip.terms();
                 const auto& st = chip.stats();
                 char line[256];
                 std::snprintf(
                     line, sizeof line,
                     "radio %s, %.6f MHz, %u bit/s, dev %.0f Hz, power %s dBm, "
                     "tx %llu rx %llu crc-errors %llu, violations %zu",
                     radioStateName(chip.state()), t.carrierHz / 1e6, t.bitRate, t.txDeviationHz,
                     t.powerDbm ? std::to_string(*t.powerDbm).c_str() : "?",
                     static_cast<unsigned long long>(st.txFrames),
                     static_cast<unsigned long long>(st.rxFrames),
                     static_cast<unsigned long long>(st.crcErrors), chip.violationCount());
                 out << r.stamp() << b.name() << ": " << line << '\n';
                 // The detailed report follows only when there is at least one violation.
                 if (chip.violationCount() != 0) out << chip.violationReport() << '\n';
               });
  r.addCommand("expect-clean",
               "expect-clean NAME  (no protocol errors seen by the LCD, the radio or the MCU)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 argCount(a, 2, 2, "expect-clean NAME");
                 Board& b = r.boardArg(a, 1);
                 // Issues only: a scenario may stop the board inside a radio
                 // transaction (right after a serial match, for example).
                 const auto issues = b.issues();
                 if (!issues.empty()) {
                   std::ostringstream why;
                   // Issues arrive sorted by time, and each goes on its own indented line of the
                   // failure message.
                   for (const auto& i : issues) why << "\n  " << i;
                   throw ExpectationFailed(b.name() + " is not clean:" + why.str());
                 }
                 out << r.stamp() << b.name() << ": clean\n";
               });
}

}  // namespace rfkit::sim
