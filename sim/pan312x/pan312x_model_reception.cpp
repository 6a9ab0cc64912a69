// The receiver: what the chip was listening with and when, how it judges a
// frame on the air (receive chain, noise, collisions), sync, reception and
// RSSI, and the direct-receive slicer.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/air/radio_physics.h"
#include "sim/pan312x/pan312x_model.h"

namespace rfkit::sim {

using namespace pan312x;

namespace {

constexpr double kRateTolerance = 0.01;
// Preamble the demodulator needs before the sync word (AGC, bit clock,
// preamble detection), at most what the frame has.
constexpr std::uint32_t kPreambleDetectBytes = 2;
// A limiter-discriminator loses against the ideal detector when its IF
// filter lets in much more noise than the signal needs: half the excess in dB.
constexpr double kExcessBandwidthFactor = 5.0;

// From when a receiver must hear a frame to find its sync word.
Nanos syncSearchFrom(const AirFrame& f) {
  FrameFormat needed = f.format;
  needed.preambleBytes = std::min(needed.preambleBytes, kPreambleDetectBytes);
  const Nanos header = headerTime(needed, f.signal.bitRate);
  return f.syncEnd > header ? f.syncEnd - header : 0;
}

}  // namespace

double antennaLossDb(AntennaPath path, bool transmitting) {
  switch (path) {
    case AntennaPath::Tx:
      return transmitting ? 0.0 : kAntennaWrongSideDb;
    case AntennaPath::Rx:
      return transmitting ? kAntennaWrongSideDb : 0.0;
    case AntennaPath::Both:
      return kAntennaBothDb;
    case AntennaPath::Off:
      break;
  }
  return kAntennaOpenDb;
}

std::optional<Pan312xModel::ListenConfig> Pan312xModel::listenConfig() const {
  if (state_ != State::Rx && state_ != State::DutyCycle) return std::nullopt;
  return configFor(computeTerms(rxChannelOverride_));
}

Pan312xModel::ListenConfig Pan312xModel::configFor(const RadioTerms& t) const {
  ListenConfig c;
  c.signal.carrierHz = t.carrierHz;
  c.signal.bitRate = t.bitRate;
  c.signal.modulation = t.modulation;
  c.signal.deviationHz = t.rxDeviationHz;
  c.bandwidthHz = 2 * t.rxBandwidthHz;
  c.locked = t.vcoLocks;
  c.ifOffsetHz = t.ifOffsetHz;
  c.tuningErrorHz = t.ifOffsetHz - t.ifCodeHz;
  c.chainLossDb = t.rxChainLossDb;
  c.antennaLossDb = antennaLossDb(t.antenna, false);
  c.format = t.rxFormat;
  c.secondSync = t.secondSync;
  c.fixedLength = rxLength_;
  return c;
}

void Pan312xModel::noteListening() {
  auto cfg = listenConfig();
  if (!history_.empty() && history_.back().listen == cfg) return;
  if (!history_.empty() && history_.back().from == now_) {
    history_.back().listen = std::move(cfg);
    return;
  }
  history_.push_back({now_, std::move(cfg)});
}

std::optional<Pan312xModel::ListenConfig> Pan312xModel::listeningAt(Nanos t) const {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (it->from <= t) return it->listen;
  }
  return std::nullopt;
}

bool Pan312xModel::listeningThrough(const ListenConfig& cfg, Nanos from, Nanos to) const {
  if (listeningAt(from) != cfg) return false;
  for (const auto& s : history_) {
    if (s.from > from && s.from < to && s.listen != cfg) return false;
  }
  return true;
}

bool Pan312xModel::sameShape(const ListenConfig& cfg, const AirFrame& f) const {
  const double rate = cfg.signal.bitRate;
  if (rate <= 0 || std::fabs(f.signal.bitRate - rate) > kRateTolerance * rate) return false;
  if (fourLevel(f.signal.modulation) != fourLevel(cfg.signal.modulation)) return false;
  const bool syncOk =
      f.format.sync == cfg.format.sync || (cfg.secondSync && f.format.sync == *cfg.secondSync);
  return syncOk && f.format.sameFraming(cfg.format);
}

