/*
 * Simulates a small microcontroller for firmware whose library calls land on the Mcu methods,
 * covering GPIO, EXTI, NVIC, three timers, two USARTs, SPI1, ADC1, flash and SysTick. Each
 * firmware call charges its cost to board time now_ and then passes through boundary(). processDue
 * brings the peripherals and attached devices up to now_, takeInterrupt enters the pending handler
 * with the highest priority, and recomputeNextDue caches the earliest future event in nextDue_.
 * Status reads repeated under the same poll key, and masked passes with identical signatures, let
 * board time jump to that event instead of spinning. The outside world drives pins, serial bytes
 * and analog volts through this class. advanceTo and service move time from outside, and service
 * parks on a RunGate at the run limit.
 */
#include "sim/mcu/mcu.h"

#include <mcu.h>  // the contract constants (platform/include), not this directory

#include <algorithm>
#include <cmath>
#include <optional>

#include "sim/mcu/costs.h"

namespace rfkit::sim {

namespace {

// Poll keys: which status read a firmware loop is spinning on.
enum PollKey : int {
  // Keys are only compared for equality in notePollMiss, so the ranges must not overlap. For
  // example, timer keys span 100 to 100 + 2 * 32 + 31 = 195, which stays below kPollExti.
  kPollUsartSr = 0,   // + usart
  kPollUsartIt = 4,   // + usart * 16 + it bit
  kPollSpiFlag = 64,  // + flag
  kPollAdcFlag = 80,  // + flag
  kPollAdcResetCal = 96,
  kPollAdcCal = 97,
  kPollTimIt = 100,  // + tim * 32 + it
  kPollExti = 200,   // + line index
};

// Trace ops mixed into the idle-pass signature.
enum TraceOp : std::uint64_t {
  // Each op sits in the top byte of the value mixed into the signature, so reads of different
  // kinds with equal operands still hash apart.
  kOpGpioRead = 1,
  kOpGpioOut,
  kOpPrimask,
  kOpFlag,
  kOpReg,
  kOpFlash,
};

int lineIndex(std::uint32_t line) {
  for (int i = 0; i < 20; ++i) {
    if (line & (1u << i)) return i;
  }
  return 0;
}

// Port and pin number of one physical pin.
struct PinRef {
  Port port;
  int pin;
};

// The input pin of a timer channel (1..4) under the AFIO remaps; none for
// a reserved remap code.
std::optional<PinRef> timerPin(int tim, int channel, std::uint32_t mapr) {
  // channel must be 1..4, since i indexes the tables directly. tim 0 ignores the remap bits.
  const int i = channel - 1;
  switch (tim) {
    case 0:
      return PinRef{PA, 8 + i};
    case 1: {
      // Bit 0 of the field moves CH1/CH2 and bit 1 moves CH3/CH4. For r = 2, CH1 stays on PA0 and
      // CH3 moves to PB10.
      const std::uint32_t r = (mapr >> 8) & 3u;  // TIM2_REMAP
      static constexpr PinRef kLow[2][2] = {{{PA, 0}, {PA, 1}}, {{PA, 15}, {PB, 3}}};
      static constexpr PinRef kHigh[2][2] = {{{PA, 2}, {PA, 3}}, {{PB, 10}, {PB, 11}}};
      return i < 2 ? kLow[r & 1u][i] : kHigh[(r >> 1) & 1u][i - 2];
    }
    case 2: {
      // r = 3 puts CH1..CH4 on PC6..PC9. r = 2 moves only CH1/CH2 to PB4/PB5, and r = 0 uses the
      // low-pin defaults.
      const std::uint32_t r = (mapr >> 10) & 3u;  // TIM3_REMAP
      if (r == 1) return std::nullopt;
      if (r == 3) return PinRef{PC, 6 + i};
      static constexpr PinRef kPins[2][4] = {{{PA, 6}, {PA, 7}, {PB, 0}, {PB, 1}},
                                             {{PB, 4}, {PB, 5}, {PB, 0}, {PB, 1}}};
      return kPins[r == 2 ? 1 : 0][i];
    }
    default:
      return std::nullopt;
  }
}

Nanos adcSampleCycles2(std::uint8_t code) {
  // Sample time in half ADC cycles, plus 12.5 cycles of conversion.
  static constexpr Nanos kHalfCycles[8] = {3, 15, 27, 57, 83, 111, 143, 479};
  // Code 0 gives 3 + 25 = 28 half cycles, which is 14 ADC cycles.
  return kHalfCycles[code & 7] + 25;
}

}  // namespace

// A null flash gets a fresh FlashMemory of its own. Every USART starts at ten bit times per
// character at 115200 baud until usartInit sets another rate.
Mcu::Mcu(std::shared_ptr<FlashMemory> flash)
    : flash_(flash ? std::move(flash) : std::make_shared<FlashMemory>()) {
  analog_.fill(0.0);
  for (auto& u : usart_) u.charTime = 10 * kSecond / 115200;
}

Mcu::~Mcu() {
  if (uninstall_) uninstall_();
}

// ---- wiring -------------------------------------------------------------------

void Mcu::attachDevice(Device* device) {
  // A device already in the list is neither added nor attached a second time. It is still marked
  // dirty so that its next event time is read again.
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
    devices_.push_back(device);
    device->attach(*this);
  }
  devicesDirty_ = true;
  // 0 lies below any current time, the same kind of value recomputeNextDue stores when work is
  // already due.
  nextDue_ = 0;
}

void Mcu::attachSpi(Device* device) {
  attachDevice(device);
  // Only one device answers spiExchange. A later call redirects the bus, while the earlier device
  // stays attached.
  spiDevice_ = device;
}

void Mcu::subscribePin(Port port, int pin, Device* device) {
  // No duplicate check is made, so subscribing twice delivers every change twice.
  gpio_[port].pins[pin].listeners.push_back(device);
}

void Mcu::recordPin(Port port, int pin) {
  // Only the first call seeds the timeline, with the current output latch level at now_. After
  // that, outputChanged appends one edge per change.
  auto& p = gpio_[port].pins[pin];
  if (!p.record) {
    p.record = true;
    p.timeline.push_back({now_, outputLevel(port, pin)});
  }
}

const std::vector<PinEdge>& Mcu::pinTimeline(Port port, int pin) const {
  return gpio_[port].pins[pin].timeline;
}

void Mcu::forgetHistory() {
  for (auto& port : gpio_) {
    for (auto& p : port.pins) {
      // Keeps the last edge of each timeline so that the pin's present level stays known.
      if (p.timeline.size() > 1) p.timeline.erase(p.timeline.begin(), p.timeline.end() - 1);
    }
  }
  for (auto& u : usart_) u.txLog.clear();
}

// ---- time ---------------------------------------------------------------------

void Mcu::setRunGate(RunGate* gate, Nanos limit) {
  // recomputeNextDue starts its minimum from runLimit_, so the limit caps every time jump.
  gate_ = gate;
  runLimit_ = limit;
  nextDue_ = 0;
}

