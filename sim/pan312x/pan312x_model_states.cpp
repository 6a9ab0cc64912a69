// The chip's operating states (ready, transmit, receive, sleep, carrier,
// direct receive), what the registers mean for the radio, the IRQ pin and the
// chip's own GPIO lines.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/pan312x/pan312x_model.h"
#include "sim/pan312x/pan312x_model_internal.h"

namespace rfkit::sim {

using namespace pan312x;
using namespace pan312x_model_detail;

namespace {

// The IRQ_ENABLE word names the same events as the status word, but the
// bits above 15 sit elsewhere.
std::uint32_t statusToEnableLayout(std::uint32_t s) {
  // Bits 0–7 and 11–15 keep their place; bits 8–10 are masked off by 0xF8FF. Eight upper status
  // bits are moved one by one into enable bits 16–23. For example, status bit 31 becomes enable
  // bit 16 and status bit 20 becomes enable bit 17.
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

}  // namespace

void Pan312xModel::enterReset() {
  // Any frame or carrier on the air is ended before the registers are reloaded, while state_ still
  // says what was running.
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
  // Every pending timed completion is cancelled, so nothing scheduled before the reset can fire
  // after it.
  rcDoneAt_ = tpDoneAt_ = wakeDoneAt_ = rxTimeoutAt_ = txEndAt_ = kNever;
  receptions_.clear();
  heldUntil_ = 0;
  rxChannelOverride_.reset();
  rxLength_ = 0;
  setState(State::Reset);
  // Lines are released here as well, because setState releases them only when leaving DirectRx.
  releaseLines();
  // events_ is zero at this point, so the IRQ output drops, provided the pin is driven at all.
  updateIrq();
}

void Pan312xModel::cmdStart(const std::vector<std::uint8_t>& f, bool tx) {
  if (state_ != State::Ready) {
    violation("%s in state %s", tx ? "START_TX" : "START_RX", stateName(state_));
    return;
  }
  // The frame must be six bytes, which the caller checks. Bytes 1–2 are a little-endian channel
  // and byte 3 is the condition. Bytes 4–5 give a 13-bit length: f[4]=0x40 and f[5]=0x21 give 0x40
  // | 0x01<<8 = 320.
  const auto channel = static_cast<std::uint16_t>(f[1] | f[2] << 8);
  const std::uint8_t condition = f[3];
  const auto length = static_cast<std::uint16_t>(f[4] | (f[5] & 0x1F) << 8);
  // With auto-clear set, events from earlier operations are dropped and the IRQ is recomputed
  // before the new operation starts.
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

// The method reports every problem it finds instead of stopping at the first one. A synthesizer
// range check is only meaningful once a divider is defined, so that check is skipped when the
// divider is missing.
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
  // An exact power is preferred, then the estimate, then 0 dBm. antennaLossDb is subtracted from
  // whichever is used.
  s.powerDbm = t.powerDbm.value_or(t.powerEstimateDbm.value_or(0)) - antennaLossDb(t.antenna, true);
  s.locked = t.vcoLocks;
  return s;
}

void Pan312xModel::setState(State s) {
  // Repeating the current state is a no-op, so the side effects below happen only on real changes.
  if (s == state_) return;
  if (state_ == State::DirectRx) releaseLines();
  state_ = s;
  if (s == State::DirectRx) directNextAt_ = now_;  // look for a signal now
  // A receive timeout survives only in the Rx and DutyCycle states.
  if (s != State::Rx && s != State::DutyCycle) rxTimeoutAt_ = kNever;
  noteListening();
}

// The state itself is left unchanged; each caller picks the next state afterwards.
void Pan312xModel::endActivity() {
  if (state_ == State::Tx) {
    if (txFrame_ && air_) air_->abortFrame(txFrame_->id, now_);
    txFrame_.reset();
    txEndAt_ = kNever;
  }
  if (state_ == State::Carrier) {
    if (air_) air_->endCarrier(boardId_, now_);
    // The FSM byte is written directly rather than through writeXdata, so checkCarrier is not
    // re-entered while the carrier is being torn down.
    regs_.xdata[R003_FSM_CTRL] = kFsmIdle;
  }
  rxTimeoutAt_ = kNever;
}

void Pan312xModel::checkCarrier() {
  // A carrier is wanted only while all three register conditions hold. It starts only from Ready
  // and stops only from Carrier, so other states ignore these registers.
  const bool want = regs_.xdata[R003_FSM_CTRL] == kFsmTx && (regs_.xdata[R153_IF_H] & kTxCfgMode) &&
                    (regs_.xdata[R1A4_TX_CTRL] & kTxFifoFull);
  if (want && state_ == State::Ready) {
    const RadioTerms t = terms();
    // An unusable radio is reported and the chip stays in Ready.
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
  // An unchanged signal is not re-announced to the air.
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
  // A short FIFO is reported, but the frame is still sent, padded with zeros. For example, length
  // 10 with 6 bytes queued sends those 6 bytes followed by four 0x00 bytes.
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

void Pan312xModel::finishTx() {
  txFrame_.reset();
  // The MissingTxDone fault suppresses only the TX_DONE event; the exit state still applies.
  if (!faults_[static_cast<int>(Fault::MissingTxDone)]) raise(kStTxDone);
  applyExitState(kPropExitTxOk);
}

void Pan312xModel::startRx(std::uint16_t channel, std::uint8_t condition, std::uint16_t length) {
  const auto override = condition & kStartUseChannel ? std::optional(channel) : std::nullopt;
  if (!radioUsable(computeTerms(override), "START_RX")) return;
  // The override is kept so that terms() keeps using the start channel for the whole reception.
  rxChannelOverride_ = override;
  rxLength_ = length;
  setState(regs_.xdata[R107_PREAMBLE] & kDirectRxEn ? State::DirectRx : State::Rx);
  if (condition & kStartTimeout) {
    const std::uint32_t us = fwLe(kPropRxTimeout, 4);
    // A timeout property of zero means no timeout. Otherwise the value is in microseconds,
    // converted with kMicro.
    if (us) rxTimeoutAt_ = now_ + Nanos{us} * kMicro;
  }
}

void Pan312xModel::applyExitState(std::uint16_t property) {
  // Only the low two bits of the property select the exit state.
  switch (fwAt(property) & 0x03) {
    case kExitRx:
      if (state_ != State::Rx) setState(State::Rx);
      break;
    case kExitSleep:
      // After this sleep the chip always wakes into ready.
      wakeInto_ = kExitReady;
      setState(State::Sleep);
      break;
    default:  // ready; a transmit exit state is not modelled and lands in ready
      setState(State::Ready);
      break;
  }
}

// ---- Direct receive -----------------------------------------------------------

void Pan312xModel::connectLines(PinId csn, PinId reset, PinId irq) {
  csnPin_ = csn;
  resetPin_ = reset;
  irqPin_ = irq;
  // Clearing pinDriven_ forces the next updateIrq to drive the new pin even if the level is
  // unchanged.
  pinDriven_ = false;
  updateIrq();
}

void Pan312xModel::connectGpio(int gpio, Port port, int pin) {
  // Out-of-range GPIO numbers are ignored.
  if (gpio < 0 || gpio >= static_cast<int>(gpioLines_.size())) return;
  gpioLines_[gpio] = GpioLine{true, port, pin, false, false};
}

bool Pan312xModel::directLine(int gpio) const {
  // Only GPIO 0 and GPIO 2 can carry direct-receive output. Each needs its mux nibble set to the
  // direct function and its direction bit set.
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
  // A line already driven at this level is not driven again, so the host sees only real edges.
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

// ---- Status and IRQ ---------------------------------------------------------------

std::uint32_t Pan312xModel::statusWord() const {
  // The firmware-state field always reflects the current state, whatever bits events_ holds there.
  return (events_ & ~kStFwStateMask) | (std::uint32_t{fwCode(state_)} << kStFwStateShift);
}

void Pan312xModel::raise(std::uint32_t bits) {
  events_ |= bits & ~kStFwStateMask;
  updateIrq();
}

// The IRQ is asserted only while the low three bits of R016 are zero and some pending event is
// also enabled. The enable mask is the three-byte little-endian IRQ_ENABLE property.
void Pan312xModel::updateIrq() {
  const std::uint32_t enable = fwLe(kPropIrqEnable, 3) & kIrqEnableMask;
  const bool asIrq = (regs_.xdata[R016_IOMUX] & 0x07) == 0;
  const bool level = asIrq && (statusToEnableLayout(events_) & enable) != 0;
  // Without a host or a wired pin, only the level is recorded.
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
  // The pin is driven on its first update and afterwards only when the level changes.
  if (!pinDriven_ || level != irqLevel_) host_->driveInput(irqPin_->port, irqPin_->pin, level);
  pinDriven_ = true;
  irqLevel_ = level;
}

}  // namespace rfkit::sim