Pan312xModel::Judgement Pan312xModel::judge(const ListenConfig& cfg, const AirFrame& f,
                                            double rssiDbm, bool rawData) const {
  Judgement j;
  j.inputDbm = rssiDbm - cfg.antennaLossDb;
  const auto lose = [&](Fate fate, const char* why) {
    j.fate = fate;
    j.why = why;
    j.ber = 0.5;
    return j;
  };
  if (f.carrierOnly) return lose(Fate::Mismatch, "an unmodulated carrier");
  const double offset = f.signal.carrierHz - cfg.signal.carrierHz;
  const double occupied = f.signal.occupiedHz();
  const double bw = cfg.bandwidthHz;
  if (std::fabs(offset) > bw / 2) return lose(Fate::Mismatch, "another channel");
  if (!rawData && !sameShape(cfg, f))
    return lose(Fate::Mismatch, "another rate, modulation, sync or framing");
  if (!cfg.locked) return lose(Fate::Deaf, "receiver synthesizer not locked (sub-band, VD_SW)");
  if (!f.signal.locked) return lose(Fate::Deaf, "sender synthesizer not locked");
  // The signal lands in the IF where the synthesizer offset puts it; the
  // demodulator and its filter sit where the IF code says.
  const double inBand = physics::inBandFraction(offset + cfg.tuningErrorHz, occupied, bw);
  if (inBand < physics::kMinInBandFraction) {
    return lose(Fate::Deaf, cfg.tuningErrorHz != 0 ? "IF code and IF offset disagree"
                                                   : "signal wider than the channel filter");
  }
  const double deviationLoss =
      physics::deviationLossDb(f.signal.deviationHz, cfg.signal.deviationHz);
  if (std::isinf(deviationLoss)) return lose(Fate::Deaf, "demodulator set for another deviation");
  // A low-IF receiver: a tone that lands at or below zero folds onto the
  // image of the other one, and the two symbols become one.
  if (cfg.ifOffsetHz - std::fabs(offset) - f.signal.deviationHz <= 0)
    return lose(Fate::Deaf, "IF at zero: the signal folds onto its own image");
  // The discriminator slices at the demodulator's centre and corrects no
  // carrier offset: the offset eats into the eye of the symbol it moves
  // towards the threshold, and beyond the tone spacing both symbols slice
  // to one side.
  const double halfSpacing =
      fourLevel(f.signal.modulation) ? f.signal.deviationHz / 3 : f.signal.deviationHz;
  const double skew = std::fabs(offset + cfg.tuningErrorHz) / halfSpacing;
  if (skew >= 1)
    return lose(Fate::Deaf, "carrier offset beyond the deviation: both symbols slice alike");
  const double skewLoss = -20 * std::log10(1 - skew);
  const double excess = bw > occupied ? kExcessBandwidthFactor * std::log10(bw / occupied) : 0.0;
  const double loss = cfg.chainLossDb + deviationLoss + skewLoss - 20 * std::log10(inBand) + excess;
  j.signalDbm = j.inputDbm - loss;
  const double snr = j.signalDbm - physics::noiseFloorDbm(bw, opt_.noiseFigureDb);
  const double rate = rawData ? f.signal.bitRate : cfg.signal.bitRate;
  if (rate <= 0) return lose(Fate::Mismatch, "no bit rate");
  const double ebN0 = snr + 10 * std::log10(bw / rate);
  j.ber = physics::bitErrorRate(f.signal.modulation, ebN0);
  return j;
}