void Mcu::advanceTo(Nanos t) {
  // Without this reset, a status read made just before the outside call could pair with the next
  // read and skip time.
  pollKey_ = -1;  // time moved from outside: the next read is no poll
  devicesDirty_ = true;
  for (;;) {
    processDue();
    while (takeInterrupt()) processDue();
    recomputeNextDue();
    if (now_ >= t) break;
    // recomputeNextDue never leaves nextDue_ below now_, so time only moves forward. When now_
    // already reaches t on entry, the loop runs a single round.
    now_ = std::min(t, nextDue_);
  }
}

void Mcu::service() {
  for (;;) {
    processDue();
    while (takeInterrupt()) processDue();
    if (gate_ != nullptr && now_ >= runLimit_) {
      // The gate hands back the next limit. The loop then processes again at the same now_,
      // because the gate may have changed inputs or devices.
      runLimit_ = gate_->park(now_);
      pollKey_ = -1;
      devicesDirty_ = true;  // other boards may have put frames on the air
      continue;              // the world may have changed inputs meanwhile
    }
    break;
  }
  recomputeNextDue();
}

void Mcu::processDue() {
  // Timers and USARTs run first, so their flags are set before any device advanced in this round
  // looks at the board.
  for (int t = 0; t < 3; ++t) updateTimer(t);
  for (int u = 0; u < 2; ++u) updateUsart(u);
  if (now_ >= adcEocAt_) {
    adcEoc_ = true;
    adcData_ = adcPending_;
    adcEocAt_ = kNever;
  }
  // The ADC result only becomes visible in adcData_ at its end-of-conversion time. Until then it
  // waits in adcPending_.
  if (devicesDirty_ || deviceDue_ <= now_) {
    for (Device* d : devices_) {
      // Only devices whose own event is due are advanced. Re-marking the set dirty makes
      // recomputeNextDue read every device's next time afresh.
      if (d->nextEventTime() <= now_) d->advanceTo(now_);
    }
    devicesDirty_ = true;
  }
}

void Mcu::recomputeNextDue() {
  // TC is only a wake-up source while its interrupt is enabled and the transmission is still
  // running. Polled TC reads are covered by the readyAt that readSr passes to notePollMiss.
  Nanos next = runLimit_;
  for (const auto& t : tim_) {
    if (t.enabled) next = std::min(next, t.nextUpdate);
  }
  for (const auto& u : usart_) {
    if (!u.rxQueue.empty()) next = std::min(next, u.rxQueue.front().first);
    next = std::min(next, u.idleAt);
    if (u.tcIe && u.txDoneAt > now_) next = std::min(next, u.txDoneAt);
  }
  next = std::min(next, adcEocAt_);
  // Device times are gathered only when something marked them dirty; otherwise the cached
  // deviceDue_ is reused.
  if (devicesDirty_) {
    deviceDue_ = kNever;
    for (const Device* d : devices_) deviceDue_ = std::min(deviceDue_, d->nextEventTime());
    devicesDirty_ = false;
  }
  next = std::min(next, deviceDue_);
  // For example, with now_ = 100, a next of 250 gives 250. A next of 100 or earlier gives 100,
  // meaning work is due at once.
  nextDue_ = std::max(next, now_ + 1);
  if (next <= now_) nextDue_ = now_;  // something is due right now
}

bool Mcu::irqLevel(int irq) const {
  // Every source is level-triggered: pending and enabled both at the moment of the check.
  // TIM2/TIM3 mask bits 0..4 (update and CC1..CC4), while TIM1 only raises on update.
  switch (irq) {
    case EXTI0_IRQn:
      return (extiPr_ & extiImr_ & 0x1u) != 0;
    case EXTI1_IRQn:
      return (extiPr_ & extiImr_ & 0x2u) != 0;
    case TIM1_UP_IRQn:
      return (tim_[0].sr & tim_[0].dier & TIM_IT_Update) != 0;
    case TIM2_IRQn:
      return (tim_[1].sr & tim_[1].dier & 0x1F) != 0;
    case TIM3_IRQn:
      return (tim_[2].sr & tim_[2].dier & 0x1F) != 0;
    case USART1_IRQn:
    case USART3_IRQn: {
      const Usart& u = usart_[irq == USART1_IRQn ? 0 : 1];
      const bool tc = now_ >= u.txDoneAt;
      // TC holds from the moment the last byte has finished, and the TXE interrupt here follows
      // that same done time.
      return (u.rxne && u.rxneIe) || (u.idle && u.idleIe) || (tc && u.tcIe) || (tc && u.txeIe);
    }
    default:
      return false;
  }
}

bool Mcu::takeInterrupt() {
  if (primask_ != 0) return false;
  // PRIGROUP in bits 10:8 gives 7 - PRIGROUP preemption bits, at most 4. For example, 0x500 gives
  // (0x700 - 0x500) >> 8 = 2 bits, so preMask is 3, and 0x700 gives 0 bits, so every preemption
  // level is 0.
  const int preBits = std::clamp(
      static_cast<int>((0x700 - std::min<std::uint32_t>(aircrGroup_, 0x700)) >> 8), 0, 4);
  const int preMask = (1 << preBits) - 1;
  int best = -1, bestPre = 0, bestSub = 0;
  // The lowest preemption wins and the lowest sub breaks a tie. Full ties keep the first entry of
  // enabledIrqs_, whose order nvicInit sets.
  for (int irq : enabledIrqs_) {
    const Nvic& n = nvic_[irq];
    if (!irqLevel(irq)) continue;
    const int pre = n.preemption & preMask;
    const int sub = n.sub;
    if (best < 0 || pre < bestPre || (pre == bestPre && sub < bestSub)) {
      best = irq, bestPre = pre, bestSub = sub;
    }
  }
  if (best < 0) return false;
  // With no handler running, the sentinel 256 lets any level in. A nested entry needs a strictly
  // lower preemption than the handler it interrupts.
  const int running = depth_ > 0 ? activePre_[depth_ - 1] : 256;
  if (bestPre >= running) return false;
  // Nesting deeper than activePre_ holds takes this same path: the line is disabled and left out
  // of further selection.
  if (vectors_ == nullptr || vectors_->irq[best] == nullptr ||
      depth_ >= static_cast<int>(activePre_.size())) {
    violations_.push_back("interrupt " + std::to_string(best) + " enabled without a handler");
    nvic_[best].enabled = false;  // the default handler would hang the board
    std::erase(enabledIrqs_, best);
    return false;
  }
  // effect() is called only for the outermost entry.
  if (depth_ == 0) effect();
  ++irqCount_[best];
  const Nanos entered = now_;
  now_ += cost::kIrqEntry;
  // Everything due has just been processed; with the next due time set the
  // handler's own calls do not come back here for nothing.
  recomputeNextDue();
  activePre_[depth_++] = bestPre;
  vectors_->irq[best]();
  --depth_;
  now_ += cost::kIrqExit;
  // Time spent in nested handlers falls inside the outer handler's span, so it counts toward both
  // lines.
  irqTime_[best] += now_ - entered;
  return true;
}

