/*
 * Runs a range test between two boards and reports it as table rows and a PNG plot. runRangeTest
 * raises the path loss from fromDb to toDb in steps, and at each step has the sender transmit
 * numbered texts given to its serial input, waits for each on the air, lets the receiver settle,
 * then looks for the text and its RSSI in the receiver's serial output. Each finished RangeStep
 * goes to onStep and into the returned list; rangeTableRow formats one as text, and writeRangePlot
 * draws PER and reported RSSI against path loss onto a Canvas.
 */
#include "sim/scenario/range_test.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "sim/scenario/canvas.h"

namespace rfkit::sim {

namespace {

// The longest a receiver is given to report a frame and listen again, and
// how long its output must have been quiet.
constexpr Nanos kSettleLimit = 1 * kSecond;
// Both the receiver's serial log and its LCD frame count must stay unchanged this long.
constexpr Nanos kQuiet = 5 * kMilli;

// The frame text of one step and index, padded to the payload size.
std::string frameText(std::size_t step, int index, std::size_t bytes) {
  char head[32];
  // Step 2, index 7, 16 bytes gives "RT002-007" and seven dots; a head longer than bytes is not
  // cut.
  std::snprintf(head, sizeof head, "RT%03zu-%03d", step, index);
  std::string s = head;
  if (s.size() < bytes) s.append(bytes - s.size(), '.');
  return s;
}

std::shared_ptr<const AirFrame> frameFrom(const AirChannel& air, int board,
                                          const std::string& text) {
  // Newest first, so the latest frame from that board with the text is the one found.
  for (auto it = air.frames().rbegin(); it != air.frames().rend(); ++it) {
    const auto& f = **it;
    if (f.fromBoard == board && std::string(f.payload.begin(), f.payload.end()) == text) return *it;
  }
  return nullptr;
}

// The RSSI printed in front of "payload=<text>" in the receiver's output, if
// the text came out whole.
std::optional<int> receivedRssi(const std::string& serial, const std::string& text) {
  const std::size_t at = serial.find("payload=<" + text + ">");
  if (at == std::string::npos) return std::nullopt;
  // Takes the nearest "rssi=" before the payload, and stoi reads the leading integer there:
  // "rssi=-87 ..." gives -87, a non-number gives nullopt.
  const std::size_t r = serial.rfind("rssi=", at);
  if (r == std::string::npos) return std::nullopt;
  try {
    return std::stoi(serial.substr(r + 5));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- plot ------------------------------------------------------------------

std::string number(double v, int decimals) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

}  // namespace

std::vector<RangeStep> runRangeTest(World& world, Board& from, Board& to, const RangeSpec& sweep,
                                    const std::function<void(const RangeStep&)>& onStep,
                                    const std::function<void()>& tick) {
  if (!(sweep.stepDb > 0)) throw std::invalid_argument("the step must be more than 0 dB");
  if (sweep.toDb < sweep.fromDb)
    throw std::invalid_argument("the sweep runs upwards: its end is below its start");
  if (sweep.frames <= 0) throw std::invalid_argument("no frames per step");
  if (sweep.payloadBytes == 0 || sweep.payloadBytes > kRangeMaxBytes)
    throw std::invalid_argument("frames carry 1.." + std::to_string(kRangeMaxBytes) + " bytes");
  if (&from == &to) throw std::invalid_argument("the sender is the receiver");
  AirChannel& air = world.air();
  std::vector<RangeStep> steps;
  const int count =
      static_cast<int>(std::floor((sweep.toDb - sweep.fromDb) / sweep.stepDb + 1e-9)) + 1;
  for (int k = 0; k < count; ++k) {
    RangeStep step;
    step.pathLossDb = sweep.fromDb + k * sweep.stepDb;
    air.setPathLoss(from.index(), to.index(), step.pathLossDb);
    // Only output written after this point is searched, so texts of earlier steps cannot count.
    const std::size_t cursor = to.serialText().size();
    double rssiSum = 0;
    int rssiCount = 0;
    for (int i = 0; i < sweep.frames; ++i) {
      // steps.size() is the current step's index, k.
      const std::string text = frameText(steps.size(), i, sweep.payloadBytes);
      from.sendSerial(text);
      std::shared_ptr<const AirFrame> frame;
      if (!world.runUntil([&] { return (frame = frameFrom(air, from.index(), text)) != nullptr; },
                          1 * kSecond)) {
        throw std::runtime_error(from.name() + " did not transmit \"" + text + "\"");
      }
      ++step.sent;
      // The level at the receiver: transmit power minus path loss, rewritten by each frame so the
      // step keeps the last one.
      step.levelDbm = frame->signal.powerDbm - step.pathLossDb;
      const Nanos quietFrom = frame->end + sweep.gap;
      // Wait at least the gap after the frame's end before judging the receiver.
      if (world.now() < quietFrom) world.runTo(quietFrom);
      // A receiver that heard the frame (or its sync word) prints it and
      // redraws its page's fields before it listens again, longer than the
      // gap on the board (the LCD's bus): the next frame waits until the
      // receiver listens and its serial line and LCD bus have been quiet a
      // while, as a tester at the bench would.
      std::size_t serialSeen = to.serialLog().size();
      std::uint64_t lcdSeen = to.lcd().frames();
      Nanos activeAt = world.now();
      // Any new serial byte or LCD frame restarts the quiet clock; the wait ends once it has been
      // quiet kQuiet with the radio in Rx. Its result is not checked: after kSettleLimit the test
      // moves on anyway.
      world.runUntil(
          [&] {
            if (to.serialLog().size() != serialSeen || to.lcd().frames() != lcdSeen) {
              serialSeen = to.serialLog().size();
              lcdSeen = to.lcd().frames();
              activeAt = world.now();
            }
            return world.now() - activeAt >= kQuiet &&
                   to.radio().state() == Pan312xModel::State::Rx;
          },
          kSettleLimit, kMilli);
      // A frame counts as received only when its whole text came out preceded by an "rssi=" value.
      if (const auto rssi = receivedRssi(to.serialText(cursor), text)) {
        ++step.received;
        rssiSum += *rssi;
        ++rssiCount;
      }
      if (tick) tick();
    }
    // The mean of the RSSIs the firmware reported; left empty when no frame got through.
    if (rssiCount) step.rssiDbm = rssiSum / rssiCount;
    steps.push_back(step);
    if (onStep) onStep(step);
  }
  return steps;
}

std::string rangeTableHeader() {
  return "path loss  level     sent  received  PER      RSSI (firmware)";
}

std::string rangeTableRow(const RangeStep& s) {
  char line[128];
  std::snprintf(line, sizeof line, "%6.1f dB  %6.1f dBm %4d  %8d  %5.1f %%  %s", s.pathLossDb,
                s.levelDbm, s.sent, s.received, 100.0 * s.per(),
                s.rssiDbm ? (number(*s.rssiDbm, 1) + " dBm").c_str() : "-");
  return line;
}

void writeRangePlot(const std::filesystem::path& path, const std::vector<RangeStep>& steps,
                    const std::string& title) {
  constexpr int kW = 760, kH = 460, kLeft = 80, kRight = 90, kTop = 50, kBottom = 70;
  Canvas c(kW, kH);
  const int plotW = kW - kLeft - kRight, plotH = kH - kTop - kBottom;
  // The x axis spans the first to the last step; with no steps or a single one it is widened to 1
  // dB.
  double x0 = steps.empty() ? 0 : steps.front().pathLossDb;
  double x1 = steps.empty() ? 1 : steps.back().pathLossDb;
  if (x1 <= x0) x1 = x0 + 1;
  double r0 = 0, r1 = 0;
  bool anyRssi = false;
  for (const auto& s : steps) {
    // The RSSI axis covers both the computed level and the reported RSSI (the level stands in
    // where none was reported); anyRssi marks that the first value has set the range.
    for (double v : {s.levelDbm, s.rssiDbm.value_or(s.levelDbm)}) {
      r0 = anyRssi ? std::min(r0, v) : v;
      r1 = anyRssi ? std::max(r1, v) : v;
      anyRssi = true;
    }
  }
  // Rounded outwards to tens, e.g. -97.3..-42 becomes -100..-40, giving a tick every 10 dBm.
  r0 = std::floor(r0 / 10) * 10;
  r1 = std::ceil(r1 / 10) * 10;
  if (r1 <= r0) r1 = r0 + 10;
  const auto px = [&](double loss) { return kLeft + (loss - x0) / (x1 - x0) * plotW; };
  // PER 0 sits at the bottom of the plot and 1 at the top.
  const auto pyPer = [&](double per) { return kTop + (1 - per) * plotH; };
  const auto pyRssi = [&](double dbm) { return kTop + (r1 - dbm) / (r1 - r0) * plotH; };

  // Grid and axes with their ticks.
  for (int i = 0; i <= 4; ++i) {
    const double y = pyPer(i / 4.0);
    c.line(kLeft, y, kLeft + plotW, y, kGrid);
    const std::string label = std::to_string(i * 25) + "%";
    c.text(kLeft - 8 - 8 * static_cast<int>(label.size()), static_cast<int>(y) - 8, label,
           kPerColour);
  }
  const int rssiTicks = static_cast<int>((r1 - r0) / 10);
  for (int i = 0; i <= rssiTicks; ++i) {
    const double v = r0 + 10 * i;
    c.text(kLeft + plotW + 8, static_cast<int>(pyRssi(v)) - 8, number(v, 0), kRssiColour);
  }
  const double span = x1 - x0;
  // Tick spacing by span: 40 dB of sweep gives 5 dB ticks.
  const double tick = span <= 10 ? 1 : span <= 25 ? 2 : span <= 50 ? 5 : 10;
  for (double v = std::ceil(x0 / tick) * tick; v <= x1 + 1e-9; v += tick) {
    const double x = px(v);
    c.line(x, kTop, x, kTop + plotH, kGrid);
    const std::string label = number(v, 0);
    c.text(static_cast<int>(x) - 4 * static_cast<int>(label.size()), kTop + plotH + 6, label,
           kBlack);
  }
  c.line(kLeft, kTop, kLeft, kTop + plotH, kBlack);
  c.line(kLeft + plotW, kTop, kLeft + plotW, kTop + plotH, kBlack);
  c.line(kLeft, kTop + plotH, kLeft + plotW, kTop + plotH, kBlack);
  c.line(kLeft, kTop, kLeft + plotW, kTop, kBlack);

  // Labels, title and legend.
  const std::string xLabel = "path loss (dB)";
  // Half the 8-pixel glyph width per character centres a label on its point.
  c.text(kLeft + plotW / 2 - 4 * static_cast<int>(xLabel.size()), kH - 28, xLabel, kBlack);
  // Vertical labels start at y and run upwards, so y is set below the middle by about half the
  // label's length.
  c.text(12, kTop + plotH / 2 + 60, "packet error rate", kPerColour, true);
  c.text(kW - 28, kTop + plotH / 2 + 64, "RSSI (dBm)", kRssiColour, true);
  c.text(kW / 2 - 4 * static_cast<int>(title.size()), 14, title, kBlack);
  c.box(kLeft + 10, kTop + 12, 3, kPerColour);
  c.text(kLeft + 18, kTop + 4, "PER", kPerColour);
  c.disc(kLeft + 60, kTop + 12, 3, kRssiColour);
  c.text(kLeft + 68, kTop + 4, "RSSI reported", kRssiColour);

  // The curves.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& s = steps[i];
    if (i > 0) {
      c.line(px(steps[i - 1].pathLossDb), pyPer(steps[i - 1].per()), px(s.pathLossDb),
             pyPer(s.per()), kPerColour, 2);
      // The PER curve joins every pair of neighbouring steps; the RSSI curve breaks wherever a
      // step has no RSSI.
      if (steps[i - 1].rssiDbm && s.rssiDbm) {
        c.line(px(steps[i - 1].pathLossDb), pyRssi(*steps[i - 1].rssiDbm), px(s.pathLossDb),
               pyRssi(*s.rssiDbm), kRssiColour, 2);
      }
    }
    c.box(static_cast<int>(px(s.pathLossDb)), static_cast<int>(pyPer(s.per())), 3, kPerColour);
    if (s.rssiDbm) {
      c.disc(static_cast<int>(px(s.pathLossDb)), static_cast<int>(pyRssi(*s.rssiDbm)), 3,
             kRssiColour);
    }
  }
  c.writePng(path);
}

}  // namespace rfkit::sim