double Pan312xModel::predictedBitErrorRate(const AirFrame& f, double rssiDbm) const {
  // The chain it listened with at the frame's sync, if still known; else
  // the present one with the antenna switch on the receive side.
  std::optional<ListenConfig> cfg = listeningAt(f.syncEnd);
  if (!cfg) {
    cfg = configFor(computeTerms(rxChannelOverride_));
    cfg->antennaLossDb = antennaLossDb(AntennaPath::Rx, false);
  }
  return judge(*cfg, f, rssiDbm).ber;
}

double Pan312xModel::interferenceMw(const ListenConfig& cfg, const AirFrame& f) const {
  if (!air_ || !air_->collisions()) return 0;
  double mw = 0;
  const Nanos from = syncSearchFrom(f);
  for (const auto& o : air_->overlapping(f, boardId_)) {
    // Over before the part of the preamble the receiver needed: no harm.
    if (o.frame->end <= from) continue;
    const double offset = o.frame->signal.carrierHz - cfg.signal.carrierHz + cfg.tuningErrorHz;
    const double occupied = o.frame->carrierOnly ? 0.0 : o.frame->signal.occupiedHz();
    const double share = physics::inBandFraction(offset, occupied, cfg.bandwidthHz);
    mw += share * physics::dbmToMw(o.rssiDbm - cfg.antennaLossDb);
  }
  return mw;
}

std::uint64_t Pan312xModel::drawSeed(const AirFrame& f, std::uint64_t what) const {
  return physics::mixSeed(air_ ? air_->seed() : opt_.seed,
                          f.id << 8 | static_cast<std::uint64_t>(boardId_ & 0xFF), what);
}

void Pan312xModel::settle(const AirFrame& f, Fate fate) {
  if (air_) air_->settle(f.id, boardId_, fate);
}

bool Pan312xModel::pullDeliveries() {
  if (!inboxMayHold()) return false;
  airSeen_ = air_->posted();
  auto deliveries = air_->takeDeliveries(boardId_);
  for (auto& d : deliveries) {
    if (d.frame->pattern != Pattern::None) {
      // No packet to find in it; the direct slicer looks at its start.
      if (state_ == State::DirectRx)
        directNextAt_ = std::min(directNextAt_, std::max(d.frame->start, now_));
      continue;
    }
    if (d.frame->syncEnd < now_) ++stats_.lateFrames;
    const auto pos =
        std::upper_bound(incoming_.begin(), incoming_.end(), d.frame->syncEnd,
                         [](Nanos t, const Incoming& in) { return t < in.frame->syncEnd; });
    incoming_.insert(pos, Incoming{std::move(d.frame), d.rssiDbm});
  }
  return !deliveries.empty();
}

void Pan312xModel::pickDirectSource(Nanos t) {
  directSource_.reset();
  if (!air_) return;
  const ListenConfig cfg = configFor(computeTerms(rxChannelOverride_));
  double best = -1e9;
  for (const auto& o : air_->patternsAt(boardId_, t)) {
    const Judgement j = judge(cfg, *o.frame, o.rssiDbm, true);
    if (j.fate != Fate::Received || j.inputDbm <= best) continue;
    best = j.inputDbm;
    directSource_ = o.frame;
    directBer_ = j.ber;
  }
}

void Pan312xModel::directEvent(Nanos t) {
  directNextAt_ = kNever;
  const bool data = directLine(0), clock = directLine(2);
  if (!data && !clock) return;
  if (!directSource_ || t >= directSource_->end) pickDirectSource(t);
  // Nothing on the carrier: the slicer's output stands still.
  if (!directSource_) return;
  const AirFrame& f = *directSource_;
  const Nanos rate2 = 2 * Nanos{f.signal.bitRate};
  const auto halfAt = [&](std::uint64_t h) { return f.start + h * kSecond / rate2; };
  std::uint64_t h = (t - f.start) * rate2 / kSecond;
  while (halfAt(h + 1) <= t) ++h;
  while (h > 0 && halfAt(h) > t) --h;
  if (h % 2 == 0) {
    // Bit boundary: new data, clock low; the receiver samples on the rise.
    const std::uint64_t k = h / 2;
    const std::uint64_t draw =
        physics::mixSeed(air_ ? air_->seed() : opt_.seed,
                         f.id << 8 | static_cast<std::uint64_t>(boardId_ & 0xFF), k);
    const bool flip = static_cast<double>(draw >> 11) * 0x1.0p-53 < directBer_;
    if (data) setLine(0, patternBit(f.pattern, k) != flip, halfAt(h));
    if (clock) setLine(2, false, halfAt(h));
  } else if (clock) {
    setLine(2, true, halfAt(h));
  }
  // A half bit without a clock line to drive needs no event of its own.
  std::uint64_t next = h + 1;
  if (!clock && next % 2 == 1) ++next;
  directNextAt_ = std::min(halfAt(next), f.end);
}

