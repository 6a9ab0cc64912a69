// The chip model's core: construction, the register file's reset values, board
// time and the events it schedules, faults and the violation log. The bus,
// the states, the packet engine and the receiver are in pan312x_model_*.cpp.
#include "sim/pan312x/pan312x_model.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "sim/pan312x/pan312x_model_internal.h"

namespace rfkit::sim {

using namespace pan312x;
using namespace pan312x_model_detail;

namespace {

// A reading is kept this long so that a frame learnt of late can still be
// judged against what the receiver was doing at its sync time.
constexpr Nanos kHistoryKeep = 200 * kMilli;

constexpr std::uint8_t kRcResetCode = 0x20;

}  // namespace

Pan312xModel::Pan312xModel() : Pan312xModel(Options{}) {}

Pan312xModel::Pan312xModel(const Options& options)
    : opt_(options), loadDoneAt_(kNever), powerOnPending_(true), rng_(options.seed | 1) {
  loadDefaults();
  for (int i = 0; i < 256; ++i) info_[i] = static_cast<std::uint16_t>((i * 0x0101) ^ 0x5A3C);
  info_[0] = 0x3120;
  info_[1] = opt_.firmwareId;
  noteListening();
}

Pan312xModel::~Pan312xModel() {
  disconnectAir();
}

std::unique_ptr<Pan312xModel> Pan312xModel::saveCopy(FrameCopies& frames) const {
  std::unique_ptr<Pan312xModel> copy(new Pan312xModel(*this));
  copy->air_ = nullptr;  // the copy is on no air: its end leaves the channel alone
  copy->copyFrames(frames);
  return copy;
}

void Pan312xModel::restoreFrom(const Pan312xModel& saved, FrameCopies& frames) {
  AirChannel* const air = air_;
  *this = saved;
  air_ = air;
  airSeen_ = kAirUnseen;
  copyFrames(frames);
}

void Pan312xModel::copyFrames(FrameCopies& frames) {
  frames.rebind(txFrame_);
  if (lastTx_) frames.rebind(lastTx_->frame);
  for (auto& in : incoming_) frames.rebind(in.frame);
  for (auto& r : receptions_) frames.rebind(r.frame);
  frames.rebind(directSource_);
}

void Pan312xModel::connectAir(AirChannel& air, int boardId) {
  disconnectAir();
  air_ = &air;
  boardId_ = boardId;
  airSeen_ = kAirUnseen;
  air_->addRadio(boardId);
}

void Pan312xModel::disconnectAir() {
  if (!air_) return;
  endActivity();
  air_->removeRadio(boardId_);
  air_ = nullptr;
}

// ---- Register file ----------------------------------------------------------

void Pan312xModel::loadDefaults() {
  std::fill(std::begin(regs_.xdata), std::end(regs_.xdata), 0);
  std::fill(std::begin(data_), std::end(data_), 0);
  for (auto& g : regs_.fw) std::fill(std::begin(g), std::end(g), 0);
  for (auto& p : direct_) std::fill(std::begin(p), std::end(p), 0);
  auto set = [&](std::uint16_t reg, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) regs_.xdata[reg++] = b;
  };
  // 433.92 MHz, 2FSK at 10 kbit/s, about 4 kHz deviation, 0 dBm.
  set(R1B3_LO_MUX, {0x01});
  set(R2D2_VCO, {0x58});
  set(R195_BASE_FREQ, {0xA3, 0x70, 0x3D, 0x36});
  set(R186_MOD_RATE, {0x00, 0x64, 0x00});
  set(R150_CHF, {0xC0});
  set(R151_IF, {0x00, 0x40, 0x00});         // IF 500 kHz
  set(R199_RX_ADJUST, {0x00, 0x00, 0x10});  // the same offset in synthesizer units at /4
  set(R2D4_VCO_VD, {0xFD});                 // VD_SW 1
  set(R2D0_TIA_CAPTUNE, {static_cast<std::uint8_t>(kRcResetCode << 1)});
  set(R2D9_RCCAL_CTRL, {4 << kLnaCurrentShift});  // LNA biased as for the bands below 760 MHz
  for (std::size_t i = 0; i < kAgcTableSize; ++i)
    regs_.xdata[R206_AGC + i] = kAgcTables[kAgcResetTable][i];
  set(R142_FSK_DEV, {0x80});
  set(R15A_IB_SCL, {0x02, 0x00});
  set(R146_RX_DEV, {0x00, 0x02});
  set(R2B2_VDD_PA, {0x78});
  set(R14E_ADC_PA, {0x42});
  set(R2D7_PA_BIAS, {0xC0});
  set(R2C6_PA_LP, {0xA1});
  // Packet engine: 4-byte preamble, 2-byte sync 0xD391, CRC-16 parameters
  // loaded but no CRC field until the packet configuration asks for one.
  set(R10C_PREAMBLE_LEN, {0x04});
  set(R107_PREAMBLE, {0x04});
  set(R10D_SYNC, {0x02});
  set(R189_SYNC, {0x91, 0xD3, 0x00, 0x00});
  set(R116_CRC_WHITEN, {0x01});
  set(R10E_CRC_POLY, {0x05, 0x80, 0x00, 0x00});
  set(R112_CRC_SEED, {0xFF, 0xFF, 0x00, 0x00});
  set(R1A4_TX_CTRL, {0x00});
  const auto floor = static_cast<std::uint8_t>(static_cast<std::int8_t>(opt_.noiseFloorDbm));
  regs_.xdata[R1BD_RSSI_HOLD] = floor;
  regs_.xdata[R1BF_RSSI_LIVE] = floor;
  fw(kPropRssiHold) = floor;
}

