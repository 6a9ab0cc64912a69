// The air between simulated boards: frames with their radio terms, path loss
// per pair of boards, loss, corruption and collisions, and a sniffer that
// keeps every frame. Everything is driven by board time handed in by the
// callers; nothing here reads a clock or starts a thread, and the random
// draws happen in registration order, so a fixed board order gives the same
// air on every run.
//
// Scheduling contract: a transmitter registers its frame at the frame's
// start time. A receiver learns of it through takeDeliveries() and acts on
// it no earlier than the end of preamble and sync. A frame's outcome
// (collided or not) is settled once every frame that could overlap it has
// been registered; setDecisionDelay(L) makes receivers wait L past a frame's
// end before they report it, which is exact when every board has run to the
// frame's end before any board runs L past it (nextEndAfter lets the caller
// end a round at each frame end).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/mcu/device.h"

namespace rfkit::sim {

enum class Modulation : std::uint8_t { Fsk2 = 0, Fsk4 = 1, Gfsk2 = 2, Gfsk4 = 3 };
enum class PacketType : std::uint8_t { Fixed = 0, Variable = 1, Ieee802154g = 2 };

constexpr bool fourLevel(Modulation m) {
  return m == Modulation::Fsk4 || m == Modulation::Gfsk4;
}

// A continuous bit stream from a signal source (a lab generator), not a
// packet: 0101... or the PRBS9 sequence (x^9 + x^5 + 1, all ones to start).
enum class Pattern : std::uint8_t { None = 0, Alternating = 1, Prbs9 = 2 };
const char* patternName(Pattern p);
// Bit k of the pattern since the source started.
bool patternBit(Pattern p, std::uint64_t k);

struct CrcSpec {
  bool enabled = false;
  std::uint8_t widthBits = 16;  // 8, 16, 24 or 32
  std::uint32_t polynomial = 0x8005;
  std::uint32_t seed = 0xFFFF;
  bool lsbBitFirst = false;   // reflected register
  bool lsbByteFirst = false;  // order of the CRC bytes on air
  bool inverted = false;
  bool operator==(const CrcSpec&) const = default;
};

// CRC of `data` as the packet engine computes it (before byte ordering).
std::uint32_t crcCompute(const CrcSpec& params, std::span<const std::uint8_t> data);

struct SyncWord {
  std::uint32_t value = 0;  // the low `bytes` bytes, sent most significant first
  std::uint8_t bytes = 0;
  bool operator==(const SyncWord&) const = default;
};

// How a packet is framed on air. Framing fields (type, length field,
// Manchester, FEC) must agree for a receiver to find the packet at all;
// CRC and whitening differences show up as CRC errors or wrong bytes.
struct FrameFormat {
  std::uint32_t preambleBytes = 8;
  SyncWord sync;
  PacketType type = PacketType::Variable;
  std::uint8_t lengthBytes = 1;  // length field of variable packets
  bool preambleManchester = false;
  bool syncManchester = false;
  bool payloadManchester = false;
  bool fec = false;
  std::uint8_t whitening = 0;  // 0 = off, else a pattern id
  CrcSpec crc;
  bool sameFraming(const FrameFormat& o) const {
    return type == o.type && (type == PacketType::Fixed || lengthBytes == o.lengthBytes) &&
           syncManchester == o.syncManchester && payloadManchester == o.payloadManchester &&
           fec == o.fec;
  }
  // Bytes of the length field on air.
  std::size_t lengthFieldBytes() const {
    switch (type) {
      case PacketType::Fixed:
        return 0;
      case PacketType::Ieee802154g:
        return 2;
      case PacketType::Variable:
        break;
    }
    return lengthBytes == 2 ? 2 : 1;
  }
  bool operator==(const FrameFormat&) const = default;
};

// Length field + payload + CRC, as the transmitter puts them on air.
std::vector<std::uint8_t> buildBody(const FrameFormat& format,
                                    std::span<const std::uint8_t> payload);

struct ParsedBody {
  std::vector<std::uint8_t> payload;
  std::size_t declaredLength = 0;  // from the length field (or the fixed length)
  bool crcChecked = false;
  bool crcOk = true;
};
// What a receiver configured with `format` reads out of `body`; bytes
// missing from the body read as 0x00.
ParsedBody parseBody(const FrameFormat& format, std::span<const std::uint8_t> body,
                     std::size_t fixedLength);

// Time on air: preamble + sync + body at `bitRate`, Manchester doubling the
// coded parts and FEC doubling the body.
Nanos airTime(const FrameFormat& format, std::size_t bodyBytes, std::uint32_t bitRate);
Nanos headerTime(const FrameFormat& format, std::uint32_t bitRate);

// XOR keystream standing in for a whitening mismatch between both ends.
void scramble(std::span<std::uint8_t> bytes, std::uint32_t key);

struct RadioSignal {
  double carrierHz = 0;
  std::uint32_t bitRate = 0;
  Modulation modulation = Modulation::Fsk2;
  double deviationHz = 0;
  double powerDbm = 0;  // radiated: PA power less the sender's antenna switch loss
  bool locked = true;   // the sender's synthesizer locked: else nothing decodable
  // Occupied bandwidth (Carson) used to decide whether two signals share a carrier.
  double occupiedHz() const { return 2 * deviationHz + bitRate; }
  bool operator==(const RadioSignal&) const = default;
};

// What became of a frame at one receiver.
enum class Fate : std::uint8_t {
  Pending = 0,       // not judged (yet)
  Received = 1,      // CRC good (or no CRC)
  CrcError = 2,      // found, but bit errors broke the CRC
  Collided = 3,      // lost to a frame or carrier it did not capture
  SyncMissed = 4,    // too weak: bit errors in the sync word
  NotListening = 5,  // the radio was not receiving at the sync time
  Mismatch = 6,      // carrier, rate, modulation, sync word or framing differ
  Deaf = 7,          // the receive chain cannot demodulate it (see the chip's reason)
  Busy = 8,          // the radio was receiving another frame
  Interrupted = 9,   // the sender or the receiver stopped during the frame
};
const char* fateName(Fate f);

struct AirFrame {
  struct Delivery {
    int board;
    double rssiDbm;
    Fate fate = Fate::Pending;
  };
  std::uint64_t id = 0;
  int fromBoard = 0;
  Nanos start = 0;
  Nanos end = 0;
  Nanos syncEnd = 0;                // end of preamble and sync word
  bool carrierOnly = false;         // unmodulated carrier, open until ended
  Pattern pattern = Pattern::None;  // a modulated pattern, open until ended
  RadioSignal signal;
  FrameFormat format;
  std::vector<std::uint8_t> payload;  // as handed to the transmitter
  std::vector<std::uint8_t> body;     // as on air, after any corruption
  bool crcOk = true;                  // checked with the sender's own format
  bool lost = false;
  bool corrupted = false;
  bool collided = false;
  bool aborted = false;
  bool injected = false;
  std::vector<Delivery> deliveries;
};

class AirMonitor;

// Copies of air frames for snapshots of a world. Each frame is copied once,
// so a frame the air and a chip both hold stays one frame in the copy.
class FrameCopies {
 public:
  void rebind(std::shared_ptr<AirFrame>& f) {
    if (f) f = copyOf(*f);
  }
  void rebind(std::shared_ptr<const AirFrame>& f) {
    if (f) f = copyOf(*f);
  }
  bool copied(const AirFrame& f) const { return copies_.count(&f) != 0; }