void Pan312xModel::onSync(const Incoming& in, Nanos syncAt) {
  const AirFrame& f = *in.frame;
  // The correlator needs the whole sync word and some preamble before it,
  // all heard with one receive set-up.
  const Nanos heardFrom = std::min(syncSearchFrom(f), syncAt);
  const auto cfg = listeningAt(syncAt);
  if (!cfg || !listeningThrough(*cfg, heardFrom, syncAt)) {
    settle(f, Fate::NotListening);
    return;
  }
  const Judgement j = judge(*cfg, f, in.rssiDbm);
  if (j.fate != Fate::Received) {
    if (j.fate == Fate::Deaf) lastLoss_ = j.why;
    settle(f, j.fate);
    return;
  }
  // The correlator wants the whole sync word without a bit error.
  if (physics::countErrors(std::size_t{f.format.sync.bytes} * 8, j.ber, drawSeed(f, 1)) != 0) {
    settle(f, Fate::SyncMissed);
    return;
  }
  // The chip listens for a new sync word only once the frame it was taking
  // in has ended; preamble and sync that went by meanwhile are not heard.
  const auto hid = [&](Nanos until) { return until > heardFrom && until <= syncAt; };
  if (hid(heldUntil_) || std::any_of(receptions_.begin(), receptions_.end(),
                                     [&](const Reception& r) { return hid(heldUntil(r)); })) {
    settle(f, Fate::Busy);
    return;
  }
  // One frame at a time, unless a much stronger one captures the
  // demodulator: then the frame being received is lost.
  if (!receptions_.empty() && heldUntil(receptions_.back()) > syncAt) {
    const Reception& current = receptions_.back();
    const bool captures =
        air_ && air_->collisions() && j.inputDbm - current.rssiDbm >= physics::kCaptureThresholdDb;
    if (!captures) {
      settle(f, Fate::Busy);
      return;
    }
    settle(*current.frame, Fate::Collided);
    receptions_.pop_back();
  }
  receptions_.push_back({in.frame, j.inputDbm, *cfg, syncAt, j.ber});
  rxTimeoutAt_ = kNever;
  regs_.xdata[R1D7_SYNC_LAST] = static_cast<std::uint8_t>(f.format.sync.value);
  regs_.xdata[R1BF_RSSI_LIVE] = static_cast<std::uint8_t>(
      static_cast<std::int8_t>(std::clamp(std::lround(j.inputDbm), -128L, -1L)));
  if (listenConfig()) raise(kStPreambleDone | kStSyncDone | kStRssiValid);
}

Nanos Pan312xModel::heldUntil(const Reception& r) const {
  // A change of the receive set-up drops the frame.
  for (const auto& s : history_) {
    if (s.from > r.syncAt && s.from < r.frame->end && s.listen != r.config) return s.from;
  }
  return r.frame->end;
}