// setPrimask calls this when it raises the mask outside a handler, so each masked section marks
// the start of a loop pass.
void Mcu::passBoundary() {
  ++loopPasses_;
  // A pass that changed nothing and looks exactly like the one before means
  // the loop is waiting: move board time to the next thing that can change.
  if (!passEffect_ && passHash_ == prevPassHash_) {
    recomputeNextDue();
    // A next due of kNever means nothing can change by waiting, so time is left as it is.
    if (nextDue_ > now_ && nextDue_ != kNever) now_ = nextDue_;
  }
  prevPassHash_ = passHash_;
  // Restarts the signature from the 64-bit FNV offset basis.
  passHash_ = 0xCBF29CE484222325ULL;
  passEffect_ = false;
}

void Mcu::notePollMiss(int key, Nanos readyAt) {
  // The same status read twice in a row and still not ready: the firmware
  // spins on it, so nothing else happens until it changes or an event is due.
  // Handlers check several sources once each and never spin.
  if (inHandler()) {
    pollKey_ = -1;
    return;
  }
  if (key == pollKey_ && readyAt != kNever && readyAt > now_) {
    // With now_ = 1000, readyAt = 5000 and a timer due at 3000, the second matching read jumps to
    // 3000 so the interrupt is taken. The max keeps time from going back when nextDue_ has been
    // reset to 0.
    now_ = std::max(now_, std::min(readyAt, nextDue_));
  }
  pollKey_ = key;
}

// ---- outside world --------------------------------------------------------------

bool Mcu::outputLevel(Port port, int pin) const {
  // Reads the output latch whatever the pin mode is. For pull-up and pull-down inputs, gpioInit
  // keeps the pull direction here as well.
  return (gpio_[port].odr >> pin) & 1u;
}

bool Mcu::pinLevel(Port port, int pin) const {
  const PinState& p = gpio_[port].pins[pin];
  // Output and alternate-function modes have bit 0x10 set and show the latch. Otherwise an outside
  // driver beats the pull.
  if (p.mode & 0x10) return outputLevel(port, pin);
  if (p.driven) return p.drivenLevel;
  switch (p.mode) {
    case GPIO_Mode_IPU:
      return true;
    case GPIO_Mode_IPD:
    case GPIO_Mode_AIN:
      return false;
    default:
      return true;  // a floating line with nothing on it idles high here
  }
}

void Mcu::noteInput(Port port, int pin, bool before) {
  const bool after = pinLevel(port, pin);
  if (before == after) return;
  // With an edge time from driveInputAt, a capture can be dated earlier than now_, but never
  // later.
  inputEdge(port, pin, after, edgeAt_ != kNever ? std::min(edgeAt_, now_) : now_);
  // Only an edge on the port that afioExtiLine mapped to this line is seen by EXTI. PR is set even
  // while the line is masked, and irqLevel and extiPending apply the mask.
  if (extiPort_[pin] != port) return;
  const std::uint32_t bit = 1u << pin;
  if ((after && (extiRtsr_ & bit)) || (!after && (extiFtsr_ & bit))) {
    extiPr_ |= bit;
    nextDue_ = 0;
  }
}

void Mcu::driveInput(Port port, int pin, bool level) {
  // The level is taken before the change, so an edge is reported only when the visible level
  // actually flips.
  const bool before = pinLevel(port, pin);
  auto& p = gpio_[port].pins[pin];
  p.driven = true;
  p.drivenLevel = level;
  noteInput(port, pin, before);
}

void Mcu::driveInputAt(Port port, int pin, bool level, Nanos t) {
  // edgeAt_ holds only for this call, so later edges are dated at now_ again.
  edgeAt_ = t;
  driveInput(port, pin, level);
  edgeAt_ = kNever;
}

void Mcu::releaseInput(Port port, int pin) {
  // Once released, the pin falls back to its mode's level (pull, analog low or floating high),
  // which may itself be an edge.
  const bool before = pinLevel(port, pin);
  gpio_[port].pins[pin].driven = false;
  noteInput(port, pin, before);
}

void Mcu::outputChanged(int port, int pin, bool before) {
  const bool after = outputLevel(static_cast<Port>(port), pin);
  // Output edges reach capture and listeners, but not EXTI, which only noteInput sets.
  if (before == after) return;
  auto& p = gpio_[port].pins[pin];
  if (p.record) p.timeline.push_back({now_, after});
  // The input stage still sees an output pin: a timer captures its own edges.
  inputEdge(static_cast<Port>(port), pin, after, now_);
  // A device whose next event moves earlier says so (rescheduleDevices).
  for (Device* d : p.listeners) d->onPinChange(static_cast<Port>(port), pin, after, now_);
}

void Mcu::serialInject(int usart, const std::vector<std::uint8_t>& bytes) {
  Usart& u = usart_[usart];
  // Bytes follow any queued or just-received byte back to back. Each stamp is when that byte's
  // stop bit ends. Example: with an empty queue, lastRxEnd 0, now_ 1000 and charTime C, two bytes
  // arrive at 1000 + C and 1000 + 2C.
  Nanos t = std::max(now_, u.rxQueue.empty() ? u.lastRxEnd : u.rxQueue.back().first);
  for (std::uint8_t b : bytes) {
    t += u.charTime;
    u.rxQueue.emplace_back(t, b);
  }
  nextDue_ = 0;
}

void Mcu::setAnalogInput(int channel, double volts) {
  // Out-of-range channels are ignored.
  if (channel >= 0 && channel < static_cast<int>(analog_.size())) analog_[channel] = volts;
}

void Mcu::captureEdge(int tim, int channel) {
  // Latches only on a running timer and channel 1..4. The channel's capture setup is not
  // consulted.
  if (!tim_[tim].enabled || channel < 1 || channel > 4) return;
  latchCapture(tim, channel, now_);
}

std::uint16_t Mcu::timerCount(const Timer& t, Nanos at) const {
  // A stopped timer holds the count it had when timEnable stopped it.
  if (!t.enabled) return static_cast<std::uint16_t>(t.stoppedCount);
  // Timer clocks are 72 MHz on both buses (APB1 timers run at twice PCLK1).
  const Nanos counts = (std::max(at, t.start) - t.start) * 72 / 1000 / (t.psc + 1u);
  return static_cast<std::uint16_t>(counts % (t.arr + 1u));
}

void Mcu::latchCapture(int tim, int channel, Nanos at) {
  Timer& t = tim_[tim];
  // CCxIF for channel n is SR bit n, so channel 2 uses 0x4 and its overcapture flag 0x400.
  const auto flag = static_cast<std::uint16_t>(1u << channel);
  // A capture over an unread one sets CCxOF (SR bits 9-12).
  if (t.sr & flag) t.sr |= static_cast<std::uint16_t>(flag << 8);
  t.ccr[channel] = timerCount(t, at);
  t.sr |= flag;
  nextDue_ = 0;
}

