// Simulated STM32F103. TIM1-TIM3: time base, update interrupts and input capture.
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <optional>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

namespace {

struct PinRef {
  Port port;
  int pin;
};

// The input pin of a timer channel (1..4) under the AFIO remaps; none for
// a reserved remap code.
std::optional<PinRef> timerPin(int tim, int channel, std::uint32_t mapr) {
  const int i = channel - 1;
  switch (tim) {
    case 0:
      return PinRef{PA, 8 + i};
    case 1: {
      const std::uint32_t r = (mapr >> 8) & 3u;  // TIM2_REMAP
      static constexpr PinRef kLow[2][2] = {{{PA, 0}, {PA, 1}}, {{PA, 15}, {PB, 3}}};
      static constexpr PinRef kHigh[2][2] = {{{PA, 2}, {PA, 3}}, {{PB, 10}, {PB, 11}}};
      return i < 2 ? kLow[r & 1u][i] : kHigh[(r >> 1) & 1u][i - 2];
    }
    case 2: {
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

}  // namespace

void Mcu::captureEdge(int tim, int channel) {
  if (!tim_[tim].enabled || channel < 1 || channel > 4) return;
  ++inputsTouched_;
  latchCapture(tim, channel, now_);
}

std::uint16_t Mcu::timerCount(const Timer& t, Nanos at) const {
  if (!t.enabled) return static_cast<std::uint16_t>(t.stoppedCount);
  // Timer clocks are 72 MHz on both buses (APB1 timers run at twice PCLK1).
  const Nanos counts = (std::max(at, t.start) - t.start) * 72 / 1000 / (t.psc + 1u);
  return static_cast<std::uint16_t>(counts % (t.arr + 1u));
}

void Mcu::latchCapture(int tim, int channel, Nanos at) {
  Timer& t = tim_[tim];
  const auto flag = static_cast<std::uint16_t>(1u << channel);
  // A capture over an unread one sets CCxOF (SR bits 9-12).
  if (t.sr & flag) t.sr |= static_cast<std::uint16_t>(flag << 8);
  t.ccr[channel] = timerCount(t, at);
  t.sr |= flag;
  nextDue_ = 0;
}

void Mcu::inputEdge(Port port, int pin, bool level, Nanos at) {
  if (!captureArmed_) return;  // every output edge passes here: the bit-banged LCD bus
  for (int tim = 0; tim < 3; ++tim) {
    Timer& t = tim_[tim];
    if (!timerClocked(tim)) continue;
    for (int ch = 1; ch <= 4; ++ch) {
      if (!t.ccEnabled[ch] || t.ccs[ch] == 0 || t.ccs[ch] > 2) continue;
      // CCxS = 2 takes the other input of the channel pair (1-2, 3-4).
      const int source = t.ccs[ch] == 1 ? ch : ((ch - 1) ^ 1) + 1;
      const auto where = timerPin(tim, source, mapr_);
      if (!where || where->port != port || where->pin != pin) continue;
      if (level == t.falling[ch]) continue;  // not the active edge
      if (++t.icEdges[ch] < t.icEvery[ch]) continue;
      t.icEdges[ch] = 0;
      latchCapture(tim, ch, at);
    }
  }
}

bool Mcu::timerClocked(int tim) const {
  if (tim == 0) return (apb2_ & RCC_APB2Periph_TIM1) != 0;
  return (apb1_ & (tim == 1 ? RCC_APB1Periph_TIM2 : RCC_APB1Periph_TIM3)) != 0;
}

void Mcu::timTimeBase(int tim, std::uint16_t prescaler, std::uint16_t period,
                      std::uint8_t repetition) {
  beginEffect(cost::kConfigCall);
  if (!timerClocked(tim)) {
    violation("TIM" + std::to_string(tim + 1) + " time base set with its clock off");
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
    violation(name + " input capture set with its clock off");
  } else if ((channel & 3u) != 0 || channel > 12) {
    violation(name + " input capture on channel code " + std::to_string(channel));
  } else if ((selection & 3u) == 0 || (selection & 3u) == 3) {
    violation(name + " input capture selection " + std::to_string(selection) + " is no pin input");
  } else {
    Timer& t = tim_[tim];
    const int ch = channel / 4 + 1;
    t.ccs[ch] = static_cast<std::uint8_t>(selection & 3u);
    t.falling[ch] = (polarity & 0x2u) != 0;
    t.icEvery[ch] = static_cast<std::uint8_t>(1u << ((prescaler >> 2) & 3u));
    t.icEdges[ch] = 0;
    t.ccEnabled[ch] = true;
    captureArmed_ = true;
    updateNotify();
  }
  boundary();
}

void Mcu::timIt(int tim, std::uint16_t it, bool on) {
  beginEffect(cost::kDataAccess);
  Timer& t = tim_[tim];
  t.dier = on ? static_cast<std::uint16_t>(t.dier | it) : static_cast<std::uint16_t>(t.dier & ~it);
  nextDue_ = 0;
  boundary();
}

void Mcu::timEnable(int tim, bool on) {
  beginEffect(cost::kDataAccess);
  Timer& t = tim_[tim];
  if (!timerClocked(tim)) {
    violation("TIM" + std::to_string(tim + 1) + " enabled with its clock off");
    boundary();
    return;
  }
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
  charge(cost::kFlagRead);
  updateTimer(tim);
  const Timer& t = tim_[tim];
  const bool v = (t.sr & it) && (t.dier & it);
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(tim) << 20) ^ (it << 1) ^ v);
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
  charge(cost::kDataAccess);
  pollKey_ = -1;
  const std::uint16_t v = (channel >= 1 && channel <= 4) ? tim_[tim].ccr[channel] : 0;
  // Reading CCRx clears CCxIF.
  if (channel >= 1 && channel <= 4) tim_[tim].sr &= static_cast<std::uint16_t>(~(1u << channel));
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(tim) << 24) ^ v);
  boundary();
  return v;
}

}  // namespace rfkit::sim
