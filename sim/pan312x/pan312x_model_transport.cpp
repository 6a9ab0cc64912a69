// The chip's SPI side: reset and chip-select lines, the direct register page,
// the FIFO, the command frames with their CTS handshake, properties and
// operation registers, and the register file behind them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/pan312x/pan312x_model.h"
#include "sim/pan312x/pan312x_model_internal.h"

namespace rfkit::sim {

using namespace pan312x;
using namespace pan312x_model_detail;

namespace {

// Firmware settings that SET_PROPERTY refuses to write.
bool readOnlyFirmwareSetting(std::uint16_t a) {
  return (a >= kPropRxLenInPacket && a <= kPropRxAckByte) || a == kPropMatchedPat ||
         (a >= kPropRxNodeId && a < kPropRxHeaderCrc + 4) || a == kPropRssiHold ||
         (a >= kPropSigPwr && a < kPropNoisePwr + 2);
}

}  // namespace

// The high byte of the address is the group and the low byte the index. Groups 1–3 are firmware
// property bytes bounded by kFwGroupSize. Other groups go through kRegWindows to an xdata
// register, so 0x0205 means group 2, index 5, which is fw[1][5] when that group has more than 5
// entries.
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
  // Register-backed properties go through writeXdata so that they get the same side effects as
  // direct writes.
  if (!p.firmware) {
    writeXdata(p.index, value);
    return;
  }
  regs_.fw[p.group][p.index] = value;
  const std::uint16_t address = static_cast<std::uint16_t>(((p.group + 1) << 8) | p.index);
  // A write to any of the three IRQ_ENABLE bytes changes the IRQ output immediately.
  if (address >= kPropIrqEnable && address < kPropIrqEnable + 3) updateIrq();
  noteListening();
}

// No bounds check: the address must lie in groups 1–3.
std::uint8_t& Pan312xModel::fw(std::uint16_t address) {
  return regs_.fw[(address >> 8) - 1][address & 0xFF];
}

std::uint8_t Pan312xModel::fwAt(std::uint16_t address) const {
  return regs_.fw[(address >> 8) - 1][address & 0xFF];
}

std::uint32_t Pan312xModel::fwLe(std::uint16_t address, int bytes) const {
  std::uint32_t v = 0;
  // Bytes are little-endian and read from the highest address down. For example, 0x10 0x27 0x00
  // 0x00 upward from the address gives 0x2710.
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
  // Each byte address wraps within the 2 KiB xdata space (mask 0x7FF).
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | regs_.xdata[(reg + i) & 0x7FF];
  return v;
}

void Pan312xModel::writeXdata(std::uint16_t reg, std::uint8_t value) {
  // The value is stored before the switch, so any check below that reads the register already sees
  // the new value.
  reg &= 0x7FF;
  const std::uint8_t old = regs_.xdata[reg];
  regs_.xdata[reg] = value;
  // rose() detects a 0→1 edge, so writing a trigger bit that is already set does not trigger
  // again.
  const auto rose = [&](std::uint8_t bit) { return (value & bit) && !(old & bit); };
  switch (reg) {
    case R003_FSM_CTRL:
      // Stepping the state machine into TX with two-point calibration armed
      // runs the transmit VCO calibration.
      if (value == kFsmTx && (regs_.xdata[R1A4_TX_CTRL] & kTwoPointCalEn)) {
        // The result is 0x20 plus bits 3–5 of R2D2. For example, R2D2=0x2C gives (0x2C>>3)&7 = 5,
        // so the result is 0x25.
        regs_.xdata[R163_VCO_AUTO_TX] =
            static_cast<std::uint8_t>(0x20 | (regs_.xdata[R2D2_VCO] >> 3 & 7));
      }
      checkCarrier();
      break;
    case R007_WAKE:
      // A wake needs the Sleep state, the enable bit and a rising trigger. The wake completes
      // after wakeTime.
      if (state_ == State::Sleep && (value & kWakeEn) && rose(kWakeTrig)) {
        setState(State::Waking);
        wakeDoneAt_ = now_ + opt_.wakeTime;
      }
      break;
    case R016_IOMUX:
      updateIrq();
      break;
    case R100_SOFT_RST:
      // Pending receptions are dropped on every soft-reset edge. Ongoing activity ends only when
      // transmitting.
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
      // The auto result is cleared now and becomes valid when tpDoneAt_ passes.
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
        // Clearing the RX FIFO also zeroes its two-byte length property so that the two agree.
        setFwLe(kPropRxLenInFifo, 0, 2);
      }
      break;
    case R2D9_RCCAL_CTRL:
      if (rose(kRcCalReset) && (value & kRcCalEnable)) {
        // Only the low six bits of the configured code are loaded. The calibration completes after
        // rcCalTime.
        regs_.xdata[R2CF_RCCAL] = opt_.rcCode & 0x3F;
        rcDoneAt_ = now_ + opt_.rcCalTime;
      }
      break;
    default:
      break;
  }
  // Every xdata write can change the listening setup or the carrier's signal, so both are
  // refreshed.
  noteListening();
  refreshCarrier();
}

