/*
 * Serialises air frames into a pcap capture. The constructor writes a nanosecond-resolution global
 * header. Each frame then gets a 16-byte record header followed by a little-endian record of radio
 * parameters, per-receiver outcomes, optional board names and the bytes as sent. pcapRecord builds
 * that record without any file. PcapWriter::write stamps it with the frame's start time, appends
 * it and throws when the stream fails, and writeAll streams the channel's frames in order and
 * flushes.
 */
#include "sim/air/pcap_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rfkit::sim {

namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kVersionNamed = 2;
// The sum of the fixed fields pcapRecord writes before the receiver entries: 4 bytes of version,
// flags and length, three u64 times, three u32 radio terms, and the remaining small fields up to
// the sync word at offset 52.
constexpr std::size_t kFixedHeader = 56;
// For each receiver: board byte, fate byte and a 16-bit RSSI.
constexpr std::size_t kPerReceiver = 4;
// The pcap magic that marks the second timestamp field as nanoseconds, which write relies on by
// storing start % kSecond there.
constexpr std::uint32_t kMagicNanos = 0xA1B23C4D;
constexpr std::uint32_t kSnapLength = 0x40000;

// Appends values least significant byte first, whatever the host byte order. A negative signed
// value converts to uint64 modulo 2^64, so its low bytes come out in two's complement.
class Le {
 public:
  explicit Le(std::vector<std::uint8_t>& out) : out_(out) {}
  template <typename T>
  void put(T v, int bytes = sizeof(T)) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Rounds to the nearest tenth of a dBm and saturates to int16, e.g. -87.34 dBm gives -873.
std::int16_t tenths(double dbm) {
  return static_cast<std::int16_t>(std::clamp(std::lround(dbm * 10), -32768L, 32767L));
}

}  // namespace

std::vector<std::uint8_t> pcapRecord(const AirFrame& f, const BoardNames& names) {
  std::vector<std::uint8_t> r;
  // A carrier has no bytes on air, so its record ends after the header and names.
  const std::vector<std::uint8_t> body =
      f.carrierOnly ? std::vector<std::uint8_t>{} : buildBody(f.format, f.payload);
  // The receiver count is one byte, so deliveries past the 255th appear in neither the entries nor
  // the names.
  const std::size_t receivers = std::min<std::size_t>(f.deliveries.size(), 255);
  // The names block: the sender's, then each receiver's.
  std::vector<std::uint8_t> named;
  // Names are written only when the writer has a map. A board missing from it gets a zero-length
  // entry, and a name is cut to 255 bytes to fit its length byte.
  if (!names.empty()) {
    const auto put = [&](int board) {
      const auto it = names.find(board);
      const std::string name = it == names.end() ? std::string() : it->second.substr(0, 255);
      named.push_back(static_cast<std::uint8_t>(name.size()));
      named.insert(named.end(), name.begin(), name.end());
    };
    put(f.fromBoard);
    for (std::size_t i = 0; i < receivers; ++i) put(f.deliveries[i].board);
  }
  // The header length is 16 bits: names that would not fit are left out.
  if (kFixedHeader + kPerReceiver * receivers + named.size() > 0xFFFF) named.clear();
  // Version 2 is used only when a names block survives. An empty map, or a block dropped by the
  // size check, yields version 1.
  const bool withNames = !named.empty();
  const std::size_t header = kFixedHeader + kPerReceiver * receivers + named.size();
  r.reserve(kFixedHeader + kPerReceiver * receivers + body.size());
  Le le(r);
  const std::uint8_t flags = (f.carrierOnly ? 0x01 : 0) | (f.crcOk ? 0x02 : 0) |
                             (f.lost ? 0x04 : 0) | (f.corrupted ? 0x08 : 0) |
                             (f.collided ? 0x10 : 0) | (f.aborted ? 0x20 : 0) |
                             (f.injected ? 0x40 : 0);
  le.put(withNames ? kVersionNamed : kVersion);
  le.put(flags);
  le.put(static_cast<std::uint16_t>(header));
  le.put(f.id);
  le.put(f.start);
  le.put(f.end);
  // Negative frequencies clamp to 0 before rounding into the unsigned field.
  le.put(static_cast<std::uint32_t>(std::lround(std::max(0.0, f.signal.carrierHz))));
  le.put(f.signal.bitRate);
  le.put(static_cast<std::uint32_t>(std::lround(std::max(0.0, f.signal.deviationHz))));
  le.put(tenths(f.signal.powerDbm));
  le.put(static_cast<std::uint8_t>(f.signal.modulation));
  // The sender index saturates to a signed byte, so -1 passes unchanged.
  le.put(static_cast<std::int8_t>(std::clamp(f.fromBoard, -128, 127)));
  le.put(static_cast<std::uint8_t>(receivers));
  // For a carrier, the sync, length-field and CRC fields are zeroed so nothing is read as frame
  // structure.
  le.put(f.carrierOnly ? std::uint8_t{0} : f.format.sync.bytes);
  le.put(f.carrierOnly ? std::uint8_t{0} : static_cast<std::uint8_t>(f.format.lengthFieldBytes()));
  // CRC length in bytes from its width, e.g. 16 bits gives 2.
  le.put(static_cast<std::uint8_t>(
      f.format.crc.enabled && !f.carrierOnly ? f.format.crc.widthBits / 8 : 0));
  le.put(static_cast<std::uint16_t>(std::min<std::uint32_t>(f.format.preambleBytes, 0xFFFF)));
  le.put(std::uint16_t{0});
  le.put(f.carrierOnly ? std::uint32_t{0} : f.format.sync.value);
  for (std::size_t i = 0; i < receivers; ++i) {
    const auto& d = f.deliveries[i];
    le.put(static_cast<std::uint8_t>(d.board));
    le.put(static_cast<std::uint8_t>(d.fate));
    le.put(tenths(d.rssiDbm));
  }
  // The names block follows the receiver entries and is counted in the header length. The body
  // comes after the header.
  r.insert(r.end(), named.begin(), named.end());
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Opens the file in binary mode and writes the 24-byte pcap 2.4 global header at once.
PcapWriter::PcapWriter(const std::filesystem::path& path) : out_(path, std::ios::binary) {
  if (!out_) throw std::runtime_error("cannot write " + path.string());
  std::vector<std::uint8_t> h;
  Le le(h);
  le.put(kMagicNanos);
  le.put(std::uint16_t{2});
  le.put(std::uint16_t{4});
  le.put(std::int32_t{0});   // GMT offset
  le.put(std::uint32_t{0});  // timestamp accuracy
  le.put(kSnapLength);
  le.put(kPcapLinkTypeUser0);
  out_.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
}

void PcapWriter::write(const AirFrame& f) {
  const std::vector<std::uint8_t> rec = pcapRecord(f, names_);
  std::vector<std::uint8_t> h;
  Le le(h);
  le.put(static_cast<std::uint32_t>(f.start / kSecond));
  le.put(static_cast<std::uint32_t>(f.start % kSecond));
  // Captured and original length are both the whole record, so the record header never marks it as
  // cut short.
  le.put(static_cast<std::uint32_t>(rec.size()));
  le.put(static_cast<std::uint32_t>(rec.size()));
  out_.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
  out_.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
  // Tested after both writes, so a failure in either one throws.
  if (!out_) throw std::runtime_error("pcap write failed");
}

void PcapWriter::writeAll(const AirChannel& air) {
  // Frames are held by pointer. The flush makes the file complete while the writer still exists.
  for (const auto& f : air.frames()) write(*f);
  out_.flush();
}

}  // namespace rfkit::sim