void Mcu::inputEdge(Port port, int pin, bool level, Nanos at) {
  // Stays false until timInputCapture arms a channel, so pin traffic costs nothing before that.
  if (!captureArmed_) return;  // every output edge passes here: the bit-banged LCD bus
  for (int tim = 0; tim < 3; ++tim) {
    Timer& t = tim_[tim];
    // Edges are captured while the timer's bus clock is on, even if the counter is stopped, in
    // which case the frozen count is latched.
    if (!timerClocked(tim)) continue;
    for (int ch = 1; ch <= 4; ++ch) {
      if (!t.ccEnabled[ch] || t.ccs[ch] == 0 || t.ccs[ch] > 2) continue;
      // CCxS = 2 takes the other input of the channel pair (1-2, 3-4).
      const int source = t.ccs[ch] == 1 ? ch : ((ch - 1) ^ 1) + 1;
      const auto where = timerPin(tim, source, mapr_);
      if (!where || where->port != port || where->pin != pin) continue;
      // falling[ch] set means only falling edges count, so a rising level is skipped.
      if (level == t.falling[ch]) continue;  // not the active edge
      // With icEvery 4, only every fourth active edge latches.
      if (++t.icEdges[ch] < t.icEvery[ch]) continue;
      t.icEdges[ch] = 0;
      latchCapture(tim, ch, at);
    }
  }
}

bool Mcu::timerClocked(int tim) const {
  // TIM1 sits on APB2; TIM2 and TIM3 sit on APB1.
  if (tim == 0) return (apb2_ & RCC_APB2Periph_TIM1) != 0;
  return (apb1_ & (tim == 1 ? RCC_APB1Periph_TIM2 : RCC_APB1Periph_TIM3)) != 0;
}

bool Mcu::usartClocked(int u) const {
  return u == 0 ? (apb2_ & RCC_APB2Periph_USART1) != 0 : (apb1_ & RCC_APB1Periph_USART3) != 0;
}

// ---- peripherals kept up to date -----------------------------------------------

void Mcu::updateTimer(int tim) {
  Timer& t = tim_[tim];
  // A zero period never raises an update.
  if (!t.enabled || now_ < t.nextUpdate || t.period == 0) return;
  // Catches up all missed updates with a single flag. Period 1000, nextUpdate 5000 and now_ 7300
  // give missed = 3 and nextUpdate 8000.
  const Nanos missed = (now_ - t.nextUpdate) / t.period + 1;
  t.nextUpdate += missed * t.period;
  t.sr |= TIM_IT_Update;
}

void Mcu::updateUsart(int index) {
  Usart& u = usart_[index];
  // Nothing is waiting and no idle check is armed.
  if (u.rxQueue.empty() && u.idleAt == kNever) return;
  for (;;) {
    const Nanos byteAt = u.rxQueue.empty() ? kNever : u.rxQueue.front().first;
    // A start bit within one character time after the last stop bit keeps
    // the line busy: no idle before that byte.
    if (byteAt != kNever && byteAt - u.charTime < u.idleAt) u.idleAt = kNever;
    if (std::min(byteAt, u.idleAt) > now_) break;
    // On a tie the byte goes first, so idle is not raised in the same instant it would be
    // cancelled.
    if (byteAt <= u.idleAt) {
      const std::uint8_t b = u.rxQueue.front().second;
      u.rxQueue.pop_front();
      u.lastRxEnd = byteAt;
      // Every byte rearms idle detection for one character time after its stop bit, even while the
      // receiver is disabled.
      u.idleAt = byteAt + u.charTime;
      if (!u.enabled) continue;  // a disabled receiver loses the byte
      if (u.rxne) {
        // The unread byte stays in rxData, and the new one is dropped.
        u.ore = true;  // the previous byte was not read in time
      } else {
        u.rxData = b;
        u.rxne = true;
      }
    } else {
      // Idle fires once per burst; it waits for the next byte to rearm it.
      u.idleAt = kNever;
      if (u.enabled) u.idle = true;
    }
  }
}

// ---- RCC / GPIO / AFIO ------------------------------------------------------------

void Mcu::rccApb2(std::uint32_t periph, bool on) {
  beginEffect(cost::kConfigCall);
  // Sets or clears every bit of periph, leaving the others as they are.
  apb2_ = on ? (apb2_ | periph) : (apb2_ & ~periph);
  boundary();
}

void Mcu::rccApb1(std::uint32_t periph, bool on) {
  beginEffect(cost::kConfigCall);
  apb1_ = on ? (apb1_ | periph) : (apb1_ & ~periph);
  boundary();
}

void Mcu::rccAdcPrescaler(std::uint32_t div) {
  beginEffect(cost::kConfigCall);
  // adcStart recognises Div4, Div6 and Div8 and treats any other value as divide by 2.
  adcPrescaler_ = div;
  boundary();
}

void Mcu::gpioInit(int port, std::uint16_t pins, std::uint8_t mode, std::uint8_t speed) {
  (void)speed;
  beginEffect(cost::kConfigCall);
  // The violation is logged, but the configuration is still applied.
  if ((apb2_ & (RCC_APB2Periph_GPIOA << port)) == 0) {
    violations_.push_back("GPIO_Init on a port whose clock is off");
  }
  for (int pin = 0; pin < 16; ++pin) {
    if (!(pins & (1u << pin))) continue;
    const Port p = static_cast<Port>(port);
    const bool inBefore = pinLevel(p, pin);
    const bool outBefore = outputLevel(p, pin);
    // Changing the mode can change both the visible level and the output state, so both are
    // notified. For example, switching a high-latched pin to output emits an edge and can set
    // EXTI.
    gpio_[port].pins[pin].mode = mode;
    // The pull direction of an input lives in the output register.
    if (mode == GPIO_Mode_IPU) gpio_[port].odr |= static_cast<std::uint16_t>(1u << pin);
    if (mode == GPIO_Mode_IPD) gpio_[port].odr &= static_cast<std::uint16_t>(~(1u << pin));
    outputChanged(port, pin, outBefore);
    noteInput(p, pin, inBefore);
  }
  boundary();
}

