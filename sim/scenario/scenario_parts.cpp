// Scenario commands for the parts of the board: the screen, the radio, the air.
#include <cstdio>
#include <sstream>

#include "sim/lcd/screen_image.h"
#include "sim/lcd/screen_text.h"
#include "sim/scenario/scenario.h"

namespace rfkit::sim {

namespace {

double decibels(const std::string& text) {
  std::string t = text;
  if (t.size() > 2 && t.substr(t.size() - 2) == "dB") t.resize(t.size() - 2);
  try {
    return std::stod(t);
  } catch (const std::exception&) {
    throw ScenarioError("bad level: " + text);
  }
}

std::string payloadText(const AirFrame& f) {
  return std::string(f.payload.begin(), f.payload.end());
}

}  // namespace

void addPartCommands(ScenarioRunner& r) {
  World& world = r.world();
  std::ostream& out = r.out();

  r.addCommand("screen", "screen NAME  (text rows; [inverse video])",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "screen NAME");
                 Board& b = r.boardArg(a, 1);
                 const auto rows = readScreenText(b.lcd().screen());
                 for (const auto& row : rows) {
                   out << r.stamp() << b.name() << ": row " << row.row << " |" << row.markup()
                       << "|\n";
                 }
               });
  r.addCommand("art", "art NAME  (the screen as terminal art)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "art NAME");
                 out << terminalArt(r.boardArg(a, 1).lcd().screen());
               });
  r.addCommand("snapshot", "snapshot NAME FILE.png [SCALE]",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 3, "snapshot NAME FILE.png [SCALE]");
                 Board& b = r.boardArg(a, 1);
                 const int scale = a.size() >= 4 ? std::stoi(a[3]) : 3;
                 writePng(b.lcd().screen(), a[2], scale);
                 out << r.stamp() << b.name() << ": screen written to " << a[2] << '\n';
               });
  r.addCommand("expect-screen",
               "expect-screen NAME row N \"text\" [within D] | expect-screen NAME highlighted "
               "\"text\" [within D]",
               [&r, &out, &world](const ScenarioRunner::Args& a) {
                 needArgs(a, 4, "expect-screen NAME row N \"text\"");
                 Board& b = r.boardArg(a, 1);
                 const bool highlighted = a[2] == "highlighted";
                 if (!highlighted && (a[2] != "row" || a.size() < 5)) {
                   throw ScenarioError("usage: expect-screen NAME row N \"text\"");
                 }
                 const int row = highlighted ? 0 : std::stoi(a[3]);
                 const std::string text = highlighted ? a[3] : a[4];
                 const Nanos within = withinArg(a, highlighted ? 4 : 5);
                 auto seen = [&] {
                   const auto rows = readScreenText(b.lcd().screen());
                   for (const auto& tr : rows) {
                     if (highlighted ? tr.highlighted(text) : (tr.row == row && tr.contains(text)))
                       return true;
                   }
                   return false;
                 };
                 if (!world.runUntil(seen, within, 10 * kMilli)) {
                   std::ostringstream rows;
                   for (const auto& tr : readScreenText(b.lcd().screen())) {
                     rows << "\n    row " << tr.row << " |" << tr.markup() << '|';
                   }
                   throw ScenarioError("screen of " + b.name() + " never showed \"" + text + "\"" +
                                       (highlighted ? " highlighted" : " on row " + a[3]) +
                                       rows.str());
                 }
                 out << r.stamp() << b.name() << ": screen shows \"" << text << "\""
                     << (highlighted ? " highlighted" : "") << '\n';
               });
  r.addCommand("link", "link A B pathloss 70dB", [&r, &out, &world](const ScenarioRunner::Args& a) {
    needArgs(a, 5, "link A B pathloss 70dB");
    Board& x = r.boardArg(a, 1);
    Board& y = r.boardArg(a, 2);
    if (a[3] != "pathloss") throw ScenarioError("link setting? " + a[3]);
    world.air().setPathLoss(x.index(), y.index(), decibels(a[4]));
    out << r.stamp() << "link " << x.name() << "-" << y.name() << ": path loss " << a[4] << '\n';
  });
  r.addCommand("air", "air loss P | air corruption P | air collisions on|off",
               [&world](const ScenarioRunner::Args& a) {
                 needArgs(a, 3, "air loss|corruption|collisions VALUE");
                 if (a[1] == "loss") {
                   world.air().setLossRate(std::stod(a[2]));
                 } else if (a[1] == "corruption") {
                   world.air().setCorruptionRate(std::stod(a[2]));
                 } else if (a[1] == "collisions") {
                   world.air().setCollisions(a[2] == "on");
                 } else {
                   throw ScenarioError("air setting? " + a[1]);
                 }
               });
  auto airCursor = std::make_shared<std::uint64_t>(0);
  r.addCommand("expect-air",
               "expect-air \"text\" [within D]  (a frame whose payload holds the text)",
               [&r, &out, &world, airCursor](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "expect-air \"text\" [within D]");
                 const Nanos within = withinArg(a, 2);
                 std::shared_ptr<const AirFrame> hit;
                 auto seen = [&] {
                   for (const auto& f : world.air().frames()) {
                     if (f->id > *airCursor && payloadText(*f).find(a[1]) != std::string::npos) {
                       hit = f;
                       return true;
                     }
                   }
                   return false;
                 };
                 if (!world.runUntil(seen, within)) {
                   throw ScenarioError("no frame with \"" + escapeBytes(a[1]) + "\" on the air");
                 }
                 *airCursor = hit->id;
                 out << r.stamp() << "air: " << AirChannel::describe(*hit) << '\n';
               });
  r.addCommand("print-air", "print-air  (every frame on the air so far)",
               [&r, &out, &world](const ScenarioRunner::Args&) {
                 for (const auto& f : world.air().frames())
                   out << r.stamp() << "air: " << AirChannel::describe(*f) << '\n';
               });
  r.addCommand("fault",
               "fault NAME nochip|stuckbusy|garbage|notxdone on|off  (radio; nochip acts from the "
               "next power-up)",
               [&r](const ScenarioRunner::Args& a) {
                 needArgs(a, 4, "fault NAME KIND on|off");
                 Board& b = r.boardArg(a, 1);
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
                   throw ScenarioError("fault? " + a[2]);
                 }
                 b.setRadioFault(f, a[3] == "on");
               });
  r.addCommand("radio", "radio NAME  (the transceiver's state, decoded terms and counters)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "radio NAME");
                 Board& b = r.boardArg(a, 1);
                 Pan312xModel& chip = b.radio();
                 const RadioTerms t = chip.terms();
                 const auto& st = chip.stats();
                 char line[256];
                 std::snprintf(
                     line, sizeof line,
                     "radio state %d, %.6f MHz, %u bit/s, dev %.0f Hz, power %s dBm, "
                     "tx %llu rx %llu crc-errors %llu, violations %zu",
                     static_cast<int>(chip.state()), t.carrierHz / 1e6, t.bitRate, t.txDeviationHz,
                     t.powerDbm ? std::to_string(*t.powerDbm).c_str() : "?",
                     static_cast<unsigned long long>(st.txFrames),
                     static_cast<unsigned long long>(st.rxFrames),
                     static_cast<unsigned long long>(st.crcErrors), chip.violationCount());
                 out << r.stamp() << b.name() << ": " << line << '\n';
                 if (chip.violationCount() != 0) out << chip.violationReport() << '\n';
               });
  r.addCommand("expect-clean",
               "expect-clean NAME  (no protocol errors seen by the LCD, the radio or the MCU)",
               [&r, &out](const ScenarioRunner::Args& a) {
                 needArgs(a, 2, "expect-clean NAME");
                 Board& b = r.boardArg(a, 1);
                 std::string why;
                 if (b.lcd().errors() != 0) why += " lcd: " + b.lcd().issueLog();
                 if (b.radio().violationCount() != 0)
                   why += " radio: " + b.radio().violationReport();
                 for (const auto& v : b.mcu().violations()) why += " mcu: " + v;
                 if (!why.empty()) throw ScenarioError(b.name() + " is not clean:" + why);
                 out << r.stamp() << b.name() << ": clean\n";
               });
}

}  // namespace rfkit::sim
