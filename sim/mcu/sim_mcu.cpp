// Simulated STM32F103. The kernel: board time, due events, the NVIC and idle-loop skipping.
#include "sim/mcu/sim_mcu.h"

#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"

namespace rfkit::sim {

using namespace mcu_units;

Mcu::Mcu(std::shared_ptr<FlashMemory> flash)
    : flash_(flash ? std::move(flash) : std::make_shared<FlashMemory>()) {
  // The model's own copies of the contract's numbers.
  static_assert(kExti0Irq == EXTI0_IRQn && kExti1Irq == EXTI1_IRQn && kTim1UpIrq == TIM1_UP_IRQn &&
                kTim2Irq == TIM2_IRQn && kTim3Irq == TIM3_IRQn && kUsart1Irq == USART1_IRQn &&
                kUsart3Irq == USART3_IRQn);
  static_assert(kTimUpdateFlag == TIM_IT_Update);
  updateDebugPins();
  analog_.fill(0.0);
  for (auto& u : usart_) u.charTime = 10 * kSecond / 115200;
}

Mcu::~Mcu() {
  if (uninstall_) uninstall_();
}

std::unique_ptr<Mcu> Mcu::saveCopy() const {
  std::unique_ptr<Mcu> copy(new Mcu(*this));
  copy->uninstall_ = nullptr;  // the copy is installed nowhere
  copy->probe_ = nullptr;
  return copy;
}

void Mcu::restoreFrom(const Mcu& saved) {
  PinProbe* const probe = probe_;
  std::function<void()> uninstall = std::move(uninstall_);
  const auto eventsInHand = eventsInHand_;
  *this = saved;
  probe_ = probe;
  eventsInHand_ = eventsInHand;
  uninstall_ = std::move(uninstall);
  updateNotify();
}

void Mcu::attachDevice(Device* device) {
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
    devices_.push_back(device);
    device->attach(*this);
  }
  devicesDirty_ = true;
  nextDue_ = 0;
}

void Mcu::attachSpi(Device* device) {
  attachDevice(device);
  spiDevice_ = device;
}

void Mcu::forgetHistory() {
  for (auto& port : pins_) {
    for (auto& p : port) {
      if (p.timeline.size() > 1) p.timeline.erase(p.timeline.begin(), p.timeline.end() - 1);
    }
  }
  for (auto& u : usart_) u.txLog.clear();
}

void Mcu::setRunGate(RunGate* gate, Nanos limit) {
  if (image_) return;  // the core keeps an image board's time
  gate_ = gate;
  runLimit_ = limit;
  nextDue_ = 0;
}

void Mcu::advanceTo(Nanos t) {
  pollKey_ = -1;  // time moved from outside: the next read is no poll
  devicesDirty_ = true;
  for (;;) {
    processDue();
    while (takeInterrupt()) processDue();
    recomputeNextDue();
    if (now_ >= t) break;
    now_ = std::min(t, nextDue_);
  }
}

void Mcu::service() {
  // Whether nextDue_ is as the last interrupt's entry computed it, with
  // nothing processed since.
  bool exact = false;
  for (;;) {
    processDue();
    exact = false;
    while (takeInterrupt()) {
      exact = nothingDue();
      if (!exact) processDue();
    }
    if (gate_ != nullptr && now_ >= runLimit_) {
      park();
      continue;  // the world may have changed inputs meanwhile
    }
    break;
  }
  if (!exact) recomputeNextDue();
}

void Mcu::processDue() {
  for (int t = 0; t < 3; ++t) updateTimer(t);
  if ((extiPr_ & extiImr_ & 0x3u) != 0 || extiUnrouted_[0] != kNever || extiUnrouted_[1] != kNever)
    checkExtiRouting();
  for (int u = 0; u < 2; ++u) {
    if (usartBusy(usart_[u])) updateUsart(u);
  }
  updateAdc();
  if (devicesDirty_ || deviceDue_ <= now_) {
    // Devices act on no device directly, so the times read here, after each
    // one's own advance, are what recomputeNextDue would read next.
    Nanos due = kNever;
    for (Device* d : devices_) {
      Nanos next = d->nextEventTime();
      if (next <= now_) {
        d->advanceTo(now_);
        next = d->nextEventTime();
      }
      due = std::min(due, next);
    }
    deviceDue_ = due;
    devicesDirty_ = false;
  }
}