std::uint8_t Mcu::gpioReadInput(int port, std::uint16_t pin) {
  now_ += cost::kGpioAccess;
  pollKey_ = -1;
  // Only the lowest pin of the mask is read, and an empty mask reads 0. Like any non-poll read, it
  // clears pollKey_, so it breaks spin detection between two status reads.
  const std::uint8_t v = pin != 0 && pinLevel(static_cast<Port>(port), __builtin_ctz(pin)) ? 1 : 0;
  if (!inHandler()) mix((kOpGpioRead << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

std::uint8_t Mcu::gpioReadOutput(int port, std::uint16_t pin) {
  now_ += cost::kGpioAccess;
  pollKey_ = -1;
  // Returns 1 if any pin of the mask is latched high.
  const std::uint8_t v = (gpio_[port].odr & pin) ? 1 : 0;
  if (!inHandler()) mix((kOpGpioOut << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

void Mcu::gpioWrite(int port, std::uint16_t pins, bool high) {
  beginEffect(cost::kGpioAccess);
  const std::uint16_t before = gpio_[port].odr;
  gpio_[port].odr =
      high ? static_cast<std::uint16_t>(before | pins) : static_cast<std::uint16_t>(before & ~pins);
  // Walks the changed bits one at a time, dropping the lowest each round. Only pins in output
  // modes report edges, although the latch changes for every pin in the mask.
  for (unsigned changed = gpio_[port].odr ^ before; changed != 0; changed &= changed - 1) {
    const int pin = __builtin_ctz(changed);
    if (gpio_[port].pins[pin].mode & 0x10) outputChanged(port, pin, (before >> pin) & 1u);
  }
  boundary();
}

void Mcu::afioRemap(std::uint32_t remap, bool on) {
  beginEffect(cost::kConfigCall);
  if ((apb2_ & RCC_APB2Periph_AFIO) == 0) {
    violations_.push_back("AFIO remap with the AFIO clock off (the write is lost)");
  } else if ((remap & 0xC0000000u) == 0) {  // MAPR2 has nothing on this part
    // The library's code: value in bits 15:0, kind in 21:20, the shift of a
    // two-bit field in 19:16.
    const std::uint32_t value = remap & 0xFFFFu;
    std::uint32_t field = value, bits = value;
    switch (remap & 0x00300000u) {
      case 0x00100000u:
        // Example: shift 8 and value 0x0100 give field 0x300 and bits 0x100. Turning it on leaves
        // MAPR bits 9:8 at 01, which timerPin reads as TIM2 with CH1/CH2 on PA15/PB3.
        field = 3u << ((remap >> 16) & 0xFu);
        bits = value & field;
        break;
      case 0x00200000u:
        field = bits = value << 16;
        break;
      case 0x00300000u:
        field = 7u << 24;  // SWJ_CFG
        bits = (value << 16) & field;
        break;
      default:
        break;
    }
    // Turning a remap off clears its whole field, not just the bits of value.
    mapr_ = (mapr_ & ~field) | (on ? bits : 0u);
  }
  boundary();
}

void Mcu::afioExtiLine(std::uint8_t portSource, std::uint8_t pinSource) {
  beginEffect(cost::kConfigCall);
  // Line numbers of 16 or more are ignored.
  if (pinSource < 16) extiPort_[pinSource] = portSource;
  boundary();
}

// ---- NVIC / EXTI --------------------------------------------------------------------

void Mcu::nvicPriorityGroup(std::uint32_t group) {
  beginEffect(cost::kConfigCall);
  // Only PRIGROUP in bits 10:8 is kept; takeInterrupt derives the preemption bits from it.
  aircrGroup_ = group & 0x700;
  nextDue_ = 0;
  boundary();
}

void Mcu::nvicInit(std::uint8_t irq, std::uint8_t preemption, std::uint8_t sub, bool enable) {
  beginEffect(cost::kConfigCall);
  // Lines of kHostIrqCount or more are ignored. Re-initialising a line moves it to the end of
  // enabledIrqs_, which decides full ties in takeInterrupt.
  if (irq < kHostIrqCount) {
    nvic_[irq].enabled = enable;
    nvic_[irq].preemption = preemption;
    nvic_[irq].sub = sub;
    std::erase(enabledIrqs_, static_cast<int>(irq));
    if (enable) enabledIrqs_.push_back(irq);
  }
  nextDue_ = 0;
  boundary();
}

void Mcu::extiInit(std::uint32_t lines, std::uint8_t mode, std::uint8_t trigger, bool enable) {
  beginEffect(cost::kConfigCall);
  if (!enable) {
    // Disabling only masks the line; its trigger edges stay armed, so PR can still be set.
    extiImr_ &= ~lines;
  } else {
    // Event mode leaves the mask as it is, neither setting nor clearing it.
    if (mode == EXTI_Mode_Interrupt) extiImr_ |= lines;
    extiRtsr_ &= ~lines;
    extiFtsr_ &= ~lines;
    if (trigger == EXTI_Trigger_Rising || trigger == EXTI_Trigger_Rising_Falling) {
      extiRtsr_ |= lines;
    }
    if (trigger == EXTI_Trigger_Falling || trigger == EXTI_Trigger_Rising_Falling) {
      extiFtsr_ |= lines;
    }
  }
  nextDue_ = 0;
  boundary();
}

bool Mcu::extiPending(std::uint32_t line) {
  now_ += cost::kFlagRead;
  const bool v = (extiPr_ & extiImr_ & line) != 0;
  if (!inHandler()) mix((kOpFlag << 56) ^ (line << 1) ^ v);
  // The time of the next edge is unknown, so the read records its key but never skips time.
  notePollMiss(kPollExti + lineIndex(line), kNever);
  boundary();
  return v;
}

void Mcu::extiClear(std::uint32_t line) {
  beginEffect(cost::kFlagRead);
  extiPr_ &= ~line;
  boundary();
}

// ---- TIM ------------------------------------------------------------------------------

void Mcu::timTimeBase(int tim, std::uint16_t prescaler, std::uint16_t period,
                      std::uint8_t repetition) {
  beginEffect(cost::kConfigCall);
  // Nothing is stored, so the timer keeps its old time base.
  if (!timerClocked(tim)) {
    violations_.push_back("TIM" + std::to_string(tim + 1) + " time base set with its clock off");
    boundary();
    return;
  }
  Timer& t = tim_[tim];
  t.psc = prescaler;
  t.arr = period;
  // Timer clocks are 72 MHz on both buses (APB1 timers run at twice PCLK1).
  const Nanos counts = Nanos(prescaler + 1u) * (period + 1u) * (repetition + 1u);
  t.period = counts * 1000 / 72;
  // The prescaler is loaded with an update event whose flag the library
  // clears again, so no early tick follows the set-up.
  if (t.enabled) {
    t.start = now_;
    t.nextUpdate = now_ + t.period;
  }
  nextDue_ = 0;
  boundary();
}

void Mcu::timInputCapture(int tim, std::uint16_t channel, std::uint16_t polarity,
                          std::uint16_t selection, std::uint16_t prescaler, std::uint16_t filter) {
  // The input filter only delays a clean edge by a few timer clocks.
  (void)filter;
  beginEffect(cost::kConfigCall);
  const std::string name = "TIM" + std::to_string(tim + 1);
  if (!timerClocked(tim)) {
    violations_.push_back(name + " input capture set with its clock off");
  } else if ((channel & 3u) != 0 || channel > 12) {
    violations_.push_back(name + " input capture on channel code " + std::to_string(channel));
  } else if ((selection & 3u) == 0 || (selection & 3u) == 3) {
    violations_.push_back(name + " input capture selection " + std::to_string(selection) +
                          " is no pin input");
  } else {
    Timer& t = tim_[tim];
    const int ch = channel / 4 + 1;
    t.ccs[ch] = static_cast<std::uint8_t>(selection & 3u);
    t.falling[ch] = (polarity & 0x2u) != 0;
    // Bits 3:2 of the prescaler select 1, 2, 4 or 8 edges per capture. For example, 0x8 gives 1 <<
    // 2 = 4.
    t.icEvery[ch] = static_cast<std::uint8_t>(1u << ((prescaler >> 2) & 3u));
    t.icEdges[ch] = 0;
    t.ccEnabled[ch] = true;
    captureArmed_ = true;
  }
  boundary();
}

void Mcu::timIt(int tim, std::uint16_t it, bool on) {
  beginEffect(cost::kDataAccess);
  Timer& t = tim_[tim];
  // Sets or clears the interrupt enables in it; irqLevel combines them with the SR flags.
  t.dier = on ? static_cast<std::uint16_t>(t.dier | it) : static_cast<std::uint16_t>(t.dier & ~it);
  nextDue_ = 0;
  boundary();
}

void Mcu::timEnable(int tim, bool on) {
  beginEffect(cost::kDataAccess);
  Timer& t = tim_[tim];
  if (!timerClocked(tim)) {
    violations_.push_back("TIM" + std::to_string(tim + 1) + " enabled with its clock off");
    boundary();
    return;
  }
  // Stopping freezes the count. Starting again counts from zero at now_, not from the frozen
  // value, and enabling a running timer changes nothing.
  if (!on && t.enabled) t.stoppedCount = timerCount(t, now_);
  if (on && !t.enabled) {
    t.start = now_;
    t.nextUpdate = t.period ? now_ + t.period : kNever;
  }
  if (!on) t.nextUpdate = kNever;
  t.enabled = on;
  nextDue_ = 0;
  boundary();
}

bool Mcu::timItStatus(int tim, std::uint16_t it) {
  now_ += cost::kFlagRead;
  // Brings the flag up to date at the time after the read cost, so a loop polling the update flag
  // sees the tick on its due read.
  updateTimer(tim);
  const Timer& t = tim_[tim];
  const bool v = (t.sr & it) && (t.dier & it);
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(tim) << 20) ^ (it << 1) ^ v);
  // While the flag is clear, the next update is the time the poll waits for.
  notePollMiss(kPollTimIt + tim * 32 + (it & 31), v ? kNever : t.nextUpdate);
  boundary();
  return v;
}

void Mcu::timClearIt(int tim, std::uint16_t it) {
  beginEffect(cost::kDataAccess);
  tim_[tim].sr &= static_cast<std::uint16_t>(~it);
  boundary();
}

std::uint16_t Mcu::timCapture(int tim, int channel) {
  now_ += cost::kDataAccess;
  pollKey_ = -1;
  // Channels outside 1..4 read 0 and leave SR untouched.
  const std::uint16_t v = (channel >= 1 && channel <= 4) ? tim_[tim].ccr[channel] : 0;
  // Reading CCRx clears CCxIF.
  if (channel >= 1 && channel <= 4) tim_[tim].sr &= static_cast<std::uint16_t>(~(1u << channel));
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(tim) << 24) ^ v);
  boundary();
  return v;
}

// ---- USART ----------------------------------------------------------------------------

void Mcu::usartInit(int index, std::uint32_t baud, std::uint16_t mode) {
  (void)mode;
  beginEffect(cost::kConfigCall);
  if (!usartClocked(index)) {
    violations_.push_back(std::string(index == 0 ? "USART1" : "USART3") +
                          " set up with its clock off");
    boundary();
    return;
  }
  Usart& u = usart_[index];
  u.baud = baud;
  // A zero baud keeps the previous character time.
  if (baud > 0) u.charTime = 10 * kSecond / baud;  // 8N1: start + 8 data + stop
  boundary();
}

void Mcu::usartIt(int index, std::uint16_t it, bool on) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  // Codes other than the four named ones are ignored.
  switch (it) {
    case USART_IT_RXNE:
      u.rxneIe = on;
      break;
    case USART_IT_IDLE:
      u.idleIe = on;
      break;
    case USART_IT_TC:
      u.tcIe = on;
      break;
    case USART_IT_TXE:
      u.txeIe = on;
      break;
    default:
      break;
  }
  nextDue_ = 0;
  boundary();
}

void Mcu::usartEnable(int index, bool on) {
  beginEffect(cost::kDataAccess);
  if (!usartClocked(index)) {
    violations_.push_back(std::string(index == 0 ? "USART1" : "USART3") +
                          " enabled with its clock off");
    boundary();
    return;
  }
  // The clock check happens first; a refused enable leaves the state as it was.
  usart_[index].enabled = on;
  nextDue_ = 0;
  boundary();
}

bool Mcu::usartItStatus(int index, std::uint16_t it) {
  // The high byte of the interrupt code is the SR bit it tests, and it also spreads the poll key
  // per flag.
  const std::uint16_t sr = readSr(index, kPollUsartIt + index * 16 + (it >> 8));
  const Usart& u = usart_[index];
  bool enabled = false;
  switch (it) {
    case USART_IT_RXNE:
      enabled = u.rxneIe;
      break;
    case USART_IT_IDLE:
      enabled = u.idleIe;
      break;
    case USART_IT_TC:
      enabled = u.tcIe;
      break;
    case USART_IT_TXE:
      enabled = u.txeIe;
      break;
    default:
      break;
  }
  // Reports true only when the flag's interrupt is enabled and its SR bit is set.
  return enabled && (sr & (1u << (it >> 8)));
}

std::uint16_t Mcu::usartReadSr(int index) {
  return readSr(index, kPollUsartSr + index);
}

std::uint16_t Mcu::readSr(int index, int pollKey) {
  now_ += cost::kFlagRead;
  updateUsart(index);
  Usart& u = usart_[index];
  // Arms the SR-then-DR sequence that usartReadDr uses to clear IDLE and ORE.
  u.srRead = true;
  // TXE comes up once the byte has left DR and started shifting, one character time before it is
  // done.
  const Nanos txStart = u.txDoneAt > u.charTime ? u.txDoneAt - u.charTime : 0;
  std::uint16_t sr = 0;
  if (u.ore) sr |= 0x08;
  if (u.idle) sr |= USART_FLAG_IDLE;
  if (u.rxne) sr |= USART_FLAG_RXNE;
  // TC and TXE are worked out from the clock on each read, never latched.
  if (now_ >= u.txDoneAt) sr |= USART_FLAG_TC;
  if (now_ >= txStart) sr |= USART_FLAG_TXE;
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(index) << 20) ^ sr);
  Nanos change = kNever;
  // The next moment any bit can change: transmission done, the next received byte, or an idle
  // check.
  if (u.txDoneAt > now_) change = u.txDoneAt;
  if (!u.rxQueue.empty()) change = std::min(change, u.rxQueue.front().first);
  change = std::min(change, u.idleAt);
  notePollMiss(pollKey, change);
  boundary();
  return sr;
}

