// The air as a pcap file for Wireshark: one record per frame (or carrier)
// on link type USER0 (147), a small header of the frame's radio terms and
// every receiver's verdict, then the bytes as the sender put them on air.
// tools/wireshark/rfkit_air.lua names the fields.
//
// Record layout, little-endian (offsets in bytes):
//    0 u8   version (1, or 2 with board names)
//    1 u8   flags: 0x01 carrier only, 0x02 CRC good (sender's view), 0x04 lost by
//           the channel, 0x08 corrupted by the channel, 0x10 overlapped another
//           frame, 0x20 aborted by the sender, 0x40 injected
//    2 u16  header length, receivers included
//    4 u64  frame id
//   12 u64  start (ns of simulated time; also the record's timestamp)
//   20 u64  end (ns; all ones for a carrier still on)
//   28 u32  carrier (Hz)
//   32 u32  bit rate (bit/s)
//   36 u32  deviation (Hz)
//   40 i16  radiated power (0.1 dBm)
//   42 u8   modulation: 0 2FSK, 1 4FSK, 2 2GFSK, 3 4GFSK
//   43 i8   sender board (-1: injected)
//   44 u8   receivers N
//   45 u8   sync word length (bytes)
//   46 u8   length field (bytes: 0 fixed length, 1 or 2)
//   47 u8   CRC length (bytes, 0 without CRC)
//   48 u16  preamble (bytes)
//   50 u16  reserved (0)
//   52 u32  sync word
//   56 N x { u8 board, u8 fate (see Fate), i16 RSSI at the receiver (0.1 dBm) }
//   version 2 only, when the writer knows the boards' names: the sender's
//      name, then each receiver's, each as { u8 length, bytes } (length 0:
//      no name)
//   ..     the body: length field, payload, CRC
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sim/air/air_channel.h"

namespace rfkit::sim {

constexpr std::uint32_t kPcapLinkTypeUser0 = 147;

// Board names by index, for the records (version 2).
using BoardNames = std::map<int, std::string>;

// The pcap record body of one frame; with names, version 2.
std::vector<std::uint8_t> pcapRecord(const AirFrame& f, const BoardNames& names = {});

class PcapWriter {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit PcapWriter(const std::filesystem::path& path);
  // Every record from now on carries these names.
  void setBoardNames(BoardNames names) { names_ = std::move(names); }
  void write(const AirFrame& f);
  // Every frame in the air's sniffer, oldest first.
  void writeAll(const AirChannel& air);

 private:
  std::ofstream out_;
  BoardNames names_;
};

}  // namespace rfkit::sim
