/*
 * Implements the simulated radio medium. Free helpers frame a payload into an on-air body (length
 * field, payload, CRC), parse a body back and time it, and AirChannel records each transmission,
 * carrier, injected frame or test pattern as an AirFrame. Each registration takes the next id, is
 * checked against the recent frames in onAir_ for overlap, is appended to the frames_ log, and,
 * except for carriers, is posted to the inboxes of the radios that get it. Receivers drain their
 * inbox with takeDeliveries, query overlapping and patternsAt for interference, and report a Fate
 * back through settle. All random draws come from the one rng_ stream, so results depend only on
 * the seed and the order of calls.
 */
#include "sim/air/air_channel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sim/air/air_monitor.h"

namespace rfkit::sim {

namespace {

std::uint32_t widthMask(int w) {
  // Width 32 is handled apart because shifting 1u by 32 is undefined; for 16 the mask is 0xFFFF.
  return w >= 32 ? 0xFFFFFFFFu : ((1u << w) - 1);
}

// Mirrors the low w bits. For example, 0x8005 with w=16 has bits 15, 2 and 0 set, which map to
// bits 0, 13 and 15, giving 0xA001.
std::uint32_t reflect(std::uint32_t v, int w) {
  std::uint32_t r = 0;
  for (int i = 0; i < w; ++i) {
    if (v & (1u << i)) r |= 1u << (w - 1 - i);
  }
  return r;
}

std::size_t crcBytes(const CrcSpec& c) {
  // A 16-bit CRC takes 2 bytes and a 24-bit one 3; a disabled CRC adds none.
  return c.enabled ? c.widthBits / 8u : 0u;
}

// Nanoseconds for `bits` at `rate`, rounded to the nearest.
Nanos bitsToNanos(std::uint64_t bits, std::uint32_t rate) {
  if (rate == 0) return kNever;
  // Adding rate/2 before the integer division rounds half up: 8 bits at 3 bps give 8000000001/3 =
  // 2666666667.
  return (bits * kSecond + rate / 2) / rate;
}

bool sameCarrier(const AirFrame& a, const AirFrame& b) {
  // The 1 kHz floor keeps two zero-bandwidth carriers from needing exact equality. Two signals
  // with 25 kHz deviation at 50 kbps occupy 100 kHz, so they share a carrier when their centres
  // are under 50 kHz apart.
  const double width = std::max({a.signal.occupiedHz(), b.signal.occupiedHz(), 1000.0});
  return std::fabs(a.signal.carrierHz - b.signal.carrierHz) < width / 2;
}

}  // namespace

std::uint32_t crcCompute(const CrcSpec& params, std::span<const std::uint8_t> data) {
  // Widths outside 8..32 are clamped, so the shifts below stay defined.
  const int w = std::clamp<int>(params.widthBits, 8, 32);
  const std::uint32_t mask = widthMask(w);
  const std::uint32_t poly = params.polynomial & mask;
  std::uint32_t crc = params.seed & mask;
  if (!params.lsbBitFirst) {
    const std::uint32_t top = 1u << (w - 1);
    for (std::uint8_t b : data) {
      for (int i = 7; i >= 0; --i) {
        // In MSB-first mode each data bit, from bit 7 down, is XORed with the register's top bit;
        // a 1 shifts the register and applies the polynomial.
        const bool feedback = (((b >> i) & 1u) != 0) != ((crc & top) != 0);
        crc = (crc << 1) & mask;
        if (feedback) crc ^= poly;
      }
    }
  } else {
    // In LSB-first mode both the polynomial and the seed are mirrored and the register shifts
    // right. The result is returned in that mirrored order.
    const std::uint32_t rpoly = reflect(poly, w);
    crc = reflect(crc, w);
    for (std::uint8_t b : data) {
      for (int i = 0; i < 8; ++i) {
        const bool feedback = (((b >> i) & 1u) != 0) != ((crc & 1u) != 0);
        crc >>= 1;
        if (feedback) crc ^= rpoly;
      }
    }
  }
  if (params.inverted) crc ^= mask;
  return crc & mask;
}

std::vector<std::uint8_t> buildBody(const FrameFormat& format,
                                    std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> body;
  const std::size_t lenBytes = format.lengthFieldBytes();
  // The length field holds the payload size, most significant byte first and truncated to the
  // field: 300 bytes (0x12C) in a 1-byte field sends 0x2C.
  for (std::size_t i = lenBytes; i > 0; --i) {
    body.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * (i - 1))));
  }
  body.insert(body.end(), payload.begin(), payload.end());
  if (format.crc.enabled) {
    // The CRC covers the length field and the payload, never the CRC bytes themselves.
    const std::uint32_t crc = crcCompute(format.crc, body);
    const std::size_t n = crcBytes(format.crc);
    for (std::size_t i = 0; i < n; ++i) {
      // CRC 0x1234 in 2 bytes goes on air as 0x12 0x34, or as 0x34 0x12 when lsbByteFirst is set.
      const std::size_t shift = format.crc.lsbByteFirst ? i : n - 1 - i;
      body.push_back(static_cast<std::uint8_t>(crc >> (8 * shift)));
    }
  }
  return body;
}

