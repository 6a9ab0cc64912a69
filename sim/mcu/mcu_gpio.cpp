// Simulated STM32F103. GPIO ports, the AFIO remaps and EXTI lines.
#include <mcu.h>  // the contract constants (platform/include)

#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

namespace {

int lineIndex(std::uint32_t line) {
  for (int i = 0; i < 20; ++i) {
    if (line & (1u << i)) return i;
  }
  return 0;
}

}  // namespace

void Mcu::subscribePin(Port port, int pin, Device* device) {
  gpio_[port].pins[pin].listeners.push_back(device);
}

void Mcu::recordPin(Port port, int pin) {
  auto& p = gpio_[port].pins[pin];
  if (!p.record) {
    p.record = true;
    p.timeline.push_back({now_, outputLevel(port, pin)});
  }
}

const std::vector<PinEdge>& Mcu::pinTimeline(Port port, int pin) const {
  return gpio_[port].pins[pin].timeline;
}

bool Mcu::outputLevel(Port port, int pin) const {
  // A pin the debug port holds sits at its internal pull: down on SWCLK, up elsewhere.
  if (debugPortHolds(port, pin)) return !(port == PA && pin == 14);
  return (gpio_[port].odr >> pin) & 1u;
}

bool Mcu::pinLevel(Port port, int pin) const {
  const PinState& p = gpio_[port].pins[pin];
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
  const Nanos at = edgeAt_ != kNever ? std::min(edgeAt_, now_) : now_;
  if (probe_ != nullptr) probe_->pinChanged(port, pin, after, at);
  inputEdge(port, pin, after, at);
  if (extiPort_[pin] != port) return;
  const std::uint32_t bit = 1u << pin;
  if ((after && (extiRtsr_ & bit)) || (!after && (extiFtsr_ & bit))) {
    extiPr_ |= bit;
    nextDue_ = 0;
  }
}

void Mcu::driveInput(Port port, int pin, bool level) {
  const bool before = pinLevel(port, pin);
  auto& p = gpio_[port].pins[pin];
  p.driven = true;
  p.drivenLevel = level;
  noteInput(port, pin, before);
}

void Mcu::driveInputAt(Port port, int pin, bool level, Nanos t) {
  edgeAt_ = t;
  driveInput(port, pin, level);
  edgeAt_ = kNever;
}

void Mcu::releaseInput(Port port, int pin) {
  const bool before = pinLevel(port, pin);
  gpio_[port].pins[pin].driven = false;
  noteInput(port, pin, before);
}

void Mcu::outputChanged(int port, int pin, bool before) {
  const bool after = outputLevel(static_cast<Port>(port), pin);
  if (before == after) return;
  auto& p = gpio_[port].pins[pin];
  if (p.record) p.timeline.push_back({now_, after});
  // An input's pull lives in ODR too; noteInput reports what the pin shows.
  if (probe_ != nullptr && (p.mode & 0x10))
    probe_->pinChanged(static_cast<Port>(port), pin, after, now_);
  // The input stage still sees an output pin: a timer captures its own edges.
  inputEdge(static_cast<Port>(port), pin, after, now_);
  // A device whose next event moves earlier says so (rescheduleDevices).
  for (Device* d : p.listeners) d->onPinChange(static_cast<Port>(port), pin, after, now_);
}

bool Mcu::debugPortHolds(int port, int pin) const {
  const bool swd = port == PA && (pin == 13 || pin == 14);
  const bool jtag = (port == PA && pin == 15) || (port == PB && pin == 3);
  const bool njtrst = port == PB && pin == 4;
  if (!swd && !jtag && !njtrst) return false;
  switch ((mapr_ >> 24) & 7u) {
    case 1:  // full SWJ without NJTRST
      return !njtrst;
    case 2:  // JTAG-DP off, SW-DP on
      return swd;
    case 4:  // both off
      return false;
    default:  // reset state (and the reserved codes): full SWJ
      return true;
  }
}

