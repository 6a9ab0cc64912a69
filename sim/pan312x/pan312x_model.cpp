#include "sim/pan312x/pan312x_model.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "sim/air/radio_physics.h"

namespace rfkit::sim {

using namespace pan312x;

namespace {

// A reading is kept this long so that a frame learnt of late can still be
// judged against what the receiver was doing at its sync time.
constexpr Nanos kHistoryKeep = 200 * kMilli;
constexpr double kRateTolerance = 0.01;
// Preamble the demodulator needs before the sync word (AGC, bit clock,
// preamble detection), at most what the frame has.
constexpr std::uint32_t kPreambleDetectBytes = 2;

constexpr std::uint8_t kRcResetCode = 0x20;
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

const char* stateName(Pan312xModel::State s) {
  switch (s) {
    case Pan312xModel::State::Reset:
      return "reset";
    case Pan312xModel::State::Loading:
      return "loading";
    case Pan312xModel::State::Held:
      return "held";
    case Pan312xModel::State::Ready:
      return "ready";
    case Pan312xModel::State::Tx:
      return "tx";
    case Pan312xModel::State::Rx:
      return "rx";
    case Pan312xModel::State::DirectRx:
      return "direct-rx";
    case Pan312xModel::State::Carrier:
      return "carrier";
    case Pan312xModel::State::DutyCycle:
      return "duty-cycle";
    case Pan312xModel::State::Sleep:
      return "sleep";
    case Pan312xModel::State::Waking:
      return "waking";
  }
  return "?";
}

std::uint8_t fwCode(Pan312xModel::State s) {
  switch (s) {
    case Pan312xModel::State::Ready:
      return kFwReady;
    case Pan312xModel::State::Tx:
      return kFwTx;
    case Pan312xModel::State::Rx:
      return kFwRx;
    case Pan312xModel::State::Carrier:
      return kFwCarrier;
    case Pan312xModel::State::DirectRx:
      return kFwDirectRx;
    case Pan312xModel::State::DutyCycle:
      return kFwDutyCycle;
    case Pan312xModel::State::Sleep:
      return kFwSleep;
    default:
      return kFwStarting;
  }
}

// The IRQ_ENABLE word names the same events as the status word, but the
// bits above 15 sit elsewhere.
std::uint32_t statusToEnableLayout(std::uint32_t s) {
  std::uint32_t m = s & 0xF8FF;
  if (s & 0x80000000u) m |= 0x010000;
  if (s & 0x00100000u) m |= 0x020000;
  if (s & 0x00200000u) m |= 0x040000;
  if (s & 0x00010000u) m |= 0x080000;
  if (s & 0x10000000u) m |= 0x100000;
  if (s & 0x20000000u) m |= 0x200000;
  if (s & 0x40000000u) m |= 0x400000;
  if (s & 0x00800000u) m |= 0x800000;
  return m;
}

bool readOnlyFirmwareSetting(std::uint16_t a) {
  return (a >= kPropRxLenInPacket && a <= kPropRxAckByte) || a == kPropMatchedPat ||
         (a >= kPropRxNodeId && a < kPropRxHeaderCrc + 4) || a == kPropRssiHold ||
         (a >= kPropSigPwr && a < kPropNoisePwr + 2);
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

void Pan312xModel::connectAir(AirChannel& air, int boardId) {
  disconnectAir();
  air_ = &air;
  boardId_ = boardId;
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

std::optional<Pan312xModel::PropRef> Pan312xModel::locateProperty(std::uint16_t address) const {
  const int group = address >> 8;
  const std::uint16_t index = address & 0xFF;
  if (group >= 1 && group <= 3) {
    if (index >= kFwGroupSize[group - 1]) return std::nullopt;
    return PropRef{true, group - 1, index};
  }
  for (const auto& w : kRegWindows) {
    if (w.group == group && w.first + index <= w.last) {
      return PropRef{false, 0, static_cast<std::uint16_t>(w.first + index)};
    }
  }
  return std::nullopt;
}

std::uint8_t Pan312xModel::readProperty(const PropRef& p) const {
  return p.firmware ? regs_.fw[p.group][p.index] : regs_.xdata[p.index];
}

void Pan312xModel::writeProperty(const PropRef& p, std::uint8_t value) {
  if (!p.firmware) {
    writeXdata(p.index, value);
    return;
  }
  regs_.fw[p.group][p.index] = value;
  const std::uint16_t address = static_cast<std::uint16_t>(((p.group + 1) << 8) | p.index);
  if (address >= kPropIrqEnable && address < kPropIrqEnable + 3) updateIrq();
  noteListening();
}

std::uint8_t& Pan312xModel::fw(std::uint16_t address) {
  return regs_.fw[(address >> 8) - 1][address & 0xFF];
}

std::uint8_t Pan312xModel::fwAt(std::uint16_t address) const {
  return regs_.fw[(address >> 8) - 1][address & 0xFF];
}

std::uint32_t Pan312xModel::fwLe(std::uint16_t address, int bytes) const {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | fwAt(static_cast<std::uint16_t>(address + i));
  return v;
}

void Pan312xModel::setFwLe(std::uint16_t address, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    fw(static_cast<std::uint16_t>(address + i)) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t Pan312xModel::xLe(std::uint16_t reg, int bytes) const {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | regs_.xdata[(reg + i) & 0x7FF];
  return v;
}

void Pan312xModel::writeXdata(std::uint16_t reg, std::uint8_t value) {
  reg &= 0x7FF;
  const std::uint8_t old = regs_.xdata[reg];
  regs_.xdata[reg] = value;
  const auto rose = [&](std::uint8_t bit) { return (value & bit) && !(old & bit); };
  switch (reg) {
    case R003_FSM_CTRL:
      // Stepping the state machine into TX with two-point calibration armed
      // runs the transmit VCO calibration.
      if (value == kFsmTx && (regs_.xdata[R1A4_TX_CTRL] & kTwoPointCalEn)) {
        regs_.xdata[R163_VCO_AUTO_TX] =
            static_cast<std::uint8_t>(0x20 | (regs_.xdata[R2D2_VCO] >> 3 & 7));
      }
      checkCarrier();
      break;
    case R007_WAKE:
      if (state_ == State::Sleep && (value & kWakeEn) && rose(kWakeTrig)) {
        setState(State::Waking);
        wakeDoneAt_ = now_ + opt_.wakeTime;
      }
      break;
    case R016_IOMUX:
      updateIrq();
      break;
    case R100_SOFT_RST:
      if (rose(kSoftReset)) {
        receptions_.clear();
        if (state_ == State::Tx) {
          endActivity();
          setState(State::Ready);
        }
      }
      break;
    case R153_IF_H:
    case R1A4_TX_CTRL:
      checkCarrier();
      break;
    case R164_TP_CTRL:
      if (rose(kTpSpiTrig) && (value & kTpEnable) && (value & kTpClkEn)) {
        regs_.xdata[R15E_TP_AUTO] = 0;
        tpDoneAt_ = now_ + opt_.twoPointCalTime;
      }
      break;
    case R1C0_FIFO0_CTRL:
      if (value & kFifoClearBits) txFifo_.clear();
      break;
    case R1C1_FIFO1_CTRL:
      if (value & kFifoClearBits) {
        rxFifo_.clear();
        setFwLe(kPropRxLenInFifo, 0, 2);
      }
      break;
    case R2D9_RCCAL_CTRL:
      if (rose(kRcCalReset) && (value & kRcCalEnable)) {
        regs_.xdata[R2CF_RCCAL] = opt_.rcCode & 0x3F;
        rcDoneAt_ = now_ + opt_.rcCalTime;
      }
      break;
    default:
      break;
  }
  noteListening();
  refreshCarrier();
}

void Pan312xModel::pokeXdata(std::uint16_t reg, std::uint8_t value) {
  regs_.xdata[reg & 0x7FF] = value;
  noteListening();
}

std::optional<std::uint8_t> Pan312xModel::propertyByte(std::uint16_t address) const {
  const auto p = locateProperty(address);
  if (!p) return std::nullopt;
  return readProperty(*p);
}

std::uint8_t Pan312xModel::directRegister(std::uint8_t page, std::uint8_t reg) const {
  reg &= 0x7F;
  switch (reg) {
    case kRegStatus:
      return static_cast<std::uint8_t>(
          (state_ == State::Reset || state_ == State::Loading ? 0 : kStatusConfigLoaded) |
          (fwCode(state_) & kStatusWorkModeMask));
    case kRegProcCtrl:
      return procCtrl_;
    case kRegPageSel:
      return page_;
    default:
      break;
  }
  if (page == kPageIo) return regs_.xdata[reg];
  return direct_[page == kPageCommand ? 0 : 1][reg];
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
  Nanos e = nextInternalEvent();
  if (air_) e = std::min(e, air_->earliestPending(boardId_));
  return e == kNever ? kNever : std::max(e, now_);
}

void Pan312xModel::advanceTo(Nanos t) {
  sync(t);
}

void Pan312xModel::sync(Nanos t) {
  if (powerOnPending_) {
    powerOnPending_ = false;
    loadDoneAt_ = t + opt_.configLoadTime;
    now_ = std::max(now_, t);
    updateIrq();
  }
  t = std::max(t, now_);
  pullDeliveries();
  while (nextInternalEvent() <= t) runEvent(nextInternalEvent());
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
  csLow_ = false;
  pinDriven_ = false;
  irqLevel_ = false;
}

void Pan312xModel::onPinChange(Port port, int pin, bool level, Nanos t) {
  const Nanos before = nextEventTime();
  sync(t);
  if (faults_[static_cast<int>(Fault::NoChip)]) return;
  const PinId at{port, pin};
  if (at == csnPin_) {
    if (!level && !csLow_) {
      csLow_ = true;
      openWindow();
    } else if (level && csLow_) {
      csLow_ = false;
      closeWindow();
    }
  } else if (at == resetPin_) {
    if (!level && resetLine_) {
      resetLine_ = false;
      enterReset();
    } else if (level && !resetLine_) {
      resetLine_ = true;
      setState(State::Loading);
      loadDoneAt_ = now_ + opt_.configLoadTime;
    }
  }
  if (host_ && nextEventTime() < before) host_->rescheduleDevices();
}

void Pan312xModel::enterReset() {
  endActivity();
  loadDefaults();
  txFifo_.clear();
  rxFifo_.clear();
  events_ = 0;
  busyPolls_ = 0;
  reply_.clear();
  replyFromFifo_ = false;
  page_ = 0;
  procCtrl_ = 0;
  rcDoneAt_ = tpDoneAt_ = wakeDoneAt_ = rxTimeoutAt_ = txEndAt_ = kNever;
  receptions_.clear();
  heldUntil_ = 0;
  rxChannelOverride_.reset();
  rxLength_ = 0;
  setState(State::Reset);
  releaseLines();
  updateIrq();
}

void Pan312xModel::openWindow() {
  ++stats_.windows;
  window_ = WindowKind::None;
  windowIndex_ = 0;
  windowNoted_ = false;
  windowBusy_ = false;
  mailbox_.clear();
}

void Pan312xModel::closeWindow() {
  if (window_ == WindowKind::Command) executeCommand(mailbox_);
  window_ = WindowKind::None;
}

std::uint8_t Pan312xModel::spiExchange(std::uint8_t mosi, Nanos t) {
  const Nanos before = nextEventTime();
  sync(t);
  ++stats_.spiBytes;
  if (faults_[static_cast<int>(Fault::NoChip)]) return 0x00;
  std::uint8_t out = 0xFF;
  if (!csLow_) {
    violation("SPI byte 0x%02X with chip select high", mosi);
  } else if (state_ == State::Reset) {
    if (!windowNoted_) violation("SPI traffic while the chip is held in reset");
    windowNoted_ = true;
    out = 0x00;
  } else {
    out = windowIndex_ == 0 ? firstByte(mosi) : nextByte(mosi);
    ++windowIndex_;
  }
  if (faults_[static_cast<int>(Fault::GarbageReplies)]) out = garbage();
  if (host_ && nextEventTime() < before) host_->rescheduleDevices();
  return out;
}

std::uint8_t Pan312xModel::firstByte(std::uint8_t a) {
  const std::uint8_t reg = a >> 1;
  const bool write = a & 1;
  if (page_ == kPageCommand && write && reg >= kFirstMailboxReg && reg <= kLastMailboxReg) {
    window_ = WindowKind::Command;
    mailbox_.assign(1, a);
  } else if (page_ == kPageCommand && !write && reg == kRegReply) {
    window_ = WindowKind::Reply;
  } else {
    window_ = write ? WindowKind::DirectWrite : WindowKind::DirectRead;
    windowReg_ = reg;
  }
  return 0xFF;
}

std::uint8_t Pan312xModel::nextByte(std::uint8_t m) {
  switch (window_) {
    case WindowKind::Command:
      if (mailbox_.size() < kMailboxSize) {
        mailbox_.push_back(m);
      } else if (!windowNoted_) {
        violation("command frame 0x%02X longer than %zu bytes", mailbox_[0], kMailboxSize);
        windowNoted_ = true;
      }
      return 0xFF;
    case WindowKind::Reply: {
      if (windowIndex_ == 1) {
        ++stats_.ctsPolls;
        const std::uint8_t cts = ctsByte();
        windowBusy_ = (cts & 0xC0) != kCtsReady;
        return cts;
      }
      if (windowBusy_) {
        if (!windowNoted_ && !faultyAnswers()) {
          violation("reply read while the chip has no answer ready");
        }
        windowNoted_ = true;
        return 0xFF;
      }
      if (replyFromFifo_) {
        if (rxFifo_.empty()) {
          if (!windowNoted_) violation("RX data read beyond the RX FIFO content");
          windowNoted_ = true;
          return 0x00;
        }
        const std::uint8_t v = rxFifo_.front();
        rxFifo_.pop_front();
        return v;
      }
      const std::size_t k = windowIndex_ - 2;
      return k < reply_.size() ? reply_[k] : 0xFF;
    }
    case WindowKind::DirectWrite:
      writeDirect(windowReg_, m);
      if (windowReg_ != kRegFifo) windowReg_ = (windowReg_ + 1) & 0x7F;
      return 0xFF;
    case WindowKind::DirectRead: {
      const std::uint8_t v = readDirect(windowReg_);
      if (windowReg_ != kRegFifo) windowReg_ = (windowReg_ + 1) & 0x7F;
      return v;
    }
    case WindowKind::None:
    case WindowKind::Dead:
      break;
  }
  return 0xFF;
}

std::uint8_t Pan312xModel::ctsByte() {
  if (!firmwareRunning()) return state_ == State::Waking ? kCtsBusy : kCtsNoAnswer;
  if (faults_[static_cast<int>(Fault::StuckBusy)] || busyPolls_ > 0) {
    if (busyPolls_ > 0) --busyPolls_;
    ++stats_.busyAnswers;
    return kCtsBusy;
  }
  return kCtsReady;
}

std::uint8_t Pan312xModel::readDirect(std::uint8_t reg) {
  if (reg == kRegFifo) {
    if (rxFifo_.empty()) {
      if (!windowNoted_) violation("RX FIFO read with nothing in it");
      windowNoted_ = true;
      return 0x00;
    }
    const std::uint8_t v = rxFifo_.front();
    rxFifo_.pop_front();
    return v;
  }
  return directRegister(page_, reg);
}

void Pan312xModel::writeDirect(std::uint8_t reg, std::uint8_t value) {
  switch (reg) {
    case kRegStatus:
      if (!windowNoted_) violation("write 0x%02X to the read-only status register", value);
      windowNoted_ = true;
      return;
    case kRegFifo:
      if (txFifo_.size() >= kFifoSize) {
        if (!windowNoted_) violation("TX FIFO overrun: more than %zu bytes written", kFifoSize);
        windowNoted_ = true;
        return;
      }
      txFifo_.push_back(value);
      return;
    case kRegProcCtrl:
      setProcCtrl(value);
      return;
    case kRegPageSel:
      page_ = value;
      return;
    default:
      break;
  }
  if (ioPage()) {
    writeXdata(reg, value);
  } else {
    direct_[page_ == kPageCommand ? 0 : 1][reg] = value;
  }
}

void Pan312xModel::setProcCtrl(std::uint8_t value) {
  const bool wasRunning = firmwareRunning() || state_ == State::Sleep || state_ == State::Waking;
  procCtrl_ = value;
  const bool release = (value & kProcRunning) == kProcRunning;
  if (release && state_ == State::Loading) {
    violation("processor released before the configuration load finished");
  } else if (release && state_ == State::Held) {
    setState(State::Ready);
    events_ = 0;
    reply_.clear();
    busyPolls_ = opt_.bootBusyPolls;
    updateIrq();
  } else if (!release && wasRunning) {
    endActivity();
    setState(State::Held);
  }
}

// ---- Commands -------------------------------------------------------------------

bool Pan312xModel::firmwareRunning() const {
  switch (state_) {
    case State::Ready:
    case State::Tx:
    case State::Rx:
    case State::DirectRx:
    case State::Carrier:
    case State::DutyCycle:
      return true;
    default:
      return false;
  }
}

// A driver misled by a faulty chip's answers is not at fault.
bool Pan312xModel::faultyAnswers() const {
  return faults_[static_cast<int>(Fault::StuckBusy)] ||
         faults_[static_cast<int>(Fault::GarbageReplies)];
}

void Pan312xModel::executeCommand(const std::vector<std::uint8_t>& f) {
  ++stats_.commands;
  const std::uint8_t op = f[0];
  if (windowNoted_) return;  // over-long frame, already reported
  if (!firmwareRunning()) {
    violation("command 0x%02X while the command firmware is not running (%s)", op,
              stateName(state_));
    return;
  }
  if (busyPolls_ > 0 && !faultyAnswers()) {
    violation("command 0x%02X sent while the chip is busy", op);
    return;
  }
  const auto need = [&](std::size_t n) {
    if (f.size() == n) return true;
    violation("command 0x%02X with %zu bytes, expected %zu", op, f.size(), n);
    return false;
  };
  reply_.clear();
  replyFromFifo_ = false;
  busyPolls_ = opt_.ctsBusyPolls;
  switch (op) {
    case kOpRegister:
      cmdOpRegister(f);
      break;
    case kOpStartTx:
    case kOpStartRx:
      if (need(6)) cmdStart(f, op == kOpStartTx);
      break;
    case kOpTxAck:
      if (!need(1)) break;
      if (state_ != State::Ready && state_ != State::Rx) {
        violation("TX_ACK in state %s", stateName(state_));
        break;
      }
      endActivity();
      transmitPayload({fwAt(kPropTxAckByte)}, computeTerms(std::nullopt));
      break;
    case kOpGoSleep:
      busyPolls_ = 0;  // sent without a CTS poll: the chip is gone
      if (!need(2)) break;
      endActivity();
      wakeInto_ = f[1] & kSleepWakeStateMask;
      if (f[1] & kSleepDeep) {
        txFifo_.clear();
        rxFifo_.clear();
      }
      setState(State::Sleep);
      break;
    case kOpGoReady:
      if (!need(1)) break;
      endActivity();
      setState(State::Ready);
      break;
    case kOpGetRxData:
      if (need(1)) replyFromFifo_ = true;
      break;
    case kOpSetProperty:
      cmdSetProperty(f);
      break;
    case kOpGetProperty:
      cmdGetProperty(f);
      break;
    case kOpGetStatus:
      if (need(1)) {
        const std::uint32_t w = statusWord();
        reply_ = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                  static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
      }
      break;
    case kOpClearStatus:
      if (need(5)) {
        const std::uint32_t mask = f[1] | f[2] << 8 | f[3] << 16 | std::uint32_t{f[4]} << 24;
        events_ &= ~(mask & ~kStFwStateMask);
        updateIrq();
      }
      break;
    case kOpGetFwId:
      if (need(1)) {
        reply_ = {static_cast<std::uint8_t>(opt_.firmwareId),
                  static_cast<std::uint8_t>(opt_.firmwareId >> 8),
                  static_cast<std::uint8_t>(opt_.buildWord),
                  static_cast<std::uint8_t>(opt_.buildWord >> 8)};
      }
      break;
    case kOpDutyCycle:
      if (!need(2)) break;
      if (f[1] & kDutyCycleSleepNow) busyPolls_ = 0;
      if (state_ != State::Ready) {
        violation("DUTY_CYCLE in state %s", stateName(state_));
        break;
      }
      setState(State::DutyCycle);
      events_ |= kStDutyCycle;
      break;
    default:
      violation("unknown command opcode 0x%02X", op);
      break;
  }
}

void Pan312xModel::cmdOpRegister(const std::vector<std::uint8_t>& f) {
  if (f.size() < 3) {
    violation("operation-register frame of %zu bytes", f.size());
    return;
  }
  const std::uint8_t flags = f[1] & 0xF0;
  std::uint16_t addr = static_cast<std::uint16_t>((f[1] & 0x07) << 8 | f[2]);
  const bool xdata = flags & kOpFlagXdata;
  const bool inc = flags & kOpFlagIncAddr;
  if (flags & kOpFlagInfo) {
    if (f.size() != 3) violation("information-word frame of %zu bytes", f.size());
    const std::uint16_t w = info_[f[2]];
    reply_ = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    return;
  }
  if (flags & kOpFlagWrite) {
    if (f.size() < 4) violation("operation-register write without data");
    for (std::size_t i = 3; i < f.size(); ++i) {
      if (xdata) {
        writeXdata(addr, f[i]);
      } else {
        data_[addr & 0xFF] = f[i];
      }
      if (inc) addr = static_cast<std::uint16_t>((addr + 1) & (xdata ? 0x7FF : 0xFF));
    }
    return;
  }
  if (f.size() != 4) {
    violation("operation-register read frame of %zu bytes", f.size());
    return;
  }
  for (int i = 0; i < f[3]; ++i) {
    reply_.push_back(xdata ? regs_.xdata[addr & 0x7FF] : data_[addr & 0xFF]);
    if (inc) addr = static_cast<std::uint16_t>((addr + 1) & (xdata ? 0x7FF : 0xFF));
  }
}

void Pan312xModel::cmdSetProperty(const std::vector<std::uint8_t>& f) {
  if (f.size() < 4) {
    violation("SET_PROPERTY frame of %zu bytes", f.size());
    return;
  }
  const std::uint16_t base = static_cast<std::uint16_t>(f[1] << 8 | f[2]);
  for (std::size_t i = 3; i < f.size(); ++i) {
    const std::size_t index = (base & 0xFF) + (i - 3);
    const auto address = static_cast<std::uint16_t>((base & 0xFF00) | (index & 0xFF));
    const auto p = index <= 0xFF ? locateProperty(address) : std::nullopt;
    if (!p) {
      violation("SET_PROPERTY 0x%04X+%zu outside the property groups", base, i - 3);
      return;
    }
    if (p->firmware && readOnlyFirmwareSetting(address)) {
      violation("SET_PROPERTY of read-only setting 0x%04X", address);
      continue;
    }
    ++stats_.propertyWrites;
    writeProperty(*p, f[i]);
  }
}

void Pan312xModel::cmdGetProperty(const std::vector<std::uint8_t>& f) {
  if (f.size() != 4) {
    violation("GET_PROPERTY frame of %zu bytes", f.size());
    return;
  }
  const std::uint16_t base = static_cast<std::uint16_t>(f[2] << 8 | f[3]);
  bool reported = false;
  const std::size_t count = f[1];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t index = (base & 0xFF) + i;
    const auto address = static_cast<std::uint16_t>((base & 0xFF00) | (index & 0xFF));
    const auto p = index <= 0xFF ? locateProperty(address) : std::nullopt;
    if (!p) {
      if (!reported) violation("GET_PROPERTY 0x%04X+%zu outside the property groups", base, i);
      reported = true;
      reply_.push_back(0xFF);
      continue;
    }
    ++stats_.propertyReads;
    reply_.push_back(readProperty(*p));
  }
}

void Pan312xModel::cmdStart(const std::vector<std::uint8_t>& f, bool tx) {
  if (state_ != State::Ready) {
    violation("%s in state %s", tx ? "START_TX" : "START_RX", stateName(state_));
    return;
  }
  const auto channel = static_cast<std::uint16_t>(f[1] | f[2] << 8);
  const std::uint8_t condition = f[3];
  const auto length = static_cast<std::uint16_t>(f[4] | (f[5] & 0x1F) << 8);
  if (fw(kPropSysCtrl0) & kSysCtrlAutoClear) {
    events_ = 0;
    updateIrq();
  }
  if (tx) {
    startTx(channel, condition, length);
  } else {
    startRx(channel, condition, length);
  }
}

// ---- Radio ----------------------------------------------------------------------

RadioTerms Pan312xModel::terms() const {
  return computeTerms(rxChannelOverride_);
}

bool Pan312xModel::radioUsable(const RadioTerms& t, const char* what) {
  bool ok = true;
  if (!t.divider) {
    violation("%s with undefined divider code %u", what, t.loMuxSel);
    ok = false;
  } else if (!t.synthesizerLocks) {
    violation("%s at %.0f Hz: synthesizer out of range", what, t.carrierHz);
    ok = false;
  }
  if (!t.bitRate) {
    violation("%s with undefined data rate code %u", what, t.rateCode);
    ok = false;
  }
  return ok;
}

RadioSignal Pan312xModel::signalOf(const RadioTerms& t) const {
  RadioSignal s;
  s.carrierHz = t.carrierHz;
  s.bitRate = t.bitRate;
  s.modulation = t.modulation;
  s.deviationHz = t.txDeviationHz;
  s.powerDbm = t.powerDbm.value_or(t.powerEstimateDbm.value_or(0)) - antennaLossDb(t.antenna, true);
  s.locked = t.vcoLocks;
  return s;
}

void Pan312xModel::setState(State s) {
  if (s == state_) return;
  if (state_ == State::DirectRx) releaseLines();
  state_ = s;
  if (s == State::DirectRx) directNextAt_ = now_;  // look for a signal now
  if (s != State::Rx && s != State::DutyCycle) rxTimeoutAt_ = kNever;
  noteListening();
}

void Pan312xModel::endActivity() {
  if (state_ == State::Tx) {
    if (txFrame_ && air_) air_->abortFrame(txFrame_->id, now_);
    txFrame_.reset();
    txEndAt_ = kNever;
  }
  if (state_ == State::Carrier) {
    if (air_) air_->endCarrier(boardId_, now_);
    regs_.xdata[R003_FSM_CTRL] = kFsmIdle;
  }
  rxTimeoutAt_ = kNever;
}

void Pan312xModel::checkCarrier() {
  const bool want = regs_.xdata[R003_FSM_CTRL] == kFsmTx && (regs_.xdata[R153_IF_H] & kTxCfgMode) &&
                    (regs_.xdata[R1A4_TX_CTRL] & kTxFifoFull);
  if (want && state_ == State::Ready) {
    const RadioTerms t = terms();
    if (!radioUsable(t, "carrier")) return;
    setState(State::Carrier);
    carrierSignal_ = signalOf(t);
    if (air_) air_->beginCarrier(boardId_, now_, carrierSignal_);
  } else if (!want && state_ == State::Carrier) {
    if (air_) air_->endCarrier(boardId_, now_);
    setState(State::Ready);
  }
}

void Pan312xModel::refreshCarrier() {
  // A carrier follows its registers: retuned, re-levelled or switched
  // antenna, it is a new signal on the air.
  if (state_ != State::Carrier || !air_) return;
  const RadioSignal s = signalOf(terms());
  if (s == carrierSignal_) return;
  carrierSignal_ = s;
  air_->changeCarrier(boardId_, now_, s);
}

void Pan312xModel::setCrystalPpm(double ppm) {
  opt_.crystalPpm = ppm;
  noteListening();
  refreshCarrier();
}

void Pan312xModel::startTx(std::uint16_t channel, std::uint8_t condition, std::uint16_t length) {
  const RadioTerms t =
      computeTerms(condition & kStartUseChannel ? std::optional(channel) : std::nullopt);
  if (!radioUsable(t, "START_TX")) return;
  if (length > txFifo_.size()) {
    violation("START_TX of %u bytes with %zu in the TX FIFO", length, txFifo_.size());
  }
  std::vector<std::uint8_t> payload(length, 0x00);
  for (std::size_t i = 0; i < length && !txFifo_.empty(); ++i) {
    payload[i] = txFifo_.front();
    txFifo_.pop_front();
  }
  transmitPayload(std::move(payload), t);
}

void Pan312xModel::transmitPayload(std::vector<std::uint8_t> payload, const RadioTerms& t) {
  if (t.txFormat.type == PacketType::Variable && t.txFormat.lengthBytes == 1 &&
      payload.size() > 0xFF) {
    violation("packet of %zu bytes does not fit a one-byte length field", payload.size());
  }
  // A setting of another band or module variant still transmits (at a
  // power nobody calibrated); one found in no table at all is garbage.
  if (!t.powerEstimateDbm) violation("transmit with a PA setting found in no power table");
  setState(State::Tx);
  Nanos end;
  if (air_) {
    txFrame_ = air_->transmit({boardId_, now_, signalOf(t), t.txFormat, payload});
    end = txFrame_->end;
  } else {
    end = now_ + airTime(t.txFormat, buildBody(t.txFormat, payload).size(), t.bitRate);
  }
  txEndAt_ = end;
  lastTx_ = TxRecord{now_, end, std::move(payload), t, txFrame_};
  ++stats_.txFrames;
}

void Pan312xModel::finishTx() {
  txFrame_.reset();
  if (!faults_[static_cast<int>(Fault::MissingTxDone)]) raise(kStTxDone);
  applyExitState(kPropExitTxOk);
}

void Pan312xModel::startRx(std::uint16_t channel, std::uint8_t condition, std::uint16_t length) {
  const auto override = condition & kStartUseChannel ? std::optional(channel) : std::nullopt;
  if (!radioUsable(computeTerms(override), "START_RX")) return;
  rxChannelOverride_ = override;
  rxLength_ = length;
  setState(regs_.xdata[R107_PREAMBLE] & kDirectRxEn ? State::DirectRx : State::Rx);
  if (condition & kStartTimeout) {
    const std::uint32_t us = fwLe(kPropRxTimeout, 4);
    if (us) rxTimeoutAt_ = now_ + Nanos{us} * kMicro;
  }
}

void Pan312xModel::applyExitState(std::uint16_t property) {
  switch (fwAt(property) & 0x03) {
    case kExitRx:
      if (state_ != State::Rx) setState(State::Rx);
      break;
    case kExitSleep:
      wakeInto_ = kExitReady;
      setState(State::Sleep);
      break;
    default:  // ready; a transmit exit state is not modelled and lands in ready
      setState(State::Ready);
      break;
  }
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

void Pan312xModel::pullDeliveries() {
  if (!air_) return;
  for (auto& d : air_->takeDeliveries(boardId_)) {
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
}

// ---- Direct receive -----------------------------------------------------------

void Pan312xModel::connectLines(PinId csn, PinId reset, PinId irq) {
  csnPin_ = csn;
  resetPin_ = reset;
  irqPin_ = irq;
  pinDriven_ = false;
  updateIrq();
}

void Pan312xModel::connectGpio(int gpio, Port port, int pin) {
  if (gpio < 0 || gpio >= static_cast<int>(gpioLines_.size())) return;
  gpioLines_[gpio] = GpioLine{true, port, pin, false, false};
}

bool Pan312xModel::directLine(int gpio) const {
  if (state_ != State::DirectRx || !gpioLines_[gpio].wired) return false;
  if (gpio == 0) {
    return (regs_.xdata[R1B2_GPIO_LO] >> 4) == kGpio0DirectRx &&
           (regs_.xdata[R1B0_GPIO_LO_DIR] & 0x10);
  }
  if (gpio == 2) {
    return (regs_.xdata[R1B1_IOMUX] >> 4) == kGpio2DirectClk &&
           (regs_.xdata[R1B0_GPIO_LO_DIR] & 0x40);
  }
  return false;
}

void Pan312xModel::setLine(int gpio, bool level, Nanos t) {
  GpioLine& l = gpioLines_[gpio];
  if (!host_ || (l.driven && l.level == level)) return;
  l.driven = true;
  l.level = level;
  host_->driveInputAt(l.port, l.pin, level, t);
}

void Pan312xModel::releaseLines() {
  directSource_.reset();
  directNextAt_ = kNever;
  for (auto& l : gpioLines_) {
    if (l.driven && host_) host_->releaseInput(l.port, l.pin);
    l.driven = false;
  }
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

void Pan312xModel::deliverPayload(std::vector<std::uint8_t> payload, std::size_t declared,
                                  double rssiDbm, bool crcOk) {
  ++stats_.rxFrames;
  const std::size_t room = kFifoSize - std::min(kFifoSize, rxFifo_.size());
  if (payload.size() > room) ++stats_.rxOverflows;
  rxFifo_.insert(rxFifo_.end(), payload.begin(),
                 payload.begin() + static_cast<std::ptrdiff_t>(std::min(room, payload.size())));
  const auto len = static_cast<std::uint32_t>(std::min<std::size_t>(declared, 0xFFFF));
  setFwLe(kPropRxLenInPacket, len, 2);
  setFwLe(kPropRxLenInFifo, len, 2);
  setRssi(rssiDbm);
  if (crcOk) {
    raise(kStRxDone);
  } else {
    ++stats_.crcErrors;
    raise(kStCrcError | (crcErrorAlsoRxDone_ ? kStRxDone : 0));
  }
  if (state_ == State::Rx || state_ == State::DutyCycle) {
    applyExitState(crcOk ? kPropExitRxValid : kPropExitRxInvalid);
  }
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

bool Pan312xModel::injectReceived(const std::vector<std::uint8_t>& payload, double rssiDbm,
                                  bool crcOk) {
  if (!listenConfig()) return false;
  deliverPayload(payload, payload.size(), rssiDbm, crcOk);
  return true;
}

// ---- Status and IRQ ---------------------------------------------------------------

std::uint32_t Pan312xModel::statusWord() const {
  return (events_ & ~kStFwStateMask) | (std::uint32_t{fwCode(state_)} << kStFwStateShift);
}

void Pan312xModel::raise(std::uint32_t bits) {
  events_ |= bits & ~kStFwStateMask;
  updateIrq();
}

void Pan312xModel::updateIrq() {
  const std::uint32_t enable = fwLe(kPropIrqEnable, 3) & kIrqEnableMask;
  const bool asIrq = (regs_.xdata[R016_IOMUX] & 0x07) == 0;
  const bool level = asIrq && (statusToEnableLayout(events_) & enable) != 0;
  if (!host_ || !irqPin_) {
    irqLevel_ = level;
    return;
  }
  if (faults_[static_cast<int>(Fault::NoChip)]) {
    // Nothing drives the line; the MCU's pull-up decides.
    if (pinDriven_) host_->releaseInput(irqPin_->port, irqPin_->pin);
    pinDriven_ = false;
    irqLevel_ = false;
    return;
  }
  if (!pinDriven_ || level != irqLevel_) host_->driveInput(irqPin_->port, irqPin_->pin, level);
  pinDriven_ = true;
  irqLevel_ = level;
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
  violations_.push_back({now_, "radio", text});
}

std::string Pan312xModel::violationReport() const {
  std::string s;
  for (const auto& v : violations_) {
    char head[40];
    std::snprintf(head, sizeof head, "[%.6f ms] ", static_cast<double>(v.t) / 1e6);
    s += head + v.what + "\n";
  }
  return s;
}

std::uint8_t Pan312xModel::garbage() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 7;
  rng_ ^= rng_ << 17;
  return static_cast<std::uint8_t>(rng_ >> 24);
}

}  // namespace rfkit::sim