void Mcu::usartWriteDr(int index, std::uint16_t data) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  if (u.enabled) {
    // Each byte starts after the one already shifting. Two writes at time 0 finish at C and 2C,
    // and the second's TXE shows only at C.
    const Nanos start = std::max(now_, u.txDoneAt);
    u.txDoneAt = start + u.charTime;
    const auto b = static_cast<std::uint8_t>(data & 0xFF);
    u.txLog.push_back({u.txDoneAt, b});
    // The sink sees the byte at write time, while the log keeps its completion time. A disabled
    // transmitter drops the byte silently.
    if (u.sink) u.sink(b);
  }
  nextDue_ = 0;
  boundary();
}

std::uint16_t Mcu::usartReadDr(int index) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  // An SR read followed by this DR read clears IDLE and ORE.
  if (u.srRead) {
    u.idle = false;
    u.ore = false;
  }
  u.srRead = false;
  // Every DR read clears RXNE and returns the last received byte, even if nothing new came in.
  u.rxne = false;
  const std::uint16_t v = u.rxData;
  boundary();
  return v;
}

// ---- SPI1 -------------------------------------------------------------------------------

void Mcu::spiInit(std::uint16_t cr1) {
  beginEffect(cost::kConfigCall);
  // Stored only; the shown timing does not depend on CR1.
  spiCr1_ = cr1;
  boundary();
}