void Pan312xModel::finishReception() {
  const Reception r = receptions_.front();
  heldUntil_ = heldUntil(r);
  receptions_.pop_front();
  const AirFrame& f = *r.frame;
  const auto floor = static_cast<std::uint8_t>(static_cast<std::int8_t>(opt_.noiseFloorDbm));
  regs_.xdata[R1BF_RSSI_LIVE] = floor;
  if (f.aborted || !listeningThrough(r.config, r.syncAt, f.end)) {
    settle(f, Fate::Interrupted);
    return;
  }
  std::vector<std::uint8_t> body = f.body;
  const std::size_t lengthField = r.config.format.type == PacketType::Fixed ? 0
                                  : r.config.format.type == PacketType::Ieee802154g
                                      ? 2
                                      : r.config.format.lengthBytes;
  std::span<std::uint8_t> coded(body);
  coded = coded.subspan(std::min(lengthField, body.size()));
  if (f.format.whitening != r.config.format.whitening) {
    scramble(coded, 0x9E37u ^ f.format.whitening ^ (r.config.format.whitening << 8));
  }
  // Whatever overlapped the frame and was not captured away breaks it.
  const double interference = interferenceMw(r.config, f);
  const bool collided =
      interference > 0 && r.rssiDbm - physics::mwToDbm(interference) < physics::kCaptureThresholdDb;
  if (collided) {
    scramble(coded, static_cast<std::uint32_t>(f.id));
  } else {
    physics::flipBits(body, 0, body.size() * 8, r.ber, drawSeed(f, 2));
  }
  const ParsedBody parsed = parseBody(r.config.format, body, r.config.fixedLength);
  // The RSSI reading is of everything in the filter, noise included.
  const double noise = physics::noiseFloorDbm(r.config.bandwidthHz, opt_.noiseFigureDb);
  const double reading = physics::mwToDbm(physics::dbmToMw(r.rssiDbm) + physics::dbmToMw(noise));
  deliverPayload(parsed.payload, parsed.declaredLength, reading, parsed.crcOk);
  settle(f, collided ? Fate::Collided : parsed.crcOk ? Fate::Received : Fate::CrcError);
}

// The chip takes a frame in at its end; the air settles a frame's fate a
// little later, once every board has run past that end. A board that is
// already past it (its bus traffic comes after the end) knows every frame
// that could overlap, so the frame is judged now: the traffic must find it
// taken in, as it would on the chip, and not have it arrive in whatever state
// the traffic puts the chip into.
void Pan312xModel::settleEndedReceptions() {
  while (!receptions_.empty() && receptions_.front().frame->end < now_) finishReception();
}

void Pan312xModel::setRssi(double rssiDbm) {
  // The raw reading carries a band- and rate-dependent offset (the driver
  // knows it and takes it out); the register holds the raw reading.
  const std::uint8_t lo = regs_.xdata[R1B3_LO_MUX] & 0x07;
  const std::uint8_t sub = (regs_.xdata[R2D2_VCO] >> 3) & 0x07;
  int bandOffset = 0;
  if (lo == 1 && sub == 3) bandOffset = -3;
  if (lo == 1 && sub == 4) bandOffset = -5;
  if (lo == 1 && sub == 5) bandOffset = +1;
  if (lo == 0 && (sub == 4 || sub == 5)) bandOffset = -7;
  int rateOffset = 0;
  const std::uint8_t r186 = regs_.xdata[R186_MOD_RATE];
  if (r186 & kRateBSelect) {
    const int b = r186 >> 4;
    if (b == 0 || b == 3 || b == 5 || b == 7) rateOffset = 5;
    if (b == 2) rateOffset = 3;
  } else if (((regs_.xdata[R188_RATE_A_H] & 1) << 8 | regs_.xdata[R187_RATE_A_L]) == 400) {
    rateOffset = 3;
  }
  const long raw = std::clamp(std::lround(rssiDbm) + bandOffset - rateOffset, -128L, -1L);
  const auto reg = static_cast<std::uint8_t>(static_cast<std::int8_t>(raw));
  regs_.xdata[R1BD_RSSI_HOLD] = reg;
  fw(kPropRssiHold) = reg;
}

}  // namespace rfkit::sim