ParsedBody parseBody(const FrameFormat& format, std::span<const std::uint8_t> body,
                     std::size_t fixedLength) {
  ParsedBody out;
  // Any read past the end yields 0, so a short or truncated body parses to a padded payload and
  // never reads out of range.
  auto at = [&](std::size_t i) -> std::uint8_t { return i < body.size() ? body[i] : 0; };
  const std::size_t lenBytes = format.lengthFieldBytes();
  std::size_t length = fixedLength;
  // Fixed packets have no length field (lengthFieldBytes is 0), so the caller's fixedLength is
  // used; other types take the big-endian value of the field.
  if (format.type != PacketType::Fixed) {
    length = 0;
    for (std::size_t i = 0; i < lenBytes; ++i) length = (length << 8) | at(i);
  }
  out.declaredLength = length;
  out.payload.reserve(length);
  for (std::size_t i = 0; i < length; ++i) out.payload.push_back(at(lenBytes + i));
  if (format.crc.enabled) {
    out.crcChecked = true;
    const std::size_t covered = lenBytes + length;
    std::vector<std::uint8_t> region;
    region.reserve(covered);
    for (std::size_t i = 0; i < covered; ++i) region.push_back(at(i));
    const std::uint32_t expected = crcCompute(format.crc, region);
    const std::size_t n = crcBytes(format.crc);
    std::uint32_t got = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t shift = format.crc.lsbByteFirst ? i : n - 1 - i;
      got |= static_cast<std::uint32_t>(at(covered + i)) << (8 * shift);
    }
    // Zero padding could by chance match the CRC, so a body too short to hold the CRC bytes fails
    // regardless. With the CRC disabled, crcOk keeps its default true and crcChecked stays false.
    out.crcOk = covered + n <= body.size() && got == expected;
  }
  return out;
}

Nanos headerTime(const FrameFormat& format, std::uint32_t bitRate) {
  // Manchester doubles the bytes of the part it codes. An 8-byte preamble with a 4-byte sync and
  // no Manchester is 12 bytes, or 96 bits.
  const std::uint64_t bytes =
      std::uint64_t{format.preambleBytes} * (format.preambleManchester ? 2 : 1) +
      std::uint64_t{format.sync.bytes} * (format.syncManchester ? 2 : 1);
  return bitsToNanos(bytes * 8, bitRate);
}

Nanos airTime(const FrameFormat& format, std::size_t bodyBytes, std::uint32_t bitRate) {
  const std::uint64_t header =
      std::uint64_t{format.preambleBytes} * (format.preambleManchester ? 2 : 1) +
      std::uint64_t{format.sync.bytes} * (format.syncManchester ? 2 : 1);
  // Manchester and FEC each double the body: 10 body bytes with both on count as 40 bytes.
  const std::uint64_t coded =
      std::uint64_t{bodyBytes} * (format.payloadManchester ? 2 : 1) * (format.fec ? 2 : 1);
  return bitsToNanos((header + coded) * 8, bitRate);
}

void scramble(std::span<std::uint8_t> bytes, std::uint32_t key) {
  // The key is spread and forced odd so the xorshift state never starts at zero, which would yield
  // a constant zero keystream. Because the same key always gives the same stream, scrambling twice
  // with one key restores the bytes.
  std::uint32_t s = key * 2654435761u | 1u;
  for (auto& b : bytes) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    b ^= static_cast<std::uint8_t>(s);
  }
}