void Mcu::gpioInit(int port, std::uint16_t pins, std::uint8_t mode, std::uint8_t speed) {
  (void)speed;
  beginEffect(cost::kConfigCall);
  if ((apb2_ & (RCC_APB2Periph_GPIOA << port)) == 0) {
    violation("GPIO_Init on a port whose clock is off");
  }
  for (int pin = 0; pin < 16; ++pin) {
    if (!(pins & (1u << pin))) continue;
    const Port p = static_cast<Port>(port);
    if ((mode & 0x10) && debugPortHolds(port, pin)) {
      violation(std::string("P") + char('A' + port) + std::to_string(pin) +
                " set up as an output while the debug port holds it");
    }
    const bool inBefore = pinLevel(p, pin);
    const bool outBefore = outputLevel(p, pin);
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
  const std::uint8_t v = pin != 0 && pinLevel(static_cast<Port>(port), __builtin_ctz(pin)) ? 1 : 0;
  if (!inHandler()) mix((kOpGpioRead << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

std::uint8_t Mcu::gpioReadOutput(int port, std::uint16_t pin) {
  now_ += cost::kGpioAccess;
  pollKey_ = -1;
  const std::uint8_t v = (gpio_[port].odr & pin) ? 1 : 0;
  if (!inHandler()) mix((kOpGpioOut << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

void Mcu::gpioWrite(int port, std::uint16_t pins, bool high) {
  beginEffect(cost::kGpioAccess);
  for (unsigned held = pins; held != 0; held &= held - 1) {
    const int pin = __builtin_ctz(held);
    if (debugPortHolds(port, pin)) {
      violation(std::string("P") + char('A' + port) + std::to_string(pin) +
                " written while the debug port holds it (the pin does not follow)");
    }
  }
  const std::uint16_t before = gpio_[port].odr;
  gpio_[port].odr =
      high ? static_cast<std::uint16_t>(before | pins) : static_cast<std::uint16_t>(before & ~pins);
  for (unsigned changed = gpio_[port].odr ^ before; changed != 0; changed &= changed - 1) {
    const int pin = __builtin_ctz(changed);
    if (gpio_[port].pins[pin].mode & 0x10) outputChanged(port, pin, (before >> pin) & 1u);
  }
  boundary();
}

void Mcu::afioRemap(std::uint32_t remap, bool on) {
  beginEffect(cost::kConfigCall);
  if ((apb2_ & RCC_APB2Periph_AFIO) == 0) {
    violation("AFIO remap with the AFIO clock off (the write is lost)");
  } else if ((remap & 0xC0000000u) == 0) {  // MAPR2 has nothing on this part
    // The library's code: value in bits 15:0, kind in 21:20, the shift of a
    // two-bit field in 19:16.
    const std::uint32_t value = remap & 0xFFFFu;
    std::uint32_t field = value, bits = value;
    switch (remap & 0x00300000u) {
      case 0x00100000u:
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
    // Pins the SWJ_CFG change hands over (or takes back) show their new level.
    std::array<std::pair<Port, int>, 5> debugPins{{{PA, 13}, {PA, 14}, {PA, 15}, {PB, 3}, {PB, 4}}};
    std::array<bool, 5> before{};
    for (std::size_t i = 0; i < debugPins.size(); ++i) {
      before[i] = outputLevel(debugPins[i].first, debugPins[i].second);
    }
    mapr_ = (mapr_ & ~field) | (on ? bits : 0u);
    for (std::size_t i = 0; i < debugPins.size(); ++i) {
      const auto [port, pin] = debugPins[i];
      if (gpio_[port].pins[pin].mode & 0x10) outputChanged(port, pin, before[i]);
    }
  }
  boundary();
}

void Mcu::afioExtiLine(std::uint8_t portSource, std::uint8_t pinSource) {
  beginEffect(cost::kConfigCall);
  if (pinSource < 16) extiPort_[pinSource] = portSource;
  boundary();
}

void Mcu::extiInit(std::uint32_t lines, std::uint8_t mode, std::uint8_t trigger, bool enable) {
  beginEffect(cost::kConfigCall);
  if (!enable) {
    extiImr_ &= ~lines;
  } else {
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

bool Mcu::extiIrqLevel(std::uint32_t lines) const {
  return (extiPr_ & extiImr_ & lines) != 0;
}

bool Mcu::extiPending(std::uint32_t line) {
  now_ += cost::kFlagRead;
  const bool v = (extiPr_ & extiImr_ & line) != 0;
  if (!inHandler()) mix((kOpFlag << 56) ^ (line << 1) ^ v);
  notePollMiss(kPollExti + lineIndex(line), kNever);
  boundary();
  return v;
}

void Mcu::extiClear(std::uint32_t line) {
  beginEffect(cost::kFlagRead);
  extiPr_ &= ~line;
  boundary();
}

}  // namespace rfkit::sim