void Mcu::spiEnable(bool on) {
  beginEffect(cost::kDataAccess);
  spiEnabled_ = on;
  boundary();
}

bool Mcu::spiFlag(std::uint16_t flag) {
  now_ += cost::kFlagRead;
  bool v = false;
  Nanos readyAt = kNever;
  // With bit time b, a write at t0 shows TXE from t0 + b, and RXNE and the end of BSY at t0 + 8b.
  // Any other flag reads false.
  const Nanos txeAt = spiDoneAt_ > 7 * cost::kSpiBitAt4M5 ? spiDoneAt_ - 7 * cost::kSpiBitAt4M5 : 0;
  if (flag == SPI_I2S_FLAG_TXE) {
    v = spiEnabled_ && now_ >= txeAt;
    if (spiEnabled_ && !v) readyAt = txeAt;
  } else if (flag == SPI_I2S_FLAG_RXNE) {
    v = spiEnabled_ && spiRxFull_ && now_ >= spiDoneAt_;
    if (spiEnabled_ && spiRxFull_ && !v) readyAt = spiDoneAt_;
  } else if (flag == SPI_I2S_FLAG_BSY) {
    v = spiEnabled_ && now_ < spiDoneAt_;
    if (v) readyAt = spiDoneAt_;
  }
  if (!inHandler()) mix((kOpFlag << 56) ^ (0x5Full << 24) ^ (flag << 1) ^ v);
  // Each flag gets its own poll key, and readyAt is the time the flag will change.
  notePollMiss(kPollSpiFlag + (flag & 0xF), readyAt);
  boundary();
  return v;
}

void Mcu::spiWriteDr(std::uint16_t data) {
  beginEffect(cost::kDataAccess);
  if (spiEnabled_) {
    const Nanos start = std::max(now_, spiDoneAt_);
    spiDoneAt_ = start + 8 * cost::kSpiBitAt4M5;
    // No part on the bus: MISO is pulled low.
    spiRx_ = spiDevice_ ? spiDevice_->spiExchange(static_cast<std::uint8_t>(data), start) : 0x00;
    spiRxFull_ = true;
  }
  boundary();
}

std::uint16_t Mcu::spiReadDr() {
  beginEffect(cost::kDataAccess);
  // Returns the last exchanged byte even if it was already read.
  spiRxFull_ = false;
  const std::uint16_t v = spiRx_;
  boundary();
  return v;
}

// ---- ADC1 -------------------------------------------------------------------------------

void Mcu::adcInit(std::uint8_t channels) {
  (void)channels;
  // Only charges the configuration cost.
  beginEffect(cost::kConfigCall);
  boundary();
}

void Mcu::adcChannel(std::uint8_t channel, std::uint8_t rank, std::uint8_t sampleTime) {
  beginEffect(cost::kConfigCall);
  // Only rank 1 is kept, so every conversion uses the channel and sample time of rank 1.
  if (rank == 1) {
    adcChannel_ = channel;
    adcSample_ = sampleTime;
  }
  boundary();
}

void Mcu::adcEnable(bool on) {
  beginEffect(cost::kDataAccess);
  adcOn_ = on;
  boundary();
}

void Mcu::adcVrefint(bool on) {
  beginEffect(cost::kDataAccess);
  vrefOn_ = on;
  boundary();
}

void Mcu::adcResetCalibration() {
  beginEffect(cost::kDataAccess);
  // Calibration only runs on a powered converter; otherwise it stays busy.
  adcResetCalDone_ = adcOn_ ? now_ + cost::kAdcCalibrationReset : kNever;
  boundary();
}

bool Mcu::adcResetCalibrationBusy() {
  now_ += cost::kFlagRead;
  const bool busy = now_ < adcResetCalDone_;
  // A converter that was off never finishes. kNever gives no skip, so the loop spins at the cost
  // of each read.
  notePollMiss(kPollAdcResetCal, busy ? adcResetCalDone_ : kNever);
  boundary();
  return busy;
}

void Mcu::adcStartCalibration() {
  beginEffect(cost::kDataAccess);
  adcCalDone_ = adcOn_ ? now_ + cost::kAdcCalibration : kNever;
  boundary();
}

bool Mcu::adcCalibrationBusy() {
  now_ += cost::kFlagRead;
  const bool busy = now_ < adcCalDone_;
  notePollMiss(kPollAdcCal, busy ? adcCalDone_ : kNever);
  boundary();
  return busy;
}

void Mcu::adcStart() {
  beginEffect(cost::kDataAccess);
  if (adcOn_) {
    const double volts =
        adcChannel_ == ADC_Channel_Vrefint ? (vrefOn_ ? 1.2 : 0.0) : analog_[adcChannel_ % 18];
    const double ratio = vdda_ > 0 ? volts / vdda_ : 0.0;
    // Example: 1.65 V at a vdda_ of 3.3 V gives 0.5 * 4095 = 2047.5, which rounds to 2048. A zero
    // vdda_ reads 0.
    adcPending_ = static_cast<std::uint16_t>(std::clamp(std::lround(ratio * 4095.0), 0L, 4095L));
    Nanos div = 2;
    if (adcPrescaler_ == RCC_PCLK2_Div4) div = 4;
    if (adcPrescaler_ == RCC_PCLK2_Div6) div = 6;
    if (adcPrescaler_ == RCC_PCLK2_Div8) div = 8;
    // Half ADC cycles at 72 MHz / div.
    // EOC stays as it is: only a read of DR or software clears it.
    adcEocAt_ = now_ + adcSampleCycles2(adcSample_) * div * 1000 / 72 / 2;
  }
  nextDue_ = 0;
  boundary();
}

bool Mcu::adcFlag(std::uint8_t flag) {
  now_ += cost::kFlagRead;
  // Latches a conversion that finished during the read cost, so the poll sees EOC on the read that
  // reaches its time.
  if (now_ >= adcEocAt_) processDue();
  // Only EOC is modelled; every other flag reads false.
  const bool v = flag == ADC_FLAG_EOC && adcEoc_;
  notePollMiss(kPollAdcFlag + (flag & 0xF), v ? kNever : adcEocAt_);
  boundary();
  return v;
}

std::uint16_t Mcu::adcRead() {
  beginEffect(cost::kDataAccess);
  // Clears EOC and returns the last result, even if no conversion has finished.
  adcEoc_ = false;
  const std::uint16_t v = adcData_;
  boundary();
  return v;
}

// ---- FLASH ------------------------------------------------------------------------------

void Mcu::flashUnlock() {
  // Charged as two accesses, one per key write.
  beginEffect(2 * cost::kDataAccess);
  flashLocked_ = false;
  boundary();
}