const char* fateName(Fate f) {
  switch (f) {
    case Fate::Pending:
      return "pending";
    case Fate::Received:
      return "ok";
    case Fate::CrcError:
      return "crc-error";
    case Fate::Collided:
      return "collided";
    case Fate::SyncMissed:
      return "sync-missed";
    case Fate::NotListening:
      return "not-listening";
    case Fate::Mismatch:
      return "mismatch";
    case Fate::Deaf:
      return "deaf";
    case Fate::Busy:
      return "busy";
    case Fate::Interrupted:
      return "interrupted";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

AirChannel::AirChannel(std::uint64_t seed)
    : rng_(seed), seed_(seed), monitor_(std::make_shared<AirMonitor>()) {}

std::unique_ptr<AirChannel> AirChannel::saveCopy(FrameCopies& frames) const {
  auto copy = std::make_unique<AirChannel>(*this);
  // The copy constructor would share the monitor, so the snapshot gets its own copy instead.
  copy->monitor_ = std::make_shared<AirMonitor>(*monitor_);
  copy->copyFrames(frames);
  return copy;
}

void AirChannel::restoreFrom(const AirChannel& saved, FrameCopies& frames) {
  const std::shared_ptr<AirMonitor> monitor = monitor_;  // in place: boards read it
  const std::uint64_t posted = posted_;
  *this = saved;
  // Never back to a count a radio saw with another inbox.
  posted_ = std::max(posted, saved.posted_) + 1;
  monitor_ = monitor;
  *monitor_ = *saved.monitor_;
  // After the assignment, this channel holds the very frames the snapshot holds; rebinding them
  // gives it separate copies, so running on cannot alter the snapshot.
  copyFrames(frames);
}

void AirChannel::copyFrames(FrameCopies& frames) {
  // A frame may sit in several of these containers and in a chip; FrameCopies keeps one copy per
  // frame, so all of them still point at the same object.
  for (auto& f : onAir_) frames.rebind(f);
  for (auto& [board, f] : carriers_) frames.rebind(f);
  for (auto& [board, radio] : radios_) {
    for (auto& d : radio.inbox) frames.rebind(d.frame);
  }
  for (auto& f : frames_) {
    const bool open =
        std::any_of(f->deliveries.begin(), f->deliveries.end(),
                    [](const AirFrame::Delivery& d) { return d.fate == Fate::Pending; });
    // Sniffer frames that still await a verdict, or that were already copied through another
    // holder, are rebound; the rest stay shared.
    if (open || frames.copied(*f)) frames.rebind(f);
  }
}

void AirChannel::addRadio(int board) {
  radios_.try_emplace(board);
}

void AirChannel::removeRadio(int board) {
  radios_.erase(board);
}

void AirChannel::setPathLoss(int a, int b, double dB) {
  // The pair is stored in ascending order, so (5,2) and (2,5) name the same link and loss is
  // symmetric.
  pathLoss_[{std::min(a, b), std::max(a, b)}] = dB;
}

double AirChannel::pathLoss(int a, int b) const {
  const auto it = pathLoss_.find({std::min(a, b), std::max(a, b)});
  return it == pathLoss_.end() ? defaultPathLoss_ : it->second;
}

std::uint64_t AirChannel::nextRaw() {
  // splitmix64: the same sequence on every platform.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double AirChannel::nextUnit() {
  // The top 53 bits scaled by 2^-53 give an exactly representable double in [0, 1).
  return static_cast<double>(nextRaw() >> 11) * 0x1.0p-53;
}

void AirChannel::record(const std::shared_ptr<AirFrame>& f) {
  frames_.push_back(f);
  while (frames_.size() > capacity_) frames_.pop_front();
  ++stats_.frames;
}

void AirChannel::prune(Nanos t) {
  // Boards run at most a round apart; a frame that ended long before the
  // newest start can no longer overlap anything registered later.
  constexpr Nanos kKeep = 100 * kMilli;
  // Open carriers and patterns (end kNever) are never pruned.
  std::erase_if(onAir_, [&](const auto& f) { return f->end != kNever && f->end + kKeep < t; });
}

Nanos AirChannel::nextEndAfter(Nanos t) const {
  Nanos next = kNever;
  for (const auto& f : onAir_) {
    // Open carriers and patterns end at kNever and so never win; the result is kNever when nothing
    // on air ends after t.
    if (f->end > t && f->end < next) next = f->end;
  }
  return next;
}

void AirChannel::checkCollisions(const std::shared_ptr<AirFrame>& f) {
  if (collisions_) {
    for (const auto& g : onAir_) {
      // Intervals are half-open: a frame starting exactly at another's end does not overlap it.
      if (g->start >= f->end || f->start >= g->end || !sameCarrier(*f, *g)) continue;
      // Each frame is counted once in stats however many frames it hits.
      if (!g->collided) ++stats_.collided;
      if (!f->collided) ++stats_.collided;
      g->collided = true;
      f->collided = true;
    }
  }
  // Frames join onAir_ even with collisions off, because overlapping, patternsAt and nextEndAfter
  // read it.
  prune(f->start);
  onAir_.push_back(f);
}

void AirChannel::deliver(const std::shared_ptr<AirFrame>& f) {
  for (auto& [board, radio] : radios_) {
    if (board == f->fromBoard) continue;
    const double rssi = levelAt(*f, board);
    if (rssi < deliveryFloorDbm_) continue;
    // posted_ counts each delivery, so a radio whose inbox gains a frame always sees a new count.
    ++posted_;
    radio.inbox.push_back({f, rssi});
    f->deliveries.push_back({board, rssi});
  }
}

std::shared_ptr<const AirFrame> AirChannel::transmit(const Transmission& tx) {
  auto f = std::make_shared<AirFrame>();
  f->id = nextId_++;
  f->fromBoard = tx.board;
  f->start = tx.start;
  f->signal = tx.signal;
  f->format = tx.format;
  f->payload = tx.payload;
  f->body = buildBody(tx.format, tx.payload);
  f->syncEnd = tx.start + headerTime(tx.format, tx.signal.bitRate);
  f->end = tx.start + airTime(tx.format, f->body.size(), tx.signal.bitRate);

  // Always the same three draws per frame, whatever the rates are set to.
  const double lossDraw = nextUnit();
  const double corruptDraw = nextUnit();
  const std::uint64_t where = nextRaw();
  f->lost = lossDraw < lossRate_;
  const std::size_t first = tx.format.lengthFieldBytes();
  // Only bytes after the length field can be flipped. With a 5-byte body and a 1-byte length field
  // there are 32 bits; where % 32 = 10 flips bit 2 of body byte 2.
  if (corruptDraw < corruptionRate_ && f->body.size() > first) {
    const std::uint64_t bit = where % ((f->body.size() - first) * 8);
    f->body[first + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    f->corrupted = true;
    ++stats_.corrupted;
  }
  // Passing the payload size as the fixed length lets Fixed packets parse with the sender's own
  // length.
  f->crcOk = parseBody(tx.format, f->body, tx.payload.size()).crcOk;
  if (f->lost) ++stats_.lost;

  checkCollisions(f);
  record(f);
  monitor_->check(*f);
  // Lost frames still collide and appear in the sniffer and monitor; they are just not handed to
  // any radio.
  if (!f->lost) deliver(f);
  return f;
}

std::shared_ptr<const AirFrame> AirChannel::beginCarrier(int board, Nanos t,
                                                         const RadioSignal& signal) {
  // A board has at most one open carrier; starting a new one ends the old one at t.
  endCarrier(board, t);
  auto f = std::make_shared<AirFrame>();
  f->id = nextId_++;
  f->fromBoard = board;
  f->start = t;
  f->end = kNever;
  f->syncEnd = kNever;
  f->carrierOnly = true;
  f->signal = signal;
  checkCollisions(f);
  record(f);
  carriers_[board] = f;
  return f;
}

void AirChannel::endCarrier(int board, Nanos t) {
  const auto it = carriers_.find(board);
  if (it == carriers_.end()) return;
  // The end is clamped so an end time before the start never gives negative duration.
  it->second->end = std::max(t, it->second->start);
  carriers_.erase(it);
}

void AirChannel::changeCarrier(int board, Nanos t, const RadioSignal& signal) {
  const auto it = carriers_.find(board);
  if (it != carriers_.end()) {
    const Nanos last = std::max(it->second->start, carrierChanged_[board]);
    carrierChanged_[board] = t;
    // With a carrier from 0, changes at 0.5 ms and 1.2 ms update it in place (each within 1 ms of
    // the last change), while a change at 3 ms starts a new carrier. The change time is stored
    // before this test, so a new carrier is measured from it.
    if (t < last + kCarrierSettle) {
      it->second->signal = signal;
      return;
    }
  }
  beginCarrier(board, t, signal);
}

void AirChannel::abortFrame(std::uint64_t id, Nanos t) {
  for (const auto& f : onAir_) {
    // Only frames still in onAir_ and not yet ended at t are cut short.
    if (f->id == id && t < f->end) {
      f->end = std::max(t, f->start);
      f->aborted = true;
    }
  }
}

const char* patternName(Pattern p) {
  switch (p) {
    case Pattern::Alternating:
      return "0101";
    case Pattern::Prbs9:
      return "prbs9";
    case Pattern::None:
      break;
  }
  return "none";
}

bool patternBit(Pattern p, std::uint64_t k) {
  // Odd k gives 1, so the stream runs 0,1,0,1 from its start.
  if (p == Pattern::Alternating) return (k & 1u) != 0;
  if (p != Pattern::Prbs9) return false;
  // Built once on first use; the table spans one full period of the sequence, so any k wraps with
  // the modulo below.
  static const std::array<bool, 511> kPrbs9 = [] {
    std::array<bool, 511> bits{};
    std::uint16_t lfsr = 0x1FF;
    for (auto& b : bits) {
      const auto out = static_cast<std::uint16_t>(((lfsr >> 8) ^ (lfsr >> 4)) & 1u);
      b = (lfsr >> 8) & 1u;
      lfsr = static_cast<std::uint16_t>(((lfsr << 1) | out) & 0x1FF);
    }
    return bits;
  }();
  return kPrbs9[k % kPrbs9.size()];
}

std::shared_ptr<const AirFrame> AirChannel::beginPattern(Nanos t, const RadioSignal& signal,
                                                         Pattern pattern) {
  endPattern(t);
  auto f = std::make_shared<AirFrame>();
  f->id = nextId_++;
  f->fromBoard = kInjector;
  f->start = t;
  f->end = kNever;
  // Patterns reach every radio regardless of the delivery floor and carry no path loss.
  f->syncEnd = t;  // receivers wake at its start
  f->pattern = pattern;
  f->signal = signal;
  checkCollisions(f);
  record(f);
  for (auto& [board, radio] : radios_) {
    ++posted_;
    radio.inbox.push_back({f, signal.powerDbm});
    f->deliveries.push_back({board, signal.powerDbm});
  }
  carriers_[kInjector] = f;
  return f;
}

void AirChannel::endPattern(Nanos t) {
  endCarrier(kInjector, t);
}

std::shared_ptr<const AirFrame> AirChannel::pattern() const {
  const auto it = carriers_.find(kInjector);
  return it == carriers_.end() ? nullptr : it->second;
}

std::vector<AirChannel::Overlap> AirChannel::patternsAt(int board, Nanos t) const {
  std::vector<Overlap> out;
  for (const auto& g : onAir_) {
    if (g->pattern != Pattern::None && g->start <= t && t < g->end) {
      out.push_back({g, levelAt(*g, board)});
    }
  }
  return out;
}

std::shared_ptr<const AirFrame> AirChannel::inject(const Injection& in) {
  auto f = std::make_shared<AirFrame>();
  f->id = nextId_++;
  f->fromBoard = kInjector;
  f->injected = true;
  f->start = in.start;
  f->signal = in.signal;
  f->signal.powerDbm = in.rssiDbm;
  f->format = in.format;
  f->payload = in.payload;
  f->body = buildBody(in.format, in.payload);
  // With the CRC enabled, the last body byte is a CRC byte, so flipping its low bit breaks the
  // check without touching the payload.
  if (in.badCrc && in.format.crc.enabled && !f->body.empty()) {
    f->body.back() ^= 0x01;
    f->corrupted = true;
  }
  f->syncEnd = in.start + headerTime(in.format, in.signal.bitRate);
  f->end = in.start + airTime(in.format, f->body.size(), in.signal.bitRate);
  f->crcOk = parseBody(in.format, f->body, in.payload.size()).crcOk;
  ++stats_.injected;
  checkCollisions(f);
  record(f);
  for (auto& [board, radio] : radios_) {
    // No delivery floor applies: each chosen radio gets the injection at rssiDbm.
    if (in.toBoard && *in.toBoard != board) continue;
    ++posted_;
    radio.inbox.push_back({f, in.rssiDbm});
    f->deliveries.push_back({board, in.rssiDbm});
  }
  return f;
}

std::vector<AirChannel::Delivery> AirChannel::takeDeliveries(int board) {
  const auto it = radios_.find(board);
  if (it == radios_.end() || it->second.inbox.empty()) return {};
  // The inbox is moved out whole and cleared, so each delivery is handed over exactly once; an
  // unknown board gets an empty list.
  std::vector<Delivery> out(std::make_move_iterator(it->second.inbox.begin()),
                            std::make_move_iterator(it->second.inbox.end()));
  it->second.inbox.clear();
  return out;
}

Nanos AirChannel::earliestPending(int board) const {
  const auto it = radios_.find(board);
  if (it == radios_.end()) return kNever;
  Nanos t = kNever;
  // The earliest syncEnd is the first time a radio must act on its inbox.
  for (const auto& d : it->second.inbox) t = std::min(t, d.frame->syncEnd);
  return t;
}

double AirChannel::levelAt(const AirFrame& f, int board) const {
  // Injected frames and patterns set the level at every radio directly, bypassing path loss.
  if (f.injected || f.pattern != Pattern::None) return f.signal.powerDbm;
  return f.signal.powerDbm - pathLoss(f.fromBoard, board);
}

std::vector<AirChannel::Overlap> AirChannel::overlapping(const AirFrame& f, int board) const {
  std::vector<Overlap> out;
  for (const auto& g : onAir_) {
    // The frame itself and anything the receiving board sent are skipped; open carriers count
    // until they end.
    if (g->id == f.id || g->fromBoard == board || g->start >= f.end || f.start >= g->end) continue;
    // An injection aimed only at other boards does not interfere here.
    if (g->injected && std::none_of(g->deliveries.begin(), g->deliveries.end(),
                                    [&](const auto& d) { return d.board == board; })) {
      continue;
    }
    out.push_back({g, levelAt(*g, board)});
  }
  return out;
}

void AirChannel::settle(std::uint64_t frameId, int board, Fate fate) {
  // The binary search is valid because ids are taken and recorded in the same call, so frames_
  // ascends by id; dropping from the front keeps that order.
  const auto it = std::lower_bound(
      frames_.begin(), frames_.end(), frameId,
      [](const std::shared_ptr<AirFrame>& f, std::uint64_t id) { return f->id < id; });
  // Frames already dropped from the log, or never recorded, are ignored.
  if (it == frames_.end() || (*it)->id != frameId) return;
  for (auto& d : (*it)->deliveries) {
    if (d.board == board) d.fate = fate;
  }
}

std::string AirChannel::describe(const AirFrame& f) {
  char head[200];
  std::snprintf(head, sizeof head, "t=%.6fms from=%d %.6fMHz %ubps %+.1fdBm", f.start / 1e6,
                f.fromBoard, f.signal.carrierHz / 1e6, f.signal.bitRate, f.signal.powerDbm);
  std::string s = head;
  // Carriers have no format, payload or deliveries, so only the heading is printed.
  if (f.carrierOnly) return s + " carrier";
  if (f.pattern != Pattern::None) {
    s += std::string(" pattern ") + patternName(f.pattern);
    if (f.end != kNever) {
      // An open pattern prints no duration, since its end is kNever.
      std::snprintf(head, sizeof head, " for %.3fms", (f.end - f.start) / 1e6);
      s += head;
    }
    return s;
  }
  char tail[80];
  std::snprintf(tail, sizeof tail, " air=%.3fms len=%zu crc=%s", (f.end - f.start) / 1e6,
                f.payload.size(),
                !f.format.crc.enabled ? "none"
                : f.crcOk             ? "ok"
                                      : "bad");
  s += tail;
  for (const auto& d : f.deliveries) {
    std::snprintf(tail, sizeof tail, " rssi[%d]=%.1f", d.board, d.rssiDbm);
    s += tail;
    if (d.fate != Fate::Pending) s += std::string("/") + fateName(d.fate);
  }
  if (f.lost) s += " lost";
  if (f.corrupted) s += " corrupted";
  if (f.collided) s += " collided";
  if (f.aborted) s += " aborted";
  if (f.injected) s += " injected";
  s += " bytes=";
  for (std::size_t i = 0; i < f.body.size(); ++i) {
    // Body bytes print as space-separated hex, with no leading space before the first.
    std::snprintf(tail, sizeof tail, i ? " %02X" : "%02X", f.body[i]);
    s += tail;
  }
  return s;
}

}  // namespace rfkit::sim