void Pan312xModel::pokeXdata(std::uint16_t reg, std::uint8_t value) {
  // This write skips writeXdata's per-register side effects, including the carrier refresh.
  regs_.xdata[reg & 0x7FF] = value;
  noteListening();
}

std::optional<std::uint8_t> Pan312xModel::propertyByte(std::uint16_t address) const {
  const auto p = locateProperty(address);
  if (!p) return std::nullopt;
  return readProperty(*p);
}

std::uint8_t Pan312xModel::directRegister(std::uint8_t page, std::uint8_t reg) const {
  // The status, processor-control and page-select registers read the same on every page.
  reg &= 0x7F;
  switch (reg) {
    case kRegStatus:
      // The configuration-loaded flag is clear in Reset and Loading. The work-mode field carries
      // fwCode(state_).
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
  // The IO page reads xdata directly. The command page reads direct_[0] and every other page reads
  // direct_[1].
  if (page == kPageIo) return regs_.xdata[reg];
  return direct_[page == kPageCommand ? 0 : 1][reg];
}

void Pan312xModel::onPinChange(Port port, int pin, bool level, Nanos t) {
  // before is the earliest event time as it stood before this pin change. If the change pulls an
  // event earlier, the host is asked to reschedule.
  const Nanos internal = nextInternalEvent();
  const Nanos before = eventTimeFrom(internal);
  sync(t, internal);
  // With NoChip, time still advances but the pins are ignored.
  if (faults_[static_cast<int>(Fault::NoChip)]) return;
  const PinId at{port, pin};
  if (at == csnPin_) {
    // Only edges count, so a repeated level on CSN or RESET has no effect.
    if (!level && !csLow_) {
      csLow_ = true;
      if (shortReset_ != 0) {
        violation("chip selected after a reset pulse of %.1f us (at least %.0f us)",
                  static_cast<double>(shortReset_) / 1e3,
                  static_cast<double>(kMinResetPulse) / 1e3);
        shortReset_ = 0;
      }
      openWindow();
    } else if (level && csLow_) {
      csLow_ = false;
      closeWindow();
    }
  } else if (at == resetPin_) {
    if (!level && resetLine_) {
      resetLine_ = false;
      resetLowAt_ = t;
      enterReset();
    } else if (level && !resetLine_) {
      resetLine_ = true;
      // A pulse shorter than kMinResetPulse is remembered, with at least 1 ns so that a
      // zero-length pulse still registers as nonzero. It is reported at the next chip select.
      shortReset_ = t - resetLowAt_ < kMinResetPulse ? std::max<Nanos>(t - resetLowAt_, 1) : 0;
      setState(State::Loading);
      loadDoneAt_ = now_ + opt_.configLoadTime;
    }
  }
  if (host_ && nextEventTime() < before) host_->rescheduleDevices();
}

void Pan312xModel::openWindow() {
  // Receptions that have ended are settled before the driver can read their results through this
  // window.
  settleEndedReceptions();
  ++stats_.windows;
  window_ = WindowKind::None;
  windowIndex_ = 0;
  windowNoted_ = false;
  windowBusy_ = false;
  mailbox_.clear();
}

void Pan312xModel::closeWindow() {
  // A command runs only when CSN rises, using the whole mailbox collected during the window.
  if (window_ == WindowKind::Command) executeCommand(mailbox_);
  window_ = WindowKind::None;
}

std::uint8_t Pan312xModel::spiExchange(std::uint8_t mosi, Nanos t) {
  const Nanos internal = nextInternalEvent();
  const Nanos before = eventTimeFrom(internal);
  sync(t, internal);
  ++stats_.spiBytes;
  if (faults_[static_cast<int>(Fault::NoChip)]) return 0x00;
  // 0xFF is the default reply byte; it is also returned with CSN high.
  std::uint8_t out = 0xFF;
  if (!csLow_) {
    violation("SPI byte 0x%02X with chip select high", mosi);
  } else if (state_ == State::Reset) {
    // Traffic during reset is reported only once per window.
    if (!windowNoted_) violation("SPI traffic while the chip is held in reset");
    windowNoted_ = true;
    out = 0x00;
  } else {
    out = windowIndex_ == 0 ? firstByte(mosi) : nextByte(mosi);
    ++windowIndex_;
  }
  // Garbage replace only the returned byte; the window has already advanced as usual.
  if (faults_[static_cast<int>(Fault::GarbageReplies)]) out = garbage();
  if (host_ && nextEventTime() < before) host_->rescheduleDevices();
  return out;
}

std::uint8_t Pan312xModel::firstByte(std::uint8_t a) {
  // The address byte is reg<<1 | write flag, so 0x83 means register 0x41 with the write flag set.
  const std::uint8_t reg = a >> 1;
  const bool write = a & 1;
  // Only mailbox writes on the command page build a command frame, and only reply reads on that
  // page open a reply window. Everything else is plain register access with auto-increment.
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
      // Overflow is reported once. windowNoted_ then makes executeCommand drop the whole frame.
      if (mailbox_.size() < kMailboxSize) {
        mailbox_.push_back(m);
      } else if (!windowNoted_) {
        violation("command frame 0x%02X longer than %zu bytes", mailbox_[0], kMailboxSize);
        windowNoted_ = true;
      }
      return 0xFF;
    case WindowKind::Reply: {
      // The byte after the address is the CTS byte. Its busy verdict holds for the rest of the
      // window.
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
      // Reply data starts at window byte 2, so the third byte clocked out is reply_[0]. Bytes past
      // the end read 0xFF.
      const std::size_t k = windowIndex_ - 2;
      return k < reply_.size() ? reply_[k] : 0xFF;
    }
    case WindowKind::DirectWrite:
      writeDirect(windowReg_, m);
      // The FIFO register does not advance, so a burst keeps hitting the FIFO. Other registers
      // wrap at 0x7F.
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
  // A waking chip answers busy; any other non-running state has no answer.
  if (!firmwareRunning()) return state_ == State::Waking ? kCtsBusy : kCtsNoAnswer;
  if (faults_[static_cast<int>(Fault::StuckBusy)] || busyPolls_ > 0) {
    // busyPolls_ counts polls down, so a command stays busy for that many CTS reads before the
    // chip answers ready.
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
      // Bytes beyond kFifoSize are dropped and reported once per window.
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
  // Writes routed through writeXdata get its side effects. The others land in the same direct_
  // bank that directRegister reads.
  if (ioPage()) {
    writeXdata(reg, value);
  } else {
    direct_[page_ == kPageCommand ? 0 : 1][reg] = value;
  }
}

void Pan312xModel::setProcCtrl(std::uint8_t value) {
  // Sleep and Waking count as running here, so stopping the processor from those states also ends
  // in Held.
  const bool wasRunning = firmwareRunning() || state_ == State::Sleep || state_ == State::Waking;
  procCtrl_ = value;
  // Release needs every kProcRunning bit set. Any other value counts as a hold.
  const bool release = (value & kProcRunning) == kProcRunning;
  // A release during Loading is reported and the state is left unchanged. procCtrl_ still keeps
  // the new value.
  if (release && state_ == State::Loading) {
    violation("processor released before the configuration load finished");
  } else if (release && state_ == State::Held) {
    setState(State::Ready);
    events_ = 0;
    reply_.clear();
    // After a release, bootBusyPolls CTS polls answer busy, and the status and reply start empty.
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
  // Checks run in this order: an over-long frame is dropped silently, then the firmware must be
  // running, then the chip must not be busy.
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
  // need(n) requires the exact frame size.
  const auto need = [&](std::size_t n) {
    if (f.size() == n) return true;
    violation("command 0x%02X with %zu bytes, expected %zu", op, f.size(), n);
    return false;
  };
  reply_.clear();
  replyFromFifo_ = false;
  // Each accepted command makes the chip busy for ctsBusyPolls CTS reads, so the driver must poll
  // before sending the next one.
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
      // The ACK is one byte taken from the TX_ACK property, sent on the channel the registers
      // select.
      transmitPayload({fwAt(kPropTxAckByte)}, computeTerms(std::nullopt));
      break;
    case kOpGoSleep:
      // The busy count is cleared before the size check, so even a rejected GO_SLEEP leaves the
      // chip not busy.
      busyPolls_ = 0;  // sent without a CTS poll: the chip is gone
      if (!need(2)) break;
      endActivity();
      // f[1] chooses the state to wake into. The deep-sleep bit also empties both FIFOs.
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
      // The next reply window then drains the RX FIFO instead of reply_.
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
        // The status word is returned as four little-endian bytes.
        reply_ = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                  static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
      }
      break;
    case kOpClearStatus:
      if (need(5)) {
        // The mask is four little-endian bytes. Firmware-state bits in it are ignored, so bytes
        // 0x01 0x00 0x00 0x00 clear only event bit 0.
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
      // The sleep-now flag clears the busy count even when the command is then rejected for the
      // wrong state.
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
  // The high nibble of f[1] holds the flags. Its low three bits and f[2] form an 11-bit address,
  // so f[1]=0x05 and f[2]=0x20 give 0x520.
  const std::uint8_t flags = f[1] & 0xF0;
  std::uint16_t addr = static_cast<std::uint16_t>((f[1] & 0x07) << 8 | f[2]);
  const bool xdata = flags & kOpFlagXdata;
  const bool inc = flags & kOpFlagIncAddr;
  if (flags & kOpFlagInfo) {
    // A wrong size is reported but still answered with info_[f[2]] as two little-endian bytes.
    if (f.size() != 3) violation("information-word frame of %zu bytes", f.size());
    const std::uint16_t w = info_[f[2]];
    reply_ = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    return;
  }
  if (flags & kOpFlagWrite) {
    if (f.size() < 4) violation("operation-register write without data");
    // Data starts at f[3]. Without the increment flag every byte goes to the same address. xdata
    // wraps at 0x7FF and data_ at 0xFF.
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
  // f[3] is the byte count, so a count of 0 gives an empty reply.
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
  // f[1..2] is the big-endian base address, and the data bytes fill consecutive indices in the
  // same group.
  const std::uint16_t base = static_cast<std::uint16_t>(f[1] << 8 | f[2]);
  for (std::size_t i = 3; i < f.size(); ++i) {
    const std::size_t index = (base & 0xFF) + (i - 3);
    const auto address = static_cast<std::uint16_t>((base & 0xFF00) | (index & 0xFF));
    // An index past 0xFF, or an address that cannot be located, stops the remaining bytes. Base
    // 0x01FE with three bytes writes two and stops at index 0x100.
    const auto p = index <= 0xFF ? locateProperty(address) : std::nullopt;
    if (!p) {
      violation("SET_PROPERTY 0x%04X+%zu outside the property groups", base, i - 3);
      return;
    }
    if (p->firmware && readOnlyFirmwareSetting(address)) {
      violation("SET_PROPERTY of read-only setting 0x%04X", address);
      // A read-only byte is skipped and reported, but the following bytes are still written.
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
  // f[1] is the count and f[2..3] the big-endian base. Missing addresses read 0xFF and are
  // reported only once.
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

std::uint8_t Pan312xModel::garbage() {
  // Three xorshift steps with shifts 13, 7 and 17. The byte returned is bits 24–31 of the new
  // state.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 7;
  rng_ ^= rng_ << 17;
  return static_cast<std::uint8_t>(rng_ >> 24);
}

}  // namespace rfkit::sim