void Mcu::flashLock() {
  beginEffect(cost::kDataAccess);
  flashLocked_ = true;
  boundary();
}

int Mcu::flashErasePage(std::uint32_t address) {
  // Erasing counts as a change of the pass, so it breaks both spin detection and an idle-pass
  // match.
  pollKey_ = -1;
  if (!inHandler()) effect();
  if (flashLocked_) {
    now_ += cost::kDataAccess;
    violations_.push_back("flash erase while locked");
    boundary();
    return FLASH_ERROR_PG;
  }
  // The core stalls on instruction fetch while the array is busy, so no
  // interrupt runs during the erase.
  now_ += cost::kFlashErase;
  const auto r = flash_->erasePage(address);
  // Power loss aborts the board after the erase time has been charged, without passing the
  // boundary.
  if (r == FlashMemory::Result::PowerLost) throw BoardHalt{BoardHalt::Why::PowerLoss};
  boundary();
  return r == FlashMemory::Result::Ok ? FLASH_COMPLETE : FLASH_ERROR_PG;
}

int Mcu::flashProgram(std::uint32_t address, std::uint16_t data) {
  pollKey_ = -1;
  if (!inHandler()) effect();
  if (flashLocked_) {
    now_ += cost::kDataAccess;
    violations_.push_back("flash program while locked");
    boundary();
    return FLASH_ERROR_PG;
  }
  now_ += cost::kFlashProgram;
  // Any failure other than power loss comes back to the firmware as FLASH_ERROR_PG.
  const auto r = flash_->programHalfWord(address, data);
  if (r == FlashMemory::Result::PowerLost) throw BoardHalt{BoardHalt::Why::PowerLoss};
  boundary();
  return r == FlashMemory::Result::Ok ? FLASH_COMPLETE : FLASH_ERROR_PG;
}

std::uint16_t Mcu::flashRead(std::uint32_t address) {
  now_ += cost::kFlashRead;
  pollKey_ = -1;
  const std::uint16_t v = flash_->readHalfWord(address);
  // The address and value go into the signature, so reads of different flash data give different
  // passes.
  if (!inHandler()) mix((kOpFlash << 56) ^ (std::uint64_t(address) << 16) ^ v);
  boundary();
  return v;
}

// ---- core -------------------------------------------------------------------------------

void Mcu::setPrimask(std::uint32_t value) {
  now_ += cost::kPrimask;
  pollKey_ = -1;
  if (!inHandler()) {
    if (value) {
      // Each raise of the mask outside a handler closes one loop pass and may skip an idle wait.
      passBoundary();
      // What is due before the mask goes up (the tick the skip moved to)
      // enters first and belongs before the pass that starts here, so the
      // events it posts are taken by this very pass.
      if (primask_ == 0) {
        boundary();
        passEffect_ = false;
      }
    }
    // The full value is mixed into the signature, but only bit 0 is kept in primask_.
    mix((kOpPrimask << 56) ^ value);
  }
  const bool unmasked = primask_ != 0 && (value & 1u) == 0;
  primask_ = value & 1u;
  // Interrupts are taken only on a change from masked to unmasked; writing 0 while already
  // unmasked takes none.
  if (unmasked) {
    // Interrupts that became pending while masked enter at this call.
    bool taken = false;
    while (takeInterrupt()) {
      taken = true;
      processDue();
    }
    // A handler may have changed what is due, so the cached next time is refreshed.
    if (taken) recomputeNextDue();
  }
  boundary();
}

std::uint32_t Mcu::getPrimask() {
  now_ += cost::kRegAccess;
  pollKey_ = -1;
  boundary();
  return primask_;
}

std::uint32_t Mcu::systickValue() const {
  if (!(systCtrl_ & 1u)) return 0;
  // Counts at 72 per 1000 time units whatever CLKSOURCE says. A disabled counter reads 0, and so
  // does the first cycle after a clear.
  const Nanos cycles = (now_ - systRef_) * 72 / 1000;
  if (cycles == 0) return 0;
  // Example: with load 71999, cycle 1 reads 71999, cycle 72000 reads 0 and cycle 72001 wraps to
  // 71999.
  return systLoad_ - static_cast<std::uint32_t>((cycles - 1) % (Nanos(systLoad_) + 1));
}

std::uint32_t Mcu::regRead(std::uint16_t id) {
  // USART registers go through their own paths, with their own costs and poll keys.
  switch (id) {
    case HOST_REG_USART1_SR:
      return usartReadSr(0);
    case HOST_REG_USART3_SR:
      return usartReadSr(1);
    case HOST_REG_USART1_DR:
      return usartReadDr(0);
    case HOST_REG_USART3_DR:
      return usartReadDr(1);
    default:
      break;
  }
  now_ += cost::kRegAccess;
  pollKey_ = -1;
  // Unknown registers read 0 and still cost a register access.
  std::uint32_t v = 0;
  switch (id) {
    case HOST_REG_SYST_CTRL:
      v = systCtrl_;
      break;
    case HOST_REG_SYST_LOAD:
      v = systLoad_;
      break;
    case HOST_REG_SYST_VAL:
      v = systickValue();
      break;
    case HOST_REG_SYST_CALIB:
      v = 9000;  // 1 ms at the 9 MHz reference
      break;
    case HOST_REG_SCB_VTOR:
      v = vtor_;
      break;
    case HOST_REG_SCB_AIRCR:
      // Reads of AIRCR carry 0xFA05 in the top half, as the core returns it.
      v = 0xFA050000u | aircrGroup_;
      break;
    default:
      break;
  }
  if (!inHandler()) mix((kOpReg << 56) ^ (std::uint64_t(id) << 32) ^ v);
  boundary();
  return v;
}

void Mcu::regWrite(std::uint16_t id, std::uint32_t value) {
  switch (id) {
    // A DR write goes through usartWriteDr and its character timing.
    case HOST_REG_USART1_DR:
      usartWriteDr(0, static_cast<std::uint16_t>(value));
      return;
    case HOST_REG_USART3_DR:
      usartWriteDr(1, static_cast<std::uint16_t>(value));
      return;
    default:
      break;
  }
  beginEffect(cost::kRegAccess);
  switch (id) {
    case HOST_REG_SYST_CTRL:
      // Switching SysTick on from off restarts its count at now_; writing CTRL while it runs keeps
      // the phase. Only bits 2:0 are kept.
      if ((value & 1u) && !(systCtrl_ & 1u)) systRef_ = now_;
      systCtrl_ = value & 0x7u;
      break;
    case HOST_REG_SYST_LOAD:
      // LOAD is a 24-bit field.
      systLoad_ = value & 0xFFFFFFu;
      break;
    case HOST_REG_SYST_VAL:
      systRef_ = now_;  // any write clears the counter; it reloads next cycle
      break;
    case HOST_REG_SCB_VTOR:
      vtor_ = value;
      break;
    case HOST_REG_SCB_AIRCR:
      // Writes without the 0x05FA key are ignored, and only PRIGROUP is taken from them.
      if ((value >> 16) == 0x05FA) aircrGroup_ = value & 0x700;
      break;
    default:
      break;
  }
  boundary();
}

}  // namespace rfkit::sim