Nanos Mcu::unitsNextEvent() const {
  return std::min(runLimit_, unitsOwnNextEvent());
}

Nanos Mcu::unitsOwnNextEvent() const {
  Nanos next = kNever;
  for (int t = 0; t < 3; ++t) next = std::min(next, timerNextEvent(t));
  for (int u = 0; u < 2; ++u) next = std::min(next, usartNextEvent(u));
  next = std::min(next, imageNextEvent());  // the flash interface's end of operation
  // An EXTI line left waiting with its NVIC line off is checked again at its limit.
  for (std::size_t line = 0; line < extiUnrouted_.size(); ++line) {
    if (extiUnrouted_[line] != kNever && !extiUnroutedNoted_[line])
      next = std::min(next, extiUnrouted_[line] + kExtiUnroutedLimit);
  }
  return std::min(next, adcNextEvent());
}

void Mcu::recomputeNextDue() {
  Nanos next = unitsNextEvent();
  if (devicesDirty_) {
    deviceDue_ = kNever;
    for (const Device* d : devices_) deviceDue_ = std::min(deviceDue_, d->nextEventTime());
    devicesDirty_ = false;
  }
  next = std::min(next, deviceDue_);
  nextDue_ = std::max(next, now_ + 1);
  if (next <= now_) nextDue_ = now_;  // something is due right now
}

bool Mcu::nextDueCurrent() const {
  if (nextDue_ == 0 || devicesDirty_) return false;
    // Every change that can move an event sets nextDue_ to 0 (or happens only
    // once it is due), so a value set since then still holds. The sanitizer
    // build checks that against a fresh computation.
#ifndef NDEBUG
  const Nanos fresh = std::min(unitsNextEvent(), deviceDue_);
  // An image board's core also reads the units between its syncs; a due
  // time left early there only costs a pass, one left late would skip an event.
  assert(fresh == nextDue_ || (fresh <= now_ && nextDue_ <= now_) || (image_ && nextDue_ <= fresh));
#endif
  return true;
}

int Mcu::nextInterrupt(int& pre) const {
  std::uint64_t pending = pendingIrqs();
  if (pending == 0) return -1;
  const int preBits = std::clamp(
      static_cast<int>((0x700 - std::min<std::uint32_t>(aircrGroup_, 0x700)) >> 8), 0, 4);
  // The stored byte splits as the group says now: pre-emption above, sub below.
  const int subBits = 4 - preBits;
  int best = -1, bestPre = 0, bestSub = 0;
  for (; pending != 0; pending &= pending - 1) {
    const int irq = __builtin_ctzll(pending);
    const int level = nvic_[irq].priority >> 4;
    const int p = level >> subBits;
    const int sub = level & ((1 << subBits) - 1);
    // Equal priorities: the lower IRQ number enters first.
    if (best < 0 || p < bestPre || (p == bestPre && sub < bestSub) ||
        (p == bestPre && sub == bestSub && irq < best)) {
      best = irq, bestPre = p, bestSub = sub;
    }
  }
  const int running = depth_ > 0 ? activePre_[depth_ - 1] : 256;
  if (bestPre >= running) return -1;
  pre = bestPre;
  return best;
}

bool Mcu::enterInterrupt() {
  // Image boards: the core enters exceptions itself.
  if (primask_ != 0 || image_) return false;
  int bestPre = 0;
  const int best = nextInterrupt(bestPre);
  if (best < 0) return false;
  if (vectors_ == nullptr || vectors_->irq[best] == nullptr ||
      depth_ >= static_cast<int>(activePre_.size())) {
    violation("interrupt " + std::to_string(best) + " enabled without a handler");
    nvic_[best].enabled = false;  // the default handler would hang the board
    nvicEnabled_ &= ~(std::uint64_t{1} << best);
    return false;
  }
  if (depth_ == 0) effect();
  pollKey_ = -1;  // a spin the handler broke into starts its turns afresh
  ++irqCount_[best];
  const Nanos entered = now_;
  now_ += cost::kIrqEntry + cost::handlerCode(best);
  // Everything due has just been processed; with the next due time set the
  // handler's own calls do not come back here for nothing.
  recomputeNextDue();
  activePre_[depth_++] = bestPre;
  vectors_->irq[best]();
  handlerReturned(best);
  --depth_;
  now_ += cost::kIrqExit;
  irqTime_[best] += now_ - entered;
  return true;
}

