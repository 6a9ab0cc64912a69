// Scenario commands for the physics of the air: the seed of the bit errors,
// crystal errors, the receive chain as the chip sees it, the range test and
// the air as a pcap file.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "sim/air/air_monitor.h"
#include "sim/air/pcap_writer.h"
#include "sim/air/radio_physics.h"
#include "sim/scenario/range_test.h"
#include "sim/scenario/scenario.h"
#include "sim/world/air_log.h"

namespace rfkit::sim {

namespace {

const char* antennaName(AntennaPath p) {
  switch (p) {
    case AntennaPath::Tx:
      return "transmit";
    case AntennaPath::Rx:
      return "receive";
    case AntennaPath::Both:
      return "both";
    case AntennaPath::Off:
      break;
  }
  return "open";
}

const char* agcName(AgcTable a) {
  switch (a) {
    case AgcTable::Known:
      return "characterised";
    case AgcTable::Zeroed:
      return "zeroed";
    case AgcTable::Unknown:
      break;
  }
  return "unknown";
}

// Path loss where the PER curve first crosses `per` (linear between steps).
std::optional<double> crossing(const std::vector<RangeStep>& steps, double per) {
  // Compares each pair of neighbouring steps and returns the first where PER goes from at or below
  // `per` to above it. Then b > a, so the division never sees zero. With fewer than two steps, or
  // a curve that starts above `per` or never passes it, the result is nullopt. Example: 100 dB at
  // PER 0 and 102 dB at PER 0.5 with per 0.01 give t = 0.02, so 100.04 dB.
  for (std::size_t i = 1; i < steps.size(); ++i) {
    const double a = steps[i - 1].per(), b = steps[i].per();
    if (a <= per && b > per) {
      const double t = (per - a) / (b - a);
      return steps[i - 1].pathLossDb + t * (steps[i].pathLossDb - steps[i - 1].pathLossDb);
    }
  }
  return std::nullopt;
}

// "436MHz", "10kbps", "20kHz": the number times its unit's scale, within
// [min, max] of the base unit.
double scaledArg(const std::string& text,
                 std::initializer_list<std::pair<const char*, double>> units, double min,
                 double max, const std::string& what) {
  // Units are tried in the order given, so the longer suffix must come first: "MHz" before "Hz",
  // else "436MHz" would match "Hz" and "436M" would fail as a number. The size check leaves at
  // least one character for the number.
  for (const auto& [unit, scale] : units) {
    const std::string u = unit;
    if (text.size() > u.size() && text.compare(text.size() - u.size(), u.size(), u) == 0) {
      // The bounds are divided by the scale, so the range holds in the base unit. "436MHz" is
      // checked against [1, 6000] and returns 4.36e8.
      return parseNumber(text.substr(0, text.size() - u.size()), min / scale, max / scale, what) *
             scale;
    }
  }
  std::string names;
  // Joins the unit names with ", " for the message.
  for (const auto& [unit, scale] : units) names += std::string(names.empty() ? "" : ", ") + unit;
  throw ScenarioError(what + " needs a unit (" + names + "): " + text);
}

// Every seed 0 .. 2^64-1 exactly, in decimal; nothing else.
std::uint64_t parseSeed(const std::string& text) {
  std::uint64_t v = 0;
  // Decimal only. An out-of-range value sets ec, and trailing characters leave `end` short of the
  // text's end; both are refused below.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // text.empty() is tested first, so text[0] is never read on an empty string. Signs are refused
  // explicitly, not left to from_chars.
  if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() ||
      end != text.data() + text.size()) {
    throw ScenarioError("the seed must be a whole number 0..18446744073709551615, not \"" + text +
                        "\"");
  }
  return v;
}

}  // namespace

