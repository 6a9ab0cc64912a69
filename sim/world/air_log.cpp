/*
 * Turns frames on the simulated air into readable text. airLogLine picks one of three layouts, for
 * a bare carrier, a test pattern or a data frame. A data frame's line ends with its CRC result and
 * its fate from airFate. Both name boards through airSender, which looks a board index up among
 * the world's boards, and printable quotes the payload bytes for the line.
 */
#include "sim/world/air_log.h"

#include <cstdio>

namespace rfkit::sim {

namespace {

// Keeps printable ASCII except the double quote and the backslash, and writes every other byte as
// \xHH, so the result can sit inside double quotes and still read back unambiguously: {'A', 0x0A}
// gives "A\x0A". Only the first max bytes appear, and "..." follows when the payload has more.
std::string printable(const std::vector<std::uint8_t>& bytes, std::size_t max) {
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  if (bytes.size() > max) s += "...";
  return s;
}

}  // namespace

// The injector's reserved index is tested first; any other index that matches no board in the
// world prints as "#" and the number.
std::string airSender(const World& world, int board) {
  if (board == AirChannel::kInjector) return "injector";
  for (const auto& b : world.boards()) {
    if (b->index() == board) return b->name();
  }
  std::string unknown = "#";  // (a GCC 12 -Wrestrict false alarm on "#" + std::string)
  unknown += std::to_string(board);
  return unknown;
}

// The first flag set decides the fate, in the order carrier, aborted, lost, collided. Corruption
// does not end the search; it only prefixes the delivery list. One delivery to B at -40 dBm gives
// "heard by B -40.0 dBm".
std::string airFate(const World& world, const AirFrame& f) {
  if (f.carrierOnly) return "carrier";
  if (f.aborted) return "aborted by the sender";
  if (f.lost) return "lost";
  if (f.collided) return "collided";
  std::string s;
  if (f.corrupted) s = "corrupted, ";
  if (f.deliveries.empty()) return s + "heard by nobody";
  s += "heard by";
  char buf[48];
  for (std::size_t i = 0; i < f.deliveries.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s %.1f dBm", i == 0 ? "" : ",", f.deliveries[i].rssiDbm);
    s += ' ' + airSender(world, f.deliveries[i].board) + buf;
  }
  return s;
}

std::string airLogLine(const World& world, const AirFrame& f) {
  char buf[160];
  std::string s = airSender(world, f.fromBoard);
  // A carrier line carries no payload, rate or CRC, only start time, frequency and power.
  if (f.carrierOnly) {
    std::snprintf(buf, sizeof buf, " sent a carrier at %.6f s, %.6f MHz %+.1f dBm", f.start / 1e9,
                  f.signal.carrierHz / 1e6, f.signal.powerDbm);
    return s + buf;
  }
  if (f.pattern != Pattern::None) {
    std::snprintf(buf, sizeof buf,
                  " sent a %s pattern at %.6f s, %.6f MHz %u bit/s deviation %.0f Hz %+.1f dBm",
                  patternName(f.pattern), f.start / 1e9, f.signal.carrierHz / 1e6, f.signal.bitRate,
                  f.signal.deviationHz, f.signal.powerDbm);
    s += buf;
    // A pattern that is still running has end kNever and gets no "until" part.
    if (f.end != kNever) {
      std::snprintf(buf, sizeof buf, " until %.6f s", f.end / 1e9);
      s += buf;
    }
    return s;
  }
  s += " sent " + std::to_string(f.payload.size()) + " bytes \"" + printable(f.payload, 40) + "\"";
  // Times are in nanoseconds: a frame from 1000000000 to 1027000000 prints "at 1.000000 s" and
  // "27.000 ms on air".
  std::snprintf(buf, sizeof buf, " at %.6f s, %.6f MHz %u bit/s %+.1f dBm, %.3f ms on air, ",
                f.start / 1e9, f.signal.carrierHz / 1e6, f.signal.bitRate, f.signal.powerDbm,
                (f.end - f.start) / 1e6);
  s += buf;
  s += !f.format.crc.enabled ? "no CRC" : f.crcOk ? "CRC ok" : "CRC bad";
  return s + ": " + airFate(world, f);
}

}  // namespace rfkit::sim