 private:
  std::shared_ptr<AirFrame> copyOf(const AirFrame& f) {
    auto& c = copies_[&f];
    if (!c) c = std::make_shared<AirFrame>(f);
    return c;
  }
  std::unordered_map<const AirFrame*, std::shared_ptr<AirFrame>> copies_;
};

class AirChannel {
 public:
  static constexpr int kInjector = -1;

  struct Transmission {
    int board = 0;
    Nanos start = 0;
    RadioSignal signal;
    FrameFormat format;
    std::vector<std::uint8_t> payload;
  };
  struct Injection {
    Nanos start = 0;
    RadioSignal signal;  // powerDbm is ignored: rssiDbm is what receivers see
    FrameFormat format;
    std::vector<std::uint8_t> payload;
    double rssiDbm = -50;
    bool badCrc = false;         // flip a CRC bit after building the body
    std::optional<int> toBoard;  // default: every radio
  };
  struct Delivery {
    std::shared_ptr<const AirFrame> frame;
    double rssiDbm;
  };
  // Another frame or carrier on the air during a frame, as one receiver gets it.
  struct Overlap {
    std::shared_ptr<const AirFrame> frame;
    double rssiDbm;
  };
  struct Stats {
    std::uint64_t frames = 0;
    std::uint64_t lost = 0;
    std::uint64_t corrupted = 0;
    std::uint64_t collided = 0;
    std::uint64_t injected = 0;
  };

  explicit AirChannel(std::uint64_t seed = 1);

  // Radios, by board id.
  void addRadio(int board);
  void removeRadio(int board);
  bool hasRadio(int board) const { return radios_.count(board) != 0; }

  // Link settings.
  void setDefaultPathLoss(double dB) { defaultPathLoss_ = dB; }
  void setPathLoss(int a, int b, double dB);
  double pathLoss(int a, int b) const;
  void setLossRate(double p) { lossRate_ = p; }
  void setCorruptionRate(double p) { corruptionRate_ = p; }
  void setCollisions(bool on) { collisions_ = on; }
  bool collisions() const { return collisions_; }
  // Seeds the channel's draws and the receivers' bit errors.
  void setSeed(std::uint64_t seed) { rng_ = seed_ = seed; }
  std::uint64_t seed() const { return seed_; }
  // Frames weaker than this at a radio are not handed to it at all (far
  // below any receiver's sensitivity, which follows from its noise).
  void setDeliveryFloor(double dBm) { deliveryFloorDbm_ = dBm; }
  double deliveryFloor() const { return deliveryFloorDbm_; }
  void setDecisionDelay(Nanos d) { decisionDelay_ = d; }
  Nanos decisionDelay() const { return decisionDelay_; }

