/*
 * Checks each frame a board sends against one fixed system frame format and logs an issue for the
 * sender naming every field that differs. systemFormat builds the reference. differences renders
 * both sides of each field as text and keeps only the fields whose texts differ, so its result is
 * empty when every compared field matches. check skips carriers, patterns, injections and
 * unchecked boards, then files the difference string under the sending board. The global switch
 * and the per-board exception set combine in checked, so a board is checked only while both allow
 * it.
 */
#include "sim/air/air_monitor.h"

#include <cstdio>

namespace rfkit::sim {

namespace {

// Upper-case hex with a 0x prefix and no padding, e.g. 0x8005. Sixteen chars hold the longest
// 32-bit value, 0xFFFFFFFF, plus its terminator.
std::string hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", static_cast<unsigned>(v));
  return s;
}

// Appends "name seen (the system's want)" only when the two renderings differ, joined by ", ".
// E.g. a 4-byte preamble gives "preamble 4 bytes (the system's 8 bytes)".
void field(std::string& out, const char* name, const std::string& seen, const std::string& want) {
  if (seen == want) return;
  if (!out.empty()) out += ", ";
  out += std::string(name) + " " + seen + " (the system's " + want + ")";
}

}  // namespace

// Fields not set here keep FrameFormat's defaults. That covers the reference's CRC bit and byte
// order, inversion, Manchester, FEC and whitening.
FrameFormat AirMonitor::systemFormat() {
  FrameFormat f;
  f.preambleBytes = 8;
  f.sync = {0x2DD42DD4, 4};
  f.type = PacketType::Variable;
  f.lengthBytes = 1;
  f.crc.enabled = true;
  f.crc.widthBits = 16;
  f.crc.polynomial = 0x8005;
  f.crc.seed = 0xFFFF;
  return f;
}

std::string AirMonitor::differences(const FrameFormat& f) {
  const FrameFormat want = systemFormat();
  std::string out;
  const auto yesNo = [](bool b) { return std::string(b ? "on" : "off"); };
  field(out, "preamble", std::to_string(f.preambleBytes) + " bytes",
        std::to_string(want.preambleBytes) + " bytes");
  field(out, "sync word", hex(f.sync.value) + "/" + std::to_string(f.sync.bytes) + " bytes",
        hex(want.sync.value) + "/" + std::to_string(want.sync.bytes) + " bytes");
  // The packet type is tested first. A fixed-length or 802.15.4g frame therefore differs from the
  // one-byte variable reference whatever its lengthBytes holds.
  const auto length = [](const FrameFormat& x) {
    return x.type == PacketType::Fixed         ? std::string("none (fixed length)")
           : x.type == PacketType::Ieee802154g ? std::string("802.15.4g header")
                                               : std::to_string(x.lengthBytes) + " byte";
  };
  field(out, "length field", length(f), length(want));
  field(out, "CRC", yesNo(f.crc.enabled), yesNo(want.crc.enabled));
  // CRC parameters are compared only when the frame uses a CRC. A frame with CRC off is reported
  // once, by the line above, not once per parameter.
  if (f.crc.enabled) {
    field(out, "CRC width", std::to_string(f.crc.widthBits), std::to_string(want.crc.widthBits));
    field(out, "CRC polynomial", hex(f.crc.polynomial), hex(want.crc.polynomial));
    field(out, "CRC seed", hex(f.crc.seed), hex(want.crc.seed));
    field(out, "CRC bit order", f.crc.lsbBitFirst ? "LSB first" : "MSB first",
          want.crc.lsbBitFirst ? "LSB first" : "MSB first");
    field(out, "CRC byte order", f.crc.lsbByteFirst ? "LSB first" : "MSB first",
          want.crc.lsbByteFirst ? "LSB first" : "MSB first");
    field(out, "CRC inversion", yesNo(f.crc.inverted), yesNo(want.crc.inverted));
  }
  // The three Manchester flags fold into one on/off, so Manchester on any part of the frame is a
  // single difference.
  field(out, "Manchester coding",
        yesNo(f.preambleManchester || f.syncManchester || f.payloadManchester),
        yesNo(want.preambleManchester || want.syncManchester || want.payloadManchester));
  field(out, "FEC", yesNo(f.fec), yesNo(want.fec));
  field(out, "whitening", f.whitening ? "pattern " + std::to_string(f.whitening) : "off",
        want.whitening ? "pattern " + std::to_string(want.whitening) : "off");
  return out;
}

void AirMonitor::check(const AirFrame& f) {
  if (f.carrierOnly || f.pattern != Pattern::None || f.injected) return;
  if (!checked(f.fromBoard)) return;
  const std::string diff = differences(f.format);
  if (diff.empty()) return;
  // One rule per kind of difference: the same wrong format on every frame is counted.
  issues_[f.fromBoard].add(
      f.start, "air", "frame " + std::to_string(f.id) + " sent in another format: " + diff, diff);
}

// Enabling removes the board from the exception set and disabling adds it, so repeated calls
// change nothing. The global switch still overrides both.
void AirMonitor::setChecked(int board, bool on) {
  if (on) {
    unchecked_.erase(board);
  } else {
    unchecked_.insert(board);
  }
}

// A board with nothing logged gets a shared empty vector instead of a new map entry, which keeps
// this method const.
const std::vector<ModelIssue>& AirMonitor::issues(int board) const {
  static const std::vector<ModelIssue> kNone;
  const auto it = issues_.find(board);
  return it == issues_.end() ? kNone : it->second.records();
}

}  // namespace rfkit::sim