void Mcu::passBoundary() {
  ++loopPasses_;
  // A pass that changed nothing and looks exactly like the one before means
  // the loop is waiting: move board time to the next thing that can change.
  if (!passEffect_ && passHash_ == prevPassHash_) {
    if (idleSince_ == kNever) idleSince_ = now_;
    skipIdle();
  } else {
    idleSince_ = kNever;
  }
  prevPassHash_ = passHash_;
  passHash_ = 0xCBF29CE484222325ULL;
  passEffect_ = false;
}

void Mcu::skipIdle() {
  for (;;) {
    if (!nextDueCurrent()) recomputeNextDue();
    if (nextDue_ == kNever) return;
    // Two passes alike can still be a loop at work: back-to-back critical
    // sections look the same, and events posted or in hand are RAM the
    // passes do not show.
    if (eventsInHand_ != nullptr && eventsInHand_() != 0) return;
    // The world's step end may be what set the due time: the next event of
    // the board's own.
    const Nanos due = gate_ != nullptr && runLimit_ <= nextDue_
                          ? std::min(unitsOwnNextEvent(), deviceDue_)
                          : nextDue_;
    if (due <= now_) return;  // the pass takes what is due
    if (gate_ == nullptr || due <= runLimit_) {
      now_ = due;
      return;
    }
    // The step ends first. A pass started there would set the loop's phase
    // by where the world happens to stop, so the board waits on without
    // one, unless the world touches an input meanwhile.
    now_ = std::max(now_, runLimit_);
    const std::uint64_t touched = inputsTouched_;
    park();
    nextDue_ = 0;
    if (inputsTouched_ != touched) return;
  }
}

void Mcu::park() {
  runLimit_ = gate_->park(now_);
  pollKey_ = -1;
  devicesDirty_ = true;  // other boards may have put frames on the air
}

void Mcu::notePollMiss(int key, Nanos readyAt) {
  // The same status read twice in a row and still not ready: the firmware
  // spins on it, so nothing else happens until it changes or an event is due.
  // Handlers check several sources once each and never spin.
  if (inHandler() || image_) {
    pollKey_ = -1;
    return;
  }
  if (key == pollKey_ && readyAt != kNever && readyAt > now_) {
    // Skip whole turns of the spin, as long as the last one took: the read
    // that sees the change, or the call that takes the event due, comes at
    // the same time as if every turn had run, wherever the spin began or
    // the world stopped the board.
    const Nanos target = std::min(readyAt, nextDue_);
    const Nanos turn = now_ - pollMissAt_;
    if (turn > 0 && target > now_) {
      now_ += (target - now_ - 1) / turn * turn;
    } else if (turn <= 0) {
      now_ = std::max(now_, target);
    }
  }
  pollKey_ = key;
  pollMissAt_ = now_;
}

void Mcu::violation(std::string what) {
  // A loop repeating the same misuse says nothing new.
  if (what == lastIssue_) return;
  lastIssue_ = what;
  issues_.add(now_, "mcu", std::move(what));
}

void Mcu::lostTick(Nanos pendingSince) {
  const Nanos lost = pendingSince + tim_[0].period;
  if (lost >= stallFrom_ && lost <= stallUntil_) return;
  char text[160];
  std::snprintf(text, sizeof text,
                "TIM1 update from %.3f ms still pending two periods on: the updates after it are "
                "lost ticks",
                static_cast<double>(pendingSince) / 1e6);
  violation(text);
}

void Mcu::handlerReturned(int irq) {
  if (!irqLevel(irq)) {
    irqAgain_[irq] = 0;
    return;
  }
  if (++irqAgain_[irq] != kStormReturns) return;
  violation("interrupt " + std::to_string(irq) + " entered again at once after its handler " +
            "returned, " + std::to_string(kStormReturns) +
            " times in a row (its flag never cleared)");
}