// ---- Time ---------------------------------------------------------------------

Nanos Pan312xModel::nextInternalEvent() const {
  Nanos e = std::min({txEndAt_, rcDoneAt_, tpDoneAt_, wakeDoneAt_, rxTimeoutAt_, directNextAt_});
  if (state_ == State::Loading) e = std::min(e, loadDoneAt_);
  if (!incoming_.empty()) e = std::min(e, incoming_.front().frame->syncEnd);
  if (!receptions_.empty()) {
    const Nanos end = receptions_.front().frame->end;
    const Nanos delay = air_ ? air_->decisionDelay() : 0;
    e = std::min(e, end == kNever ? kNever : end + delay);
  }
  return e;
}

Nanos Pan312xModel::nextEventTime() const {
  return eventTimeFrom(nextInternalEvent());
}

Nanos Pan312xModel::eventTimeFrom(Nanos internal) const {
  Nanos e = internal;
  if (inboxMayHold()) e = std::min(e, air_->earliestPending(boardId_));
  return e == kNever ? kNever : std::max(e, now_);
}

void Pan312xModel::advanceTo(Nanos t) {
  sync(t);
}

void Pan312xModel::sync(Nanos t, Nanos internal) {
  if (powerOnPending_) {
    powerOnPending_ = false;
    loadDoneAt_ = t + opt_.configLoadTime;
    now_ = std::max(now_, t);
    updateIrq();
    internal = nextInternalEvent();
  }
  t = std::max(t, now_);
  if (inboxMayHold() && pullDeliveries()) internal = nextInternalEvent();
  for (Nanos due = internal; due <= t; due = nextInternalEvent()) runEvent(due);
  now_ = t;
  // Forget readings nobody can ask about any more.
  Nanos keepFrom = now_ > kHistoryKeep ? now_ - kHistoryKeep : 0;
  if (!receptions_.empty()) keepFrom = std::min(keepFrom, receptions_.front().syncAt);
  while (history_.size() > 1 && history_[1].from <= keepFrom) history_.erase(history_.begin());
}

void Pan312xModel::runEvent(Nanos due) {
  now_ = std::max(now_, due);
  if (state_ == State::Loading && loadDoneAt_ == due) {
    setState(State::Held);
    // Released early: the processor starts as soon as the load is done.
    if ((procCtrl_ & kProcRunning) == kProcRunning) setProcCtrl(procCtrl_);
    return;
  }
  if (txEndAt_ == due) {
    txEndAt_ = kNever;
    finishTx();
    return;
  }
  if (rcDoneAt_ == due) {
    rcDoneAt_ = kNever;
    regs_.xdata[R2CF_RCCAL] |= kRcCalDone;
    return;
  }
  if (tpDoneAt_ == due) {
    tpDoneAt_ = kNever;
    regs_.xdata[R15E_TP_AUTO] = static_cast<std::uint8_t>(0x10 | (xLe(R169_REF_DIFF, 2) & 0x0F));
    return;
  }
  if (wakeDoneAt_ == due) {
    wakeDoneAt_ = kNever;
    setState(State::Ready);
    raise(kStWakeup);
    if (wakeInto_ == kExitRx) startRx(0, 0, rxLength_);
    return;
  }
  if (rxTimeoutAt_ == due) {
    rxTimeoutAt_ = kNever;
    if (state_ == State::Rx && receptions_.empty()) {
      raise(kStRxTimeout);
      applyExitState(kPropExitRxTimeout);
    }
    return;
  }
  if (directNextAt_ == due) {
    directEvent(due);
    return;
  }
  if (!incoming_.empty() && incoming_.front().frame->syncEnd <= due) {
    const Incoming in = incoming_.front();
    incoming_.pop_front();
    onSync(in, in.frame->syncEnd);
    return;
  }
  finishReception();
}

// ---- Pins and bus ---------------------------------------------------------------

void Pan312xModel::attach(DeviceHost& host) {
  Device::attach(host);
  pinDriven_ = false;
  // Powered together with the board: the configuration load starts now.
  if (powerOnPending_) sync(host.now());
  updateIrq();
}

void Pan312xModel::powerOff() {
  endActivity();
  enterReset();
  state_ = State::Loading;
  powerOnPending_ = true;
  resetLine_ = true;
  shortReset_ = 0;
  csLow_ = false;
  pinDriven_ = false;
  irqLevel_ = false;
}

void Pan312xModel::setFault(Fault fault, bool on) {
  faults_[static_cast<int>(fault)] = on;
  if (fault == Fault::NoChip) updateIrq();
}

bool Pan312xModel::atRest() const {
  return !csLow_ && (busyPolls_ == 0 || !firmwareRunning());
}

void Pan312xModel::violation(const char* fmt, ...) {
  char text[200];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  violations_.add(now_, "radio", text);
}

std::string Pan312xModel::violationReport() const {
  std::string s;
  for (const auto& v : violations_.records()) {
    char head[40];
    std::snprintf(head, sizeof head, "[%.6f ms] ", static_cast<double>(v.t) / 1e6);
    s += head + v.what + "\n";
  }
  return s;
}

}  // namespace rfkit::sim