// The lambdas hold references to the runner, its world and its output stream, so all three must
// outlive the registered commands.
void addAirCommands(ScenarioRunner& r) {
  World& world = r.world();
  std::ostream& out = r.out();

  r.addCommand("seed", "seed N  (the air's draws and every receiver's bit errors)",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 argCount(a, 2, 2, "seed N");
                 const std::uint64_t seed = parseSeed(a[1]);
                 // The seed goes to the air, which drives its draws and every receiver's bit
                 // errors.
                 world.air().setSeed(seed);
                 out << r.stamp() << "air: seed " << seed << '\n';
               });
  r.addCommand("air-format",
               "air-format NAME any|system  (whether the board's frames must be in the system's "
               "format; default system)",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 needArgs(a, 3, "air-format NAME any|system");
                 Board& b = r.boardArg(a, 1);
                 if (a[2] != "any" && a[2] != "system")
                   throw ScenarioError("air-format: any or system, not " + a[2]);
                 // Checking is on only for "system"; "any" turns it off for this board alone.
                 world.air().monitor().setChecked(b.index(), a[2] == "system");
                 out << r.stamp() << b.name() << ": frames in "
                     << (a[2] == "any" ? "any" : "the system's") << " format\n";
               });
  r.addCommand("crystal", "crystal NAME PPM  (error of the board's 32 MHz reference, e.g. +20ppm)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 argCount(a, 3, 3, "crystal NAME PPM");
                 Board& b = r.boardArg(a, 1);
                 // A 32 MHz reference off by more is broken, not drifting.
                 const double ppm = parseNumber(a[2], -200, 200, "the crystal error", "ppm");
                 // Kept in the board's options so that it also applies after a later power-up. The
                 // running radio is changed only while the board is on.
                 b.radioOptions().crystalPpm = ppm;
                 if (b.powered()) b.radio().setCrystalPpm(ppm);
                 out << r.stamp() << b.name() << ": crystal " << ppm << " ppm\n";
               });
  r.addCommand("chain", "chain NAME  (the receive chain as the chip's registers set it)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "chain NAME");
                 Board& b = r.boardArg(a, 1);
                 // Reads the terms once, so every field printed comes from the same moment.
                 const RadioTerms t = b.radio().terms();
                 // snprintf truncates rather than overflows if the formatted line passes 400
                 // bytes.
                 char line[400];
                 std::snprintf(
                     line, sizeof line,
                     "chain %.6f MHz, synthesizer %s (sub-band %u, VD_SW %u), IF code %.0f Hz, "
                     "IF offset %.0f Hz, filter +-%u Hz, rx deviation %.0f Hz, AGC %s, RC code "
                     "%u, chain loss %.1f dB, antenna %s, noise %.1f dBm",
                     t.carrierHz / 1e6, t.vcoLocks ? "locked" : "NOT LOCKED", t.vcoSubBand, t.vdSw,
                     t.ifCodeHz, t.ifOffsetHz, t.rxBandwidthHz, t.rxDeviationHz, agcName(t.agc),
                     t.tiaCaptune, t.rxChainLossDb, antennaName(t.antenna),
                     physics::noiseFloorDbm(2.0 * t.rxBandwidthHz, b.radioOptions().noiseFigureDb));
                 out << r.stamp() << b.name() << ": " << line << '\n';
                 // Printed only when the radio holds a reason for its last lost frame.
                 if (!b.radio().lastLoss().empty())
                   out << r.stamp() << b.name() << ": last frame lost: " << b.radio().lastLoss()
                       << '\n';
               });
  r.addCommand(
      "range-test",
      "range-test A B FROMdB TOdB [step 2dB] [frames 20] [bytes 20] [plot FILE.png]  (A sends "
      "serial frames to B at each path loss; PER and the RSSI B printed; B should be in the "
      "packet-receive test)",
      [&r, &out, &world](const ScenarioRunner::Args& a) {
        const std::string usage =
            "range-test A B FROMdB TOdB [step D] [frames N] [bytes N] [plot FILE.png]";
        needArgs(a, 5, usage);
        // After the five fixed words, settings come as name and value pairs. An odd count, such as
        // six words, is the usage error.
        if ((a.size() - 5) % 2 != 0) throw ScenarioError("usage: " + usage);
        Board& from = r.boardArg(a, 1);
        Board& to = r.boardArg(a, 2);
        // Compared by address: the two names resolve to the same board.
        if (&from == &to) {
          throw ScenarioError("range-test " + a[1] + " " + a[2] +
                              ": the sender and the receiver must be two different boards");
        }
        RangeSpec sweep;
        sweep.fromDb = parseNumber(a[3], 0, 200, "range-test: the first path loss", "dB");
        sweep.toDb = parseNumber(a[4], 0, 200, "range-test: the last path loss", "dB");
        if (sweep.toDb < sweep.fromDb) {
          throw ScenarioError("range-test: the sweep runs upwards, but the last path loss " + a[4] +
                              " is below the first " + a[3]);
        }
        std::string plot;
        // Later repeats of a setting overwrite earlier ones. Names are checked here, before any
        // board state is looked at.
        for (std::size_t i = 5; i + 1 < a.size(); i += 2) {
          if (a[i] == "step") {
            sweep.stepDb = parseNumber(a[i + 1], 0, 200, "range-test: the step", "dB");
            // parseNumber lets 0 through, but a zero step could not move the sweep, so it is
            // refused here.
            if (!(sweep.stepDb > 0)) {
              throw ScenarioError("range-test: the step must be more than 0 dB, not \"" + a[i + 1] +
                                  "\"");
            }
          } else if (a[i] == "frames") {
            sweep.frames =
                static_cast<int>(parseWhole(a[i + 1], 1, 100000, "range-test: frames per step"));
          } else if (a[i] == "bytes") {
            sweep.payloadBytes = static_cast<std::size_t>(
                parseWhole(a[i + 1], 1, static_cast<long long>(kRangeMaxBytes),
                           "range-test: bytes per frame (the serial bridge sends at most " +
                               std::to_string(kRangeMaxBytes) + " in one packet)"));
          } else if (a[i] == "plot") {
            // Refused at parse time under forbidFiles, before anything runs.
            r.checkFileUse("range-test plot");
            plot = a[i + 1];
          } else {
            throw ScenarioError("range-test: no setting \"" + a[i] +
                                "\" (step, frames, bytes, plot)");
          }
        }
        for (Board* b : {&from, &to}) {
          // The power check comes after the words are parsed, so a wrong line is reported as such
          // first.
          if (!b->powered()) throw ScenarioError("range-test: " + b->name() + " is switched off");
        }
        if (!plot.empty()) {
          try {
            // Checked before the sweep, so an unwritable path fails before a long run. Any
            // exception is rethrown as ScenarioError, so the line counts as bad.
            checkWritable(plot, "range-test plot");
          } catch (const std::exception& e) {
            throw ScenarioError(e.what());
          }
        }
        // What makes the figures meaningless is said before they are printed.
        for (Board* b : {&from, &to}) {
          // Only the serial text since the last power-up is searched. A missing "rf init OK" is a
          // warning; the test still runs.
          if (b->serialText(b->serialAtPowerOn()).find("rf init OK") == std::string::npos) {
            r.err() << r.stamp() << "warning: range-test: " << b->name()
                    << " has not reported \"rf init OK\" since it powered up (still booting, or "
                       "no radio): run 1s first, or its figures mean nothing\n";
          }
        }
        // The sender's terms give the carrier and bit rate for the header and the plot title.
        const RadioTerms t = from.radio().terms();
        char head[160];
        std::snprintf(head, sizeof head,
                      "range test %s -> %s: %.3f MHz, %u bit/s, %d frames of %zu bytes per step",
                      from.name().c_str(), to.name().c_str(), t.carrierHz / 1e6, t.bitRate,
                      sweep.frames, sweep.payloadBytes);
        out << r.stamp() << head << '\n' << r.stamp() << rangeTableHeader() << '\n';
        // The id of the newest frame before the test, or 0 on an empty air. Every frame counted
        // below has a larger id.
        const std::uint64_t firstFrame =
            world.air().frames().empty() ? 0 : world.air().frames().back()->id;
        std::vector<RangeStep> steps;
        try {
          steps = runRangeTest(
              world, from, to, sweep,
              [&](const RangeStep& s) {
                out << r.stamp() << rangeTableRow(s) << '\n';
                if (EventLog* events = r.events())
                  events->rangeRow(from.name(), to.name(), s, world.now());
              },
              [&r] { r.poll(); });
        } catch (const Interrupted&) {
          // Rethrown unchanged, so a stop from outside is not reported as a bad line; every other
          // failure becomes a ScenarioError.
          throw;
        } catch (const std::exception& e) {
          throw ScenarioError(std::string("range test: ") + e.what());
        }
        std::size_t answers = 0;
        for (const auto& f : world.air().frames()) {
          // Counts only the receiver's own transmissions during the test.
          if (f->id > firstFrame && f->fromBoard == to.index()) ++answers;
        }
        if (answers > 0) {
          r.err() << r.stamp() << "warning: range-test: " << to.name() << " transmitted " << answers
                  << " frame(s) during the test: a receiver that answers (an idle board answers "
                     "every test packet) collides with the sender's next frames; put "
                  << to.name() << " in the packet-receive test\n";
        }
        // Above 1 % at the first step, the sweep never shows the link working.
        if (!steps.empty() && steps.front().per() > 0.01) {
          char line[160];
          std::snprintf(line, sizeof line,
                        "warning: range-test: PER is already %.1f %% at the first step (%.1f dB): "
                        "the link fails before the sweep starts",
                        100 * steps.front().per(), steps.front().pathLossDb);
          r.err() << r.stamp() << line << '\n';
        }
        // Printed only for thresholds the curve actually crosses.
        for (const double per : {0.01, 0.5}) {
          if (const auto loss = crossing(steps, per)) {
            // The level falls one dB for each dB of loss from the first step. Example: -40 dBm at
            // 60 dB with a crossing at 110 dB gives -90 dBm.
            const double level = steps.front().levelDbm + steps.front().pathLossDb - *loss;
            char line[120];
            std::snprintf(line, sizeof line, "%g %% PER at %.1f dB path loss (%.1f dBm)", 100 * per,
                          *loss, level);
            out << r.stamp() << line << '\n';
          }
        }
        // The plot is written after the table and the crossings, using the steps already gathered.
        if (!plot.empty()) {
          char title[96];
          std::snprintf(title, sizeof title, "%s -> %s, %.3f MHz, %.1f kbit/s", from.name().c_str(),
                        to.name().c_str(), t.carrierHz / 1e6, t.bitRate / 1000.0);
          writeRangePlot(plot, steps, title);
          out << r.stamp() << "range plot written to " << plot << '\n';
        }
      });
  r.addCommand(
      "signal",
      "signal 0101|prbs9 FREQ RATE DEVIATION LEVEL | signal off  (a signal generator: the "
      "pattern in 2-FSK, e.g. signal 0101 436MHz 10kbps 20kHz -40dBm at every radio)",
      [&r, &out, &world](const ScenarioRunner::Args& a) {
        const std::string usage = "signal 0101|prbs9 FREQ RATE DEVIATION LEVEL | signal off";
        needArgs(a, 2, usage);
        if (a[1] == "off") {
          // "signal off" takes no further words.
          argCount(a, 2, 2, usage);
          const auto on = world.air().pattern();
          if (!on) throw ScenarioError("signal off: no signal is on");
          // The pattern ends at the current world time, and the frame it made is logged.
          world.air().endPattern(world.now());
          out << r.stamp() << "air: " << airLogLine(world, *on) << '\n';
          return;
        }
        argCount(a, 6, 6, usage);
        // None marks "no match", since neither word matched.
        Pattern pattern = Pattern::None;
        if (a[1] == "0101") pattern = Pattern::Alternating;
        if (a[1] == "prbs9") pattern = Pattern::Prbs9;
        if (pattern == Pattern::None) {
          throw ScenarioError("no signal pattern \"" + a[1] + "\" (0101, prbs9)");
        }
        RadioSignal sig;
        sig.modulation = Modulation::Fsk2;
        // Accepted range is 1 MHz to 6 GHz in Hz.
        sig.carrierHz = scaledArg(a[2], {{"MHz", 1e6}, {"kHz", 1e3}, {"Hz", 1}}, 1e6, 6e9,
                                  "the carrier frequency");
        const double rate = scaledArg(a[3], {{"kbps", 1e3}, {"bps", 1}}, 100, 1e6, "the bit rate");
        // Rounded to whole bits per second, so "10.0004kbps" becomes 10000.
        sig.bitRate = static_cast<std::uint32_t>(std::lround(rate));
        sig.deviationHz =
            scaledArg(a[4], {{"kHz", 1e3}, {"Hz", 1}}, 0, 1e6, "the frequency deviation");
        sig.powerDbm = parseNumber(a[5], -200, 30, "the level", "dBm");
        // The returned frame is what the log line describes.
        const auto f = world.air().beginPattern(world.now(), sig, pattern);
        out << r.stamp() << "air: " << airLogLine(world, *f) << '\n';
      });
  r.addCommand("pcap", "pcap FILE  (every frame on the air so far, for Wireshark)",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "pcap FILE");
                 // Refused under forbidFiles before the file is opened.
                 r.checkFileUse("pcap");
                 try {
                   PcapWriter pcap(a[1]);
                   BoardNames names;
                   // Names are keyed by board index, which is how frames record their sender.
                   for (const auto& b : world.boards()) names[b->index()] = b->name();
                   pcap.setBoardNames(std::move(names));
                   pcap.writeAll(world.air());
                 } catch (const std::exception& e) {
                   // Any writer failure becomes a ScenarioError, so the line is reported as bad.
                   throw ScenarioError(e.what());
                 }
                 // The count is every frame on the air so far, not just those since the last pcap.
                 out << r.stamp() << "air: " << world.air().frames().size() << " frames written to "
                     << a[1] << '\n';
               });
}

}  // namespace rfkit::sim