void Mcu::checkExtiRouting() {
  static constexpr std::array<int, 2> kIrq{kExti0Irq, kExti1Irq};
  for (std::size_t line = 0; line < kIrq.size(); ++line) {
    const bool waits = ((extiPr_ & extiImr_) >> line) & 1u;
    if (!waits || ((nvicEnabled_ >> kIrq[line]) & 1u)) {
      extiUnrouted_[line] = kNever;
      extiUnroutedNoted_[line] = false;
      continue;
    }
    if (extiUnrouted_[line] == kNever) extiUnrouted_[line] = now_;
    if (extiUnroutedNoted_[line] || now_ - extiUnrouted_[line] < kExtiUnroutedLimit) continue;
    extiUnroutedNoted_[line] = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "EXTI line %zu pending and unmasked since %.3f ms with its NVIC line (IRQ %d) "
                  "disabled: its interrupt never enters",
                  line, static_cast<double>(extiUnrouted_[line]) / 1e6, kIrq[line]);
    violation(text);
  }
}

void Mcu::nvicPriorityGroup(std::uint32_t group) {
  beginEffect(cost::kConfigCall);
  aircrGroup_ = group & 0x700;
  nextDue_ = 0;
  boundary();
}

void Mcu::nvicInit(std::uint8_t irq, std::uint8_t preemption, std::uint8_t sub, bool enable) {
  beginEffect(cost::kConfigCall);
  if (irq < kHostIrqCount) {
    nvic_[irq].enabled = enable;
    // The IPR byte as the register port's NVIC_Init computes it, with the
    // group in force now.
    if (enable) {
      const std::uint32_t prigroup = (aircrGroup_ >> 8) & 7u;
      const std::uint32_t preBits = prigroup >= 3 ? 7 - prigroup : 4;
      const std::uint32_t subBits = 4 - preBits;
      const std::uint32_t pre = preemption & ((1u << preBits) - 1u);
      const std::uint32_t sb = sub & ((1u << subBits) - 1u);
      nvic_[irq].priority = static_cast<std::uint8_t>(((pre << subBits) | sb) << 4);
    }
    const std::uint64_t bit = std::uint64_t{1} << irq;
    nvicEnabled_ = enable ? nvicEnabled_ | bit : nvicEnabled_ & ~bit;
  }
  nextDue_ = 0;
  boundary();
}

void Mcu::setPrimask(std::uint32_t value) {
  charge(cost::kPrimask);
  pollKey_ = -1;
  if (!inHandler()) {
    if (value) {
      passBoundary();
      // What is due before the mask goes up (the tick the skip moved to)
      // enters first and belongs before the pass that starts here, so the
      // events it posts are taken by this very pass.
      if (primask_ == 0) {
        boundary();
        passEffect_ = false;
      }
    }
    mix((kOpPrimask << 56) ^ value);
  }
  const bool unmasked = primask_ != 0 && (value & 1u) == 0;
  primask_ = value & 1u;
  if (unmasked) {
    // Interrupts that became pending while masked enter at this call.
    bool exact = true;
    while (takeInterrupt()) {
      exact = nothingDue();
      if (!exact) processDue();
    }
    if (!exact) recomputeNextDue();
  }
  boundary();
}

std::uint32_t Mcu::getPrimask() {
  charge(cost::kRegAccess);
  pollKey_ = -1;
  boundary();
  return primask_;
}

std::uint32_t Mcu::regRead(std::uint16_t id) {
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
  charge(cost::kRegAccess);
  std::uint32_t v = 0;
  if (id == HOST_REG_SYST_CTRL) {
    // A delay spins on COUNTFLAG: skip to the wrap that sets it.
    v = systickCtrlRead(false);
    if (v & SysTick_CTRL_COUNTFLAG_Msk) {
      pollKey_ = -1;
    } else {
      notePollMiss(kPollSystickCtrl, systickNextWrap());
    }
  } else {
    pollKey_ = -1;
    if (!systickRead(id, v)) switch (id) {
        case HOST_REG_SCB_VTOR:
          v = vtor_;
          break;
        case HOST_REG_SCB_AIRCR:
          v = 0xFA050000u | aircrGroup_;
          break;
        default:
          break;
      }
  }
  if (!inHandler()) mix((kOpReg << 56) ^ (std::uint64_t(id) << 32) ^ v);
  boundary();
  return v;
}

void Mcu::regWrite(std::uint16_t id, std::uint32_t value) {
  switch (id) {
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
  if (!systickWrite(id, value)) switch (id) {
      case HOST_REG_SCB_VTOR:
        vtor_ = value;
        break;
      case HOST_REG_SCB_AIRCR:
        if ((value >> 16) == 0x05FA) aircrGroup_ = value & 0x700;
        break;
      default:
        break;
    }
  boundary();
}

}  // namespace rfkit::sim
