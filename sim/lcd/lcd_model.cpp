/*
 * Models the LCD controller from pin changes. onPinChange passes only real level changes to
 * onClock and onDataLine. These check bus timing, assemble 9-clock byte slots and turn data edges
 * under a high clock into start and stop conditions. onByte walks each frame through the address,
 * the control byte, then command or data bytes. Commands are found in a table keyed by command
 * page and run through member pointers once their parameters have all arrived; display data goes
 * to RAM through a column/page window. The BusFrameSink calls feed the same onStart/onByte/onStop
 * path without edges. Every fault is counted in faults_ and logged through issues_;
 * resetController restores the registers and decoder but leaves RAM, counters and the log.
 */
#include "sim/lcd/lcd_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <numeric>

namespace rfkit::sim {

namespace {

// Command-page selectors; a command is looked up in the selected page.
constexpr std::uint8_t kPage1 = 0x30;
constexpr std::uint8_t kPage2 = 0x31;
constexpr std::uint8_t kPage3 = 0x38;
constexpr std::uint8_t kPage4 = 0x39;
// Table entries with this page match whatever command page is selected; only the page selectors
// use it.
constexpr std::uint8_t kAnyPage = 0x00;

constexpr std::uint8_t kControlCoBit = 0x80;  // one byte follows, then a new control byte
constexpr std::uint8_t kControlDcBit = 0x40;  // the byte(s) are display data / parameters
// Any of the low six bits set makes a control byte bad, so only 0x00, 0x40, 0x80 and 0xC0 pass.
constexpr std::uint8_t kControlReserved = 0x3F;

constexpr std::uint8_t kModeMono = 0x10;
constexpr std::uint8_t kModeGray4 = 0x11;
// Vop takes its low 6 bits from the first parameter and 3 more from the second, so the largest
// value is 0x3F | 7 << 6 = 511.
constexpr std::uint8_t kVopLowMask = 0x3F;
constexpr std::uint8_t kVopHighMax = 0x07;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 159 characters is cut short by vsnprintf.
std::string format(const char* fmt, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Reverses the bit order in three swaps: nibbles, then bit pairs, then single bits. For example
// 0x01 becomes 0x10, then 0x40, then 0x80.
std::uint8_t reverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Indices into kBusTiming.
enum Rule : std::size_t {
  kHigh,
  kLow,
  kPeriod,
  kSetup,
  kHold,
  kStartSetup,
  kStartHold,
  kStopSetup,
  kBusFree
};

}  // namespace

// page is the command page the code belongs to (or kAnyPage), params the number of data bytes the
// command waits for, name the text used in issues, and apply the handler that gets the command
// byte and its parameters.
struct LcdModel::CommandSpec {
  std::uint8_t page;
  std::uint8_t code;
  int params;
  const char* name;
  void (LcdModel::*apply)(std::uint8_t, std::span<const std::uint8_t>, Nanos);
};

// Scans the table in order and returns the first entry with this code in this page, or nullptr.
// The pointer is into a static table, so pending_ may keep it across bytes.
const LcdModel::CommandSpec* LcdModel::findCommand(std::uint8_t page, std::uint8_t code) {
  static constexpr CommandSpec kCommands[] = {
      {kAnyPage, kPage1, 0, "command page 1", &LcdModel::selectPage},
      {kAnyPage, kPage2, 0, "command page 2", &LcdModel::selectPage},
      {kAnyPage, kPage3, 0, "command page 3", &LcdModel::selectPage},
      {kAnyPage, kPage4, 0, "command page 4", &LcdModel::selectPage},
      {kPage1, 0xAE, 0, "display off", &LcdModel::setDisplay},
      {kPage1, 0xAF, 0, "display on", &LcdModel::setDisplay},
      {kPage1, 0xA6, 0, "inverse display off", &LcdModel::setInverse},
      {kPage1, 0xA7, 0, "inverse display on", &LcdModel::setInverse},
      {kPage1, 0x22, 0, "all pixels off", &LcdModel::setAllPixels},
      {kPage1, 0x23, 0, "all pixels on", &LcdModel::setAllPixels},
      {kPage1, 0x94, 0, "power save off", &LcdModel::setPowerSave},
      {kPage1, 0x95, 0, "power save on", &LcdModel::setPowerSave},
      {kPage1, 0x08, 0, "data format D7 top", &LcdModel::setDataFormat},
      {kPage1, 0x0C, 0, "data format D0 top", &LcdModel::setDataFormat},
      {kPage1, 0x15, 2, "column window", &LcdModel::setColumns},
      {kPage1, 0x75, 2, "page window", &LcdModel::setPages},
      {kPage1, 0x5C, 0, "write display data", &LcdModel::startWrite},
      {kPage1, 0xBC, 2, "scan direction", &LcdModel::setScanDirection},
      {kPage1, 0xCA, 3, "display control", &LcdModel::setDisplayControl},
      {kPage1, 0xF0, 1, "display mode", &LcdModel::setDisplayMode},
      {kPage1, 0x81, 2, "set Vop", &LcdModel::setVop},
      {kPage1, 0x20, 1, "power control", &LcdModel::setPowerControl},
      {kPage1, 0x25, 0, "no operation", &LcdModel::nop},
      {kPage2, 0xD7, 1, "auto read control", &LcdModel::setAutoRead},
      {kPage2, 0x32, 3, "analog circuit set", &LcdModel::setAnalog},
  };
  for (const auto& c : kCommands)
    if (c.code == code && (c.page == kAnyPage || c.page == page)) return &c;
  return nullptr;
}

// Returns "?" only for kCount or a value outside the enum.
const char* faultName(LcdModel::Fault f) {
  using F = LcdModel::Fault;
  switch (f) {
    case F::kPartialByte:
      return "partial byte";
    case F::kForeignAddress:
      return "foreign address";
    case F::kBadControlByte:
      return "bad control byte";
    case F::kMissingByte:
      return "missing byte";
    case F::kTrafficInReset:
      return "traffic in reset";
    case F::kUnknownCommand:
      return "unknown command";
    case F::kIncompleteCommand:
      return "incomplete command";
    case F::kStrayData:
      return "stray data";
    case F::kBadParameter:
      return "bad parameter";
    case F::kUnsupported:
      return "unsupported";
    case F::kWriteOutsideRam:
      return "write outside RAM";
    case F::kClockHighShort:
      return "clock high too short";
    case F::kClockLowShort:
      return "clock low too short";
    case F::kClockPeriodShort:
      return "clock too fast";
    case F::kDataSetupShort:
      return "data set-up too short";
    case F::kDataHoldShort:
      return "data hold too short";
    case F::kStartSetupShort:
      return "start set-up too short";
    case F::kStartHoldShort:
      return "start hold too short";
    case F::kStopSetupShort:
      return "stop set-up too short";
    case F::kBusFreeShort:
      return "bus free time too short";
    case F::kEarlyAfterSettle:
      return "traffic inside a settle wait";
    case F::kShortResetPulse:
      return "short reset pulse";
    case F::kEarlyAfterReset:
      return "early after reset";
    case F::kCount:
      break;
  }
  return "?";
}

// The RAM holds 256 x 21 bytes, all zero. Each shortest_ entry starts at kNever, so the first
// interval seen for a rule is always smaller.
LcdModel::LcdModel() : ram_(static_cast<std::size_t>(kRamColumns * kRamPages), 0) {
  shortest_.fill(kNever);
}

void LcdModel::attach(DeviceHost& host) {
  Device::attach(host);
  clock_ = host.outputLevel(kPort, kClockPin);
  data_ = host.outputLevel(kPort, kDataPin);
  controlLevel_ = host.outputLevel(kPort, kControlPin);
  // Wiring up is not a reset pulse: take the line as it stands.
  resetLevel_ = host.outputLevel(kPort, kResetPin);
  resetLowSince_ = host.now();
  checkRecovery_ = false;
  if (!resetLevel_) resetController();
}

// Frame, byte and fault counters, the issue log and the shortest-interval records survive a
// power-off.
void LcdModel::powerOff() {
  // Unpowered: RAM and registers are gone and every line reads low.
  std::fill(ram_.begin(), ram_.end(), 0);
  clock_ = data_ = controlLevel_ = false;
  resetLevel_ = false;
  checkRecovery_ = false;
  resetController();
}

void LcdModel::setBusTimingChecks(bool on) {
  // Edges passed unchecked (or never seen, in whole frames) start no interval.
  if (on && !timingChecks_) {
    clockRise_ = clockFall_ = dataChange_ = startAt_ = stopAt_ = kNever;
    holdPending_ = false;
  }
  timingChecks_ = on;
}

// Returns decoder, command interpreter and registers to their reset values: command page 1,
// display off, power save on, D0-top data format, full RAM window. RAM, counters and the
// reset-pulse bookkeeping are left alone.
void LcdModel::resetController() {
  clockRise_ = clockFall_ = dataChange_ = startAt_ = stopAt_ = kNever;
  holdPending_ = false;
  settleFrom_ = kNever;
  bus_ = Bus::kIdle;
  bits_ = 0;
  pending_ = nullptr;
  paramCount_ = 0;
  writing_ = false;
  commandPage_ = kPage1;
  displayOn_ = false;
  powerSave_ = true;
  inverse_ = false;
  allPixelsOn_ = false;
  lsbOnTop_ = true;
  colFirst_ = 0;
  colLast_ = kRamColumns - 1;
  pageFirst_ = 0;
  pageLast_ = kRamPages - 1;
  col_ = page_ = 0;
  scan_ = {};
  displayControl_ = {};
  displayMode_ = kModeMono;
  vop_ = 0;
  vopSet_ = false;
  powerControl_ = 0;
  autoRead_ = 0;
  analog_ = {};
}

// Only the control pin is stored without a level comparison, since nothing decodes it.
void LcdModel::onPinChange(Port port, int pin, bool level, Nanos t) {
  if (port != kPort) return;
  switch (pin) {
    case kClockPin:
      if (level != clock_) onClock(level, t);
      return;
    case kDataPin:
      if (level != data_) onDataLine(level, t);
      return;
    case kResetPin:
      if (level != resetLevel_) onReset(level, t);
      return;
    case kControlPin:
      controlLevel_ = level;
      return;
    default:
      return;
  }
}

// Reached from checkRule only when a rule's count first reaches 1. It goes through noteIssue, not
// fault, because checkRule has already counted the breach.
void LcdModel::firstBreach(std::size_t r, Nanos d, Nanos t) {
  // A driver that breaks a rule breaks it on every bit: each is counted,
  // only the first of each rule is described, so they cannot crowd out other issues.
  const BusRule& rule = kBusTiming[r];
  noteIssue(rule.fault, t,
            format("%s (%s) %llu ns, at least %llu ns", rule.what, rule.symbol,
                   static_cast<unsigned long long>(d), static_cast<unsigned long long>(rule.min)));
}

void LcdModel::onClock(bool level, Nanos t) {
  clock_ = level;
  // A controller in reset does not listen; its timing starts over after it.
  if (timingChecks_ && resetLevel_) {
    if (level) {
      checkRule(kLow, clockFall_, t);
      checkRule(kPeriod, clockRise_, t);
      // Set-up counts from a data change inside this low phase.
      if (dataChange_ != kNever && clockFall_ != kNever && dataChange_ >= clockFall_)
        checkRule(kSetup, dataChange_, t);
      clockRise_ = t;
    } else {
      checkRule(kHigh, clockRise_, t);
      if (holdPending_) {
        holdPending_ = false;
        checkRule(kStartHold, startAt_, t);
      }
      clockFall_ = t;
    }
  }
  // Falling edges and an idle bus shift nothing. An ignored frame still counts its slots, so its
  // bytes reach onByte and are tallied there.
  if (!level || bus_ == Bus::kIdle) return;
  // Rising edge: 8 data bits, most significant first, then the acknowledge clock.
  if (++bits_ <= 8) {
    shift_ = static_cast<std::uint8_t>(shift_ << 1 | (data_ ? 1 : 0));
  } else {
    bits_ = 0;
    onByte(shift_, t);
  }
}

void LcdModel::onDataLine(bool level, Nanos t) {
  data_ = level;
  if (timingChecks_ && resetLevel_) {
    // A data change while the clock is low measures hold from the last clock fall. While the clock
    // is high, the change is a stop if the line rises or a start if it falls.
    if (!clock_) checkRule(kHold, clockFall_, t);
    dataChange_ = t;
  }
  if (!clock_) return;
  if (level)
    onStop(t);
  else
    onStart(t);
}

// Only the first traffic after power control or display on is measured. Clearing settleFrom_ makes
// it one check per wait.
void LcdModel::checkSettle(Nanos t) {
  if (settleFrom_ == kNever) return;
  const Nanos d = t - settleFrom_;
  settleFrom_ = kNever;
  if (d < shortestSettle_) shortestSettle_ = d;
  if (d < kPowerSettle)
    fault(
        Fault::kEarlyAfterSettle, t,
        format("traffic %llu ns after power control or display on, at least %llu ns",
               static_cast<unsigned long long>(d), static_cast<unsigned long long>(kPowerSettle)));
}

void LcdModel::onReset(bool level, Nanos t) {
  resetLevel_ = level;
  // A falling reset edge resets the controller at once. A rising edge measures the pulse and arms
  // the recovery check for the next start.
  if (!level) {
    resetLowSince_ = t;
    checkRecovery_ = false;
    resetController();
    return;
  }
  if (t - resetLowSince_ < shortestResetPulse_) shortestResetPulse_ = t - resetLowSince_;
  if (t - resetLowSince_ < kMinResetPulse)
    fault(Fault::kShortResetPulse, t,
          format("reset held low %llu ns", static_cast<unsigned long long>(t - resetLowSince_)));
  resetReleasedAt_ = t;
  checkRecovery_ = true;
}

void LcdModel::onStart(Nanos t) {
  if (keepFrames_) kept_.push_back({t, kNever, {}});
  if (timingChecks_ && resetLevel_) {
    checkRule(kStartSetup, clockRise_, t);
    // Bus free time applies only when the bus was idle, not to a repeated start.
    if (bus_ == Bus::kIdle) checkRule(kBusFree, stopAt_, t);
    startAt_ = t;
    holdPending_ = true;
  }
  // The clock rise that precedes a start or stop at a byte boundary is not a bit.
  if (bus_ == Bus::kFrame) {
    // After an acknowledge bits_ is 0, and the single rise that lifts the clock before a start
    // leaves it at 1. Two or more means the start cut into a byte. Likewise, a start right after a
    // single-byte control byte leaves that byte missing.
    if (bits_ >= 2)
      fault(Fault::kPartialByte, t, format("repeated start after %d clocks of a byte", bits_));
    else if (expect_ == Expect::kOneByte)
      fault(Fault::kMissingByte, t, "repeated start right after a control byte");
  }
  // A repeated start closes the open segment as a frame, as a stop would.
  if (bus_ != Bus::kIdle) ++frames_;
  if (bus_ == Bus::kIdle) frameFrom_ = t;  // a repeated start keeps the frame open
  bits_ = 0;
  shift_ = 0;
  expect_ = Expect::kAddress;
  // The frame stays open but is ignored until the next start; its stop still counts it.
  if (!resetLevel_) {
    fault(Fault::kTrafficInReset, t, "start condition while reset is low");
    bus_ = Bus::kIgnore;
    return;
  }
  checkSettle(t);
  // The recovery check runs once, at the first start after reset is released.
  if (checkRecovery_) {
    checkRecovery_ = false;
    if (t - resetReleasedAt_ < shortestRecovery_) shortestRecovery_ = t - resetReleasedAt_;
    if (t - resetReleasedAt_ < kResetRecovery)
      fault(Fault::kEarlyAfterReset, t,
            format("first frame %llu ns after reset",
                   static_cast<unsigned long long>(t - resetReleasedAt_)));
  }
  bus_ = Bus::kFrame;
}

void LcdModel::onStop(Nanos t) {
  if (timingChecks_ && resetLevel_) {
    // stopAt_ opens the bus-free interval that the next start from idle checks.
    checkRule(kStopSetup, clockRise_, t);
    stopAt_ = t;
  }
  if (bus_ == Bus::kIdle) return;  // bus going idle, nothing to close
  if (bus_ == Bus::kFrame) {
    if (bits_ >= 2)
      fault(Fault::kPartialByte, t, format("stop after %d clocks of a byte", bits_));
    else if (expect_ == Expect::kOneByte)
      fault(Fault::kMissingByte, t, "stop right after a control byte");
  }
  ++frames_;
  lastFrame_ = t;
  // frameFrom_ is set only at a start from idle, so bus time covers repeated starts as one span.
  busTime_ += t - frameFrom_;
  if (keepFrames_ && !kept_.empty()) kept_.back().stop = t;
  bits_ = 0;
  bus_ = Bus::kIdle;
}

// Bytes of ignored frames still count and are still kept, address first.
void LcdModel::onByte(std::uint8_t b, Nanos t) {
  ++busBytes_;
  if (keepFrames_ && !kept_.empty()) kept_.back().bytes.push_back(b);
  if (bus_ != Bus::kFrame) return;
  switch (expect_) {
    case Expect::kAddress:
      // Anything but exactly 0x78, including the read address 0x79, makes the rest of the frame
      // ignored.
      if (b != kBusAddress) {
        fault(Fault::kForeignAddress, t, format("address byte 0x%02X", b));
        bus_ = Bus::kIgnore;
        return;
      }
      expect_ = Expect::kControl;
      return;
    case Expect::kControl:
      if (b & kControlReserved) {
        fault(Fault::kBadControlByte, t, format("control byte 0x%02X", b));
        bus_ = Bus::kIgnore;
        return;
      }
      dataMode_ = (b & kControlDcBit) != 0;
      // With CO set, one byte follows and then a new control byte. Without it, every remaining
      // byte in the frame has this D/C.
      expect_ = (b & kControlCoBit) ? Expect::kOneByte : Expect::kStream;
      return;
    case Expect::kOneByte:
      expect_ = Expect::kControl;
      [[fallthrough]];
    case Expect::kStream:
      if (dataMode_)
        onData(b, t);
      else
        onCommand(b, t);
      return;
  }
}

// Every command byte, known or not, ends a RAM write and abandons any command still waiting for
// parameters.
void LcdModel::onCommand(std::uint8_t b, Nanos t) {
  ++commands_;
  checkSettle(t);
  writing_ = false;
  if (pending_) {
    fault(Fault::kIncompleteCommand, t,
          format("%s got %d of %d parameters before command 0x%02X", pending_->name, paramCount_,
                 pending_->params, b));
    pending_ = nullptr;
  }
  const CommandSpec* c = findCommand(commandPage_, b);
  if (!c) {
    fault(Fault::kUnknownCommand, t,
          format("command 0x%02X in command page 0x%02X", b, commandPage_));
    return;
  }
  // Commands without parameters run at once; the rest wait in pending_ for data bytes.
  if (c->params == 0) {
    (this->*c->apply)(b, {}, t);
    return;
  }
  pending_ = c;
  paramCount_ = 0;
}

// After write display data, every data byte goes to RAM until the next command byte, so parameters
// are collected only outside a write. params_ has 4 slots, and the table asks for at most 3.
void LcdModel::onData(std::uint8_t b, Nanos t) {
  ++dataBytes_;
  checkSettle(t);
  if (writing_) {
    writeRam(b, t);
    return;
  }
  if (!pending_) {
    fault(Fault::kStrayData, t, format("data byte 0x%02X with no command expecting it", b));
    return;
  }
  params_[static_cast<std::size_t>(paramCount_++)] = b;
  if (paramCount_ == pending_->params) {
    const CommandSpec* c = pending_;
    // pending_ is cleared before the handler runs.
    pending_ = nullptr;
    (this->*c->apply)(c->code, std::span(params_.data(), static_cast<std::size_t>(c->params)), t);
  }
}

void LcdModel::writeRam(std::uint8_t b, Nanos t) {
  // In the D0-top format, which is the reset default, each byte is stored bit-reversed.
  if (lsbOnTop_) b = reverseBits(b);
  // Only the page is checked. Column parameters are bytes, and the wrap below keeps col_ at most
  // 255, so it stays inside 256 columns. A write beyond page 20 is faulted but still advances the
  // address.
  if (page_ < kRamPages)
    ram_[static_cast<std::size_t>(page_ * kRamColumns + col_)] = b;
  else
    fault(Fault::kWriteOutsideRam, t, format("display data at column %d, page %d", col_, page_));
  // Along the page to the window's last column, then the next page; the
  // window wraps back to its first page.
  if (++col_ > colLast_) {
    col_ = colFirst_;
    if (++page_ > pageLast_) page_ = pageFirst_;
  }
}

void LcdModel::selectPage(std::uint8_t code, std::span<const std::uint8_t>, Nanos) {
  // The selector byte itself becomes the command page that findCommand filters on.
  commandPage_ = code;
}
void LcdModel::setDisplay(std::uint8_t code, std::span<const std::uint8_t>, Nanos t) {
  displayOn_ = code == 0xAF;
  // Turning the display on starts the settle wait, checked at the next start, command or data
  // byte.
  if (displayOn_) settleFrom_ = t;
}
void LcdModel::setInverse(std::uint8_t code, std::span<const std::uint8_t>, Nanos) {
  inverse_ = code == 0xA7;
}
void LcdModel::setAllPixels(std::uint8_t code, std::span<const std::uint8_t>, Nanos) {
  allPixelsOn_ = code == 0x23;
}
void LcdModel::setPowerSave(std::uint8_t code, std::span<const std::uint8_t>, Nanos) {
  powerSave_ = code == 0x95;
}
void LcdModel::setDataFormat(std::uint8_t code, std::span<const std::uint8_t>, Nanos) {
  lsbOnTop_ = code == 0x0C;
}

void LcdModel::setColumns(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  // A reversed window is faulted but still applied.
  if (p[0] > p[1]) fault(Fault::kBadParameter, t, format("column window %u..%u", p[0], p[1]));
  colFirst_ = p[0];
  colLast_ = p[1];
  // A new column window moves the write column to its start; the page is left where it was.
  col_ = colFirst_;
}

void LcdModel::setPages(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  // A window reaching past page 20 is only a fault once data is written there.
  if (p[0] > p[1]) fault(Fault::kBadParameter, t, format("page window %u..%u", p[0], p[1]));
  pageFirst_ = p[0];
  pageLast_ = p[1];
  page_ = pageFirst_;
}

void LcdModel::startWrite(std::uint8_t, std::span<const std::uint8_t>, Nanos) {
  writing_ = true;
}

void LcdModel::setScanDirection(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  scan_ = {p[0], p[1]};
  // The setting is stored even when it is faulted.
  if (p[0] != 0)
    fault(Fault::kUnsupported, t, format("scan direction 0x%02X (only 0x00 is shown)", p[0]));
}

void LcdModel::setDisplayControl(std::uint8_t, std::span<const std::uint8_t> p, Nanos) {
  displayControl_ = {p[0], p[1], p[2]};
}

void LcdModel::setDisplayMode(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  if (p[0] == kModeGray4)
    fault(Fault::kUnsupported, t, "4-level gray mode (only mono is shown)");
  else if (p[0] != kModeMono)
    fault(Fault::kBadParameter, t, format("display mode 0x%02X", p[0]));
  // The mode is stored even when faulted.
  displayMode_ = p[0];
}

void LcdModel::setVop(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  // Out-of-range bytes leave Vop and vopSet_ unchanged, so the panel stays unpowered if no valid
  // Vop has come.
  if (p[0] > kVopLowMask || p[1] > kVopHighMax) {
    fault(Fault::kBadParameter, t, format("Vop bytes 0x%02X 0x%02X", p[0], p[1]));
    return;
  }
  // Example: 0x20 and 0x01 give 0x20 | 0x40 = 96.
  vop_ = p[0] | p[1] << 6;
  vopSet_ = true;
}

void LcdModel::setPowerControl(std::uint8_t, std::span<const std::uint8_t> p, Nanos t) {
  powerControl_ = p[0];
  // Every power control command restarts the settle wait, whatever bits it sets.
  settleFrom_ = t;
}
void LcdModel::setAutoRead(std::uint8_t, std::span<const std::uint8_t> p, Nanos) {
  autoRead_ = p[0];
}
void LcdModel::setAnalog(std::uint8_t, std::span<const std::uint8_t> p, Nanos) {
  analog_ = {p[0], p[1], p[2]};
}
void LcdModel::nop(std::uint8_t, std::span<const std::uint8_t>, Nanos) {}

// Counts the fault, then logs it. Bus timing breaches skip this, because checkRule counts them
// itself.
void LcdModel::fault(Fault f, Nanos t, std::string what) {
  ++faults_[static_cast<std::size_t>(f)];
  noteIssue(f, t, what);
}

void LcdModel::noteIssue(Fault f, Nanos t, const std::string& what) {
  issues_.add(t, "lcd", std::string(faultName(f)) + ": " + what, faultName(f));
  // An entry is appended only when add grew the record list, which keeps issueFaults_
  // index-aligned with issues().
  if (issueFaults_.size() < issues_.records().size()) issueFaults_.push_back(f);
}

// All fault counts except the bus timing range; wait faults stay in.
std::uint64_t LcdModel::errors() const {
  return std::accumulate(faults_.begin(), faults_.end(), std::uint64_t{0}) - busTimingBreaches();
}

// The range from kFirstWaitFault to the end: short reset pulse, early after reset and early after
// settle.
std::uint64_t LcdModel::timingWarnings() const {
  return std::accumulate(faults_.begin() + static_cast<std::ptrdiff_t>(kFirstWaitFault),
                         faults_.end(), std::uint64_t{0});
}

std::uint64_t LcdModel::busTimingBreaches() const {
  return std::accumulate(faults_.begin() + static_cast<std::ptrdiff_t>(kFirstTimingFault),
                         faults_.begin() + static_cast<std::ptrdiff_t>(kFirstWaitFault),
                         std::uint64_t{0});
}

std::string LcdModel::issueLog() const {
  std::string out;
  for (const auto& i : issues_.records())
    out += format("%12llu ns  ", static_cast<unsigned long long>(i.t)) + i.what + "\n";
  return out;
}

// Coordinates outside the 256 x 21 RAM read 0.
std::uint8_t LcdModel::ram(int column, int page) const {
  if (column < 0 || column >= kRamColumns || page < 0 || page >= kRamPages) return 0;
  return ram_[static_cast<std::size_t>(page * kRamColumns + column)];
}

// Screen page p shows RAM page p + 8, unaffected by display state.
Screen LcdModel::visibleRam() const {
  Screen s;
  for (int p = 0; p < Screen::kPages; ++p)
    for (int c = 0; c < Screen::kWidth; ++c) s.setPageByte(c, p, ram(c, p + kFirstVisiblePage));
  return s;
}

Screen LcdModel::screen() const {
  Screen s;
  // Without its drive voltage the panel shows nothing, whatever the RAM holds.
  if (inReset() || !displayOn_ || powerSave_ || !panelPowered()) return s;
  for (int p = 0; p < Screen::kPages; ++p)
    for (int c = 0; c < Screen::kWidth; ++c) {
      std::uint8_t b = ram(c, p + kFirstVisiblePage);
      if (inverse_) b = static_cast<std::uint8_t>(~b);
      // Applied after inversion, so all pixels on wins over inverse display.
      if (allPixelsOn_) b = 0xFF;
      s.setPageByte(c, p, b);
    }
  return s;
}

}  // namespace rfkit::sim