  // Transmit side.
  std::shared_ptr<const AirFrame> transmit(const Transmission& tx);
  std::shared_ptr<const AirFrame> beginCarrier(int board, Nanos t, const RadioSignal& signal);
  void endCarrier(int board, Nanos t);
  // The carrier's sender changed its frequency, level or antenna: within
  // kCarrierSettle of the carrier's start or of its previous change (a burst
  // of register writes) the record takes the new signal; later it is a new
  // carrier.
  static constexpr Nanos kCarrierSettle = 1 * kMilli;
  void changeCarrier(int board, Nanos t, const RadioSignal& signal);
  // The sender stopped early (reset, state change): receivers drop it.
  void abortFrame(std::uint64_t id, Nanos t);
  std::shared_ptr<const AirFrame> inject(const Injection& in);
  // A signal source modulating `pattern` onto `signal` from `t` on, heard
  // at every radio at signal.powerDbm; one at a time (a new one ends the
  // last). Receivers learn of it through takeDeliveries (its syncEnd is
  // its start) and hear it through patternsAt.
  std::shared_ptr<const AirFrame> beginPattern(Nanos t, const RadioSignal& signal, Pattern pattern);
  void endPattern(Nanos t);
  // The source's signal on the air now, if any.
  std::shared_ptr<const AirFrame> pattern() const;
  // Patterns on the air at `t` with their level at `board`.
  std::vector<Overlap> patternsAt(int board, Nanos t) const;

  // Receive side.
  std::vector<Delivery> takeDeliveries(int board);
  Nanos earliestPending(int board) const;  // syncEnd of the first waiting frame, or kNever
  // Deliveries put into any inbox so far. A radio that emptied its inbox
  // when this read n has nothing waiting while it still reads n, so it need
  // not look its inbox up on every bus byte. A restore moves it on.
  std::uint64_t posted() const { return posted_; }
  // The earliest end after `t` of a frame on the air, or kNever.
  Nanos nextEndAfter(Nanos t) const;
  // Frames and carriers overlapping `f` in time, with their level at
  // `board` (its own transmissions excluded). Complete once every board has
  // run past f's end plus the decision delay.
  std::vector<Overlap> overlapping(const AirFrame& f, int board) const;
  // A receiver's verdict on a frame, kept with the frame for the sniffer.
  void settle(std::uint64_t frameId, int board, Fate fate);
  double levelAt(const AirFrame& f, int board) const;

  // Sniffer.
  const std::deque<std::shared_ptr<AirFrame>>& frames() const { return frames_; }
  void clearFrames() { frames_.clear(); }
  // Forgets the first `n` frames of the log (a reader that has taken them in,
  // while later ones may still wait for their fates).
  void dropOldestFrames(std::size_t n) {
    frames_.erase(frames_.begin(),
                  frames_.begin() + static_cast<std::ptrdiff_t>(std::min(n, frames_.size())));
  }
  void setSnifferCapacity(std::size_t n) { capacity_ = n; }
  static std::string describe(const AirFrame& f);
  const Stats& stats() const { return stats_; }
  // The protocol monitor that checks every frame's format (air_monitor.h).
  AirMonitor& monitor() { return *monitor_; }
  const AirMonitor& monitor() const { return *monitor_; }

  // Snapshots of a world: a copy of the whole channel (frames in flight,
  // inboxes, random stream, links, monitor), and putting one back in place.
  // Frames that can still change (on the air, in an inbox, held by a chip:
  // copy the chips through the same `frames` first, or awaiting a verdict)
  // are copied; the sniffer's finished frames are shared, nothing changes
  // them any more.
  std::unique_ptr<AirChannel> saveCopy(FrameCopies& frames) const;
  void restoreFrom(const AirChannel& saved, FrameCopies& frames);

 private:
  struct Radio {
    std::deque<Delivery> inbox;
  };
  double nextUnit();  // uniform in [0, 1)
  std::uint64_t nextRaw();
  void record(const std::shared_ptr<AirFrame>& f);
  void checkCollisions(const std::shared_ptr<AirFrame>& f);
  void deliver(const std::shared_ptr<AirFrame>& f);
  void prune(Nanos t);
  void copyFrames(FrameCopies& frames);

  std::map<int, Radio> radios_;
  std::map<std::pair<int, int>, double> pathLoss_;
  double defaultPathLoss_ = 60;
  double lossRate_ = 0;
  double corruptionRate_ = 0;
  bool collisions_ = true;
  double deliveryFloorDbm_ = -140;
  Nanos decisionDelay_ = 0;
  std::uint64_t rng_;
  std::uint64_t seed_;
  std::uint64_t nextId_ = 1;
  std::uint64_t posted_ = 0;
  std::deque<std::shared_ptr<AirFrame>> frames_;  // sniffer
  std::vector<std::shared_ptr<AirFrame>> onAir_;  // recent, for collisions
  std::map<int, std::shared_ptr<AirFrame>> carriers_;
  std::map<int, Nanos> carrierChanged_;
  std::size_t capacity_ = 100000;
  Stats stats_;
  std::shared_ptr<AirMonitor> monitor_;  // shared_ptr: AirMonitor is incomplete here
};

}  // namespace rfkit::sim
