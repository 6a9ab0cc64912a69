// Simulated STM32F103. GPIO ports, the AFIO remaps and EXTI lines.
#include <mcu.h>  // the contract constants (platform/include)

#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

namespace {

// Returns the index of the lowest set bit among bits 0 to 19, so a one-line EXTI mask maps to its
// line number: 0x40 gives 6. An empty mask, or one with only higher bits set, gives 0.
int lineIndex(std::uint32_t line) {
  for (int i = 0; i < 20; ++i) {
    if (line & (1u << i)) return i;
  }
  return 0;
}

}  // namespace

// Each call appends the device, so subscribing one device twice makes it get every change twice.
// The pin is also marked watched, and updateNotify is called after the watched mask changes.
void Mcu::subscribePin(Port port, int pin, Device* device) {
  pins_[port][pin].listeners.push_back(device);
  gpio_[port].watched |= static_cast<std::uint16_t>(1u << pin);
  updateNotify();
}

// Only sets the bit in pullUps. The pin's current level is not re-evaluated here.
void Mcu::setBoardPullUp(Port port, int pin) {
  gpio_[port].pullUps |= static_cast<std::uint16_t>(1u << pin);
}

// Recording starts once. The first call stores the current output level at now_ as the timeline's
// first entry, and later calls do nothing. The pin is marked both watched and recorded, so
// outputsChanged appends its later edges.
void Mcu::recordPin(Port port, int pin) {
  auto& p = pins_[port][pin];
  if (!p.record) {
    p.record = true;
    p.timeline.push_back({now_, outputLevel(port, pin)});
    gpio_[port].watched |= static_cast<std::uint16_t>(1u << pin);
    gpio_[port].recorded |= static_cast<std::uint16_t>(1u << pin);
    updateNotify();
  }
}

// Returns the live vector, which keeps growing while the pin is being recorded.
const std::vector<PinEdge>& Mcu::pinTimeline(Port port, int pin) const {
  return pins_[port][pin].timeline;
}

// An external driver wins. Otherwise pull-down and analog modes read low, and every other undriven
// mode reads high. Only the inputLevels bit changes here; reporting an edge is left to noteInput.
void Mcu::updateInputLevel(int port, int pin) {
  const PinState& p = pins_[port][pin];
  bool level = true;  // a floating line with nothing on it idles here high
  if (p.driven) {
    level = p.drivenLevel;
  } else if (p.mode == GPIO_Mode_IPD || p.mode == GPIO_Mode_AIN) {
    level = false;
  }
  const auto bit = static_cast<std::uint16_t>(1u << pin);
  auto& levels = gpio_[port].inputLevels;
  levels = static_cast<std::uint16_t>(level ? levels | bit : levels & ~bit);
}

// Compares the level after a change with the level the caller captured before it, and does nothing
// when they are equal. The EXTI line with the same number as the pin pends only when AFIO routes
// that line to this port and the trigger for this edge direction is set. nextDue_ is then set to
// 0, the earliest possible due time.
void Mcu::noteInput(Port port, int pin, bool before) {
  const bool after = pinLevel(port, pin);
  if (before == after) return;
  ++inputsTouched_;
  // The edge time is the earlier of the time given to driveInputAt and now_. For example, edgeAt_
  // 900 with now_ 1000 gives 900, while edgeAt_ 1200 gives 1000. Without driveInputAt it is just
  // now_.
  const Nanos at = edgeAt_ != kNever ? std::min(edgeAt_, now_) : now_;
  if (probe_ != nullptr) probe_->pinChanged(port, pin, after, at);
  inputEdge(port, pin, after, at);
  // extiPort_ is indexed by pin number, so line n serves pin n of one port only.
  if (extiPort_[pin] != port) return;
  const std::uint32_t bit = 1u << pin;
  if ((after && (extiRtsr_ & bit)) || (!after && (extiFtsr_ & bit))) {
    extiPr_ |= bit;
    nextDue_ = 0;
  }
}

void Mcu::driveInput(Port port, int pin, bool level) {
  // The level is read before the pin state changes, so noteInput sees the transition.
  const bool before = pinLevel(port, pin);
  auto& p = pins_[port][pin];
  p.driven = true;
  p.drivenLevel = level;
  updateInputLevel(port, pin);
  noteInput(port, pin, before);
}

void Mcu::driveInputAt(Port port, int pin, bool level, Nanos t) {
  // edgeAt_ holds the given time only for this one call. It is reset to kNever so later plain
  // driveInput calls use now_.
  edgeAt_ = t;
  driveInput(port, pin, level);
  edgeAt_ = kNever;
}

// After release the pin falls back to the level its mode gives. A pin driven low in a pull-up or
// floating mode therefore reads high again and reports a rising edge.
void Mcu::releaseInput(Port port, int pin) {
  const bool before = pinLevel(port, pin);
  pins_[port][pin].driven = false;
  updateInputLevel(port, pin);
  noteInput(port, pin, before);
}

// The output-side counterpart of noteInput. It does nothing if outputLevel is unchanged. Otherwise
// it appends to the timeline when recording, tells the probe only for output modes (mode bit
// 0x10), feeds inputEdge, and calls every listener in subscription order.
void Mcu::outputChanged(int port, int pin, bool before) {
  const bool after = outputLevel(static_cast<Port>(port), pin);
  if (before == after) return;
  auto& p = pins_[port][pin];
  if (p.record) p.timeline.push_back({now_, after});
  // An input's pull lives in ODR too; noteInput reports what the pin shows.
  if (probe_ != nullptr && (p.mode & 0x10))
    probe_->pinChanged(static_cast<Port>(port), pin, after, now_);
  // The input stage still sees an output pin: a timer captures its own edges.
  inputEdge(static_cast<Port>(port), pin, after, now_);
  // A device whose next event moves earlier says so (rescheduleDevices).
  for (Device* d : p.listeners) d->onPinChange(static_cast<Port>(port), pin, after, now_);
}

// Reads SWJ_CFG from mapr_ bits 26:24. The held masks are PA13 and PA14 = 0x6000, PA15 = 0x8000,
// PB3 = 0x0008 and PB4 = 0x0010.
void Mcu::updateDebugPins() {
  // SWJ_CFG: which of SW-DP (PA13-14), JTAG (PA15, PB3) and NJTRST (PB4) keep their pins.
  bool swd = true, jtag = true, njtrst = true;
  switch ((mapr_ >> 24) & 7u) {
    case 1:  // full SWJ without NJTRST
      njtrst = false;
      break;
    case 2:  // JTAG-DP off, SW-DP on
      jtag = njtrst = false;
      break;
    case 4:  // both off
      swd = jtag = njtrst = false;
      break;
    default:  // reset state (and the reserved codes): full SWJ
      break;
  }
  GpioPort& a = gpio_[PA];
  GpioPort& b = gpio_[PB];
  // For example, code 2 gives a.held 0x6000 and b.held 0. Then a.heldLevels is 0x2000, so PA13
  // sits high and PA14 low.
  a.held = static_cast<std::uint16_t>((swd ? 0x6000u : 0u) | (jtag ? 0x8000u : 0u));
  b.held = static_cast<std::uint16_t>((jtag ? 0x0008u : 0u) | (njtrst ? 0x0010u : 0u));
  // A held pin sits at its internal pull: down on SWCLK (PA14), up elsewhere.
  a.heldLevels = static_cast<std::uint16_t>(a.held & ~0x4000u);
  b.heldLevels = b.held;
  updateNotify();
}

void Mcu::gpioInit(int port, std::uint16_t pins, std::uint8_t mode, std::uint8_t speed) {
  // A port with its clock off is reported, but the pins are still configured.
  beginEffect(cost::kConfigCall);
  if ((apb2_ & (RCC_APB2Periph_GPIOA << port)) == 0) {
    violation("GPIO_Init on a port whose clock is off");
  }
  for (int pin = 0; pin < 16; ++pin) {
    if (!(pins & (1u << pin))) continue;
    // Speed is kept only for output modes, so an input pin stores 0, and a later CRL/CRH read
    // shows MODE 00 for it.
    pins_[port][pin].speed = static_cast<std::uint8_t>((mode & 0x10) ? (speed & 3u) : 0u);
    applyPinMode(port, pin, mode);
  }
  boundary();
}

void Mcu::applyPinMode(int port, int pin, std::uint8_t mode) {
  const Port p = static_cast<Port>(port);
  // Turning a debug-held pin into an output is reported, but the mode is still applied.
  if ((mode & 0x10) && debugPortHolds(port, pin)) {
    violation(std::string("P") + char('A' + port) + std::to_string(pin) +
              " set up as an output while the debug port holds it");
  }
  // Both levels are captured before anything changes, so outputChanged and noteInput at the end
  // compare against the pre-change state.
  const bool inBefore = pinLevel(p, pin);
  const bool outBefore = outputLevel(p, pin);
  GpioPort& g = gpio_[port];
  const auto bit = static_cast<std::uint16_t>(1u << pin);
  pins_[port][pin].mode = mode;
  frameRoute_.port = -1;
  g.outputs = static_cast<std::uint16_t>((mode & 0x10) ? g.outputs | bit : g.outputs & ~bit);
  updateInputLevel(port, pin);
  // The pull direction of an input lives in the output register.
  if (mode == GPIO_Mode_IPU) g.odr |= bit;
  if (mode == GPIO_Mode_IPD) g.odr &= static_cast<std::uint16_t>(~bit);
  outputChanged(port, pin, outBefore);
  noteInput(p, pin, inBefore);
}

std::uint8_t Mcu::gpioReadInput(int port, std::uint16_t pin) {
  charge(cost::kGpioAccess);
  pollKey_ = -1;
  // Only the lowest set bit of the mask is read, so 0x0030 reads pin 4. A zero mask returns 0
  // without reading.
  const std::uint8_t v = pin != 0 && pinLevel(static_cast<Port>(port), __builtin_ctz(pin)) ? 1 : 0;
  // Outside a handler, the operation, port, mask and result are folded into a running value
  // through mix.
  if (!inHandler()) mix((kOpGpioRead << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

std::uint8_t Mcu::gpioReadOutput(int port, std::uint16_t pin) {
  charge(cost::kGpioAccess);
  pollKey_ = -1;
  // Reads the ODR latch, not the pin. With several pins in the mask, any set bit among them gives
  // 1.
  const std::uint8_t v = (gpio_[port].odr & pin) ? 1 : 0;
  if (!inHandler()) mix((kOpGpioOut << 56) ^ (std::uint64_t(port) << 40) ^ (pin << 8) ^ v);
  boundary();
  return v;
}

void Mcu::heldPinsWritten(int port, std::uint16_t pins) {
  // Reports one violation per held pin, lowest first. gpioWrite still updates ODR afterwards.
  for (unsigned held = pins; held != 0; held &= held - 1) {
    const int pin = __builtin_ctz(held);
    violation(std::string("P") + char('A' + port) + std::to_string(pin) +
              " written while the debug port holds it (the pin does not follow)");
  }
}

void Mcu::outputsChanged(int port, std::uint16_t changed, std::uint16_t odrBefore) {
  GpioPort& g = gpio_[port];
  for (unsigned m = changed; m != 0; m &= m - 1) {
    const int pin = __builtin_ctz(m);
    // A held pin's level may not follow ODR, so it goes through outputChanged, which compares the
    // real output level with the old ODR bit.
    if ((g.held >> pin) & 1u) {
      outputChanged(port, pin, (odrBefore >> pin) & 1u);
      continue;
    }
    // A free output pin shows ODR: it just flipped.
    const bool level = (g.odr >> pin) & 1u;
    PinState& p = pins_[port][pin];
    if ((g.recorded >> pin) & 1u) p.timeline.push_back({now_, level});
    // The probe and inputEdge are reached on this fast path only when watchAll_ is set. The
    // listeners are always called.
    if (watchAll_) {
      if (probe_ != nullptr) probe_->pinChanged(static_cast<Port>(port), pin, level, now_);
      inputEdge(static_cast<Port>(port), pin, level, now_);
    }
    for (Device* d : p.listeners) d->onPinChange(static_cast<Port>(port), pin, level, now_);
  }
}

void Mcu::gpioWrite(int port, std::uint16_t pins, bool high) {
  beginEffect(cost::kGpioAccess);
  ++pinWrites_;
  GpioPort& g = gpio_[port];
  if ((pins & g.held) != 0) heldPinsWritten(port, pins & g.held);
  const std::uint16_t before = g.odr;
  g.odr =
      high ? static_cast<std::uint16_t>(before | pins) : static_cast<std::uint16_t>(before & ~pins);
  // Only output pins that someone watches need more than the new ODR.
  const auto changed = static_cast<std::uint16_t>((g.odr ^ before) & g.outputs & g.notify);
  if (changed != 0) outputsChanged(port, changed, before);
  boundary();
}

void Mcu::afioRemap(std::uint32_t remap, bool on) {
  beginEffect(cost::kConfigCall);
  // With the AFIO clock off, no remap is applied. The same happens when bits 31:30 of the code are
  // set.
  if ((apb2_ & RCC_APB2Periph_AFIO) == 0) {
    violation("AFIO remap with the AFIO clock off (the write is lost)");
  } else if ((remap & 0xC0000000u) == 0) {  // MAPR2 has nothing on this part
    // The library's code: value in bits 15:0, kind in 21:20, the shift of a
    // two-bit field in 19:16.
    const std::uint32_t value = remap & 0xFFFFu;
    std::uint32_t field = value, bits = value;
    // For example, kind 0x00100000 with shift 5 and value 0x0040 gives field 0x60 and bits 0x40.
    // Kind 0x00300000 with value 0x0200 gives bits 0x02000000, which is SWJ_CFG code 2. Any other
    // kind uses the value as the field itself.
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
    // Clearing the field first means that on=false leaves it zero. It also means a two-bit field
    // is replaced rather than ORed into.
    applyMapr((mapr_ & ~field) | (on ? bits : 0u));
  }
  boundary();
}

void Mcu::applyMapr(std::uint32_t mapr) {
  // Pins the SWJ_CFG change hands over (or takes back) show their new level.
  std::array<std::pair<Port, int>, 5> debugPins{{{PA, 13}, {PA, 14}, {PA, 15}, {PB, 3}, {PB, 4}}};
  std::array<bool, 5> before{};
  for (std::size_t i = 0; i < debugPins.size(); ++i) {
    before[i] = outputLevel(debugPins[i].first, debugPins[i].second);
  }
  mapr_ = mapr;
  updateDebugPins();
  for (std::size_t i = 0; i < debugPins.size(); ++i) {
    const auto [port, pin] = debugPins[i];
    if (pins_[port][pin].mode & 0x10) outputChanged(port, pin, before[i]);
  }
}

void Mcu::afioExtiLine(std::uint8_t portSource, std::uint8_t pinSource) {
  beginEffect(cost::kConfigCall);
  // portSource is stored without a range check. A pinSource of 16 or more is ignored.
  if (pinSource < 16) extiPort_[pinSource] = portSource;
  boundary();
}

void Mcu::extiInit(std::uint32_t lines, std::uint8_t mode, std::uint8_t trigger, bool enable) {
  beginEffect(cost::kConfigCall);
  if (!enable) {
    // Disabling clears only the interrupt mask; the trigger bits are left as they were.
    extiImr_ &= ~lines;
  } else {
    // A mode other than EXTI_Mode_Interrupt leaves IMR unchanged and does not touch EMR.
    if (mode == EXTI_Mode_Interrupt) extiImr_ |= lines;
    // Both trigger bits are cleared before being set, so an unrecognised trigger value leaves the
    // line with no edge trigger at all.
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
  charge(cost::kFlagRead);
  // Needs the bit set in both PR and IMR, so a line pended while masked reads false here.
  const bool v = (extiPr_ & extiImr_ & line) != 0;
  if (!inHandler()) mix((kOpFlag << 56) ^ (line << 1) ^ v);
  // The poll key is based on the lowest line in the mask.
  notePollMiss(kPollExti + lineIndex(line), kNever);
  boundary();
  return v;
}

void Mcu::extiClear(std::uint32_t line) {
  beginEffect(cost::kFlagRead);
  // Clears the given PR bits, with no check against the line mask.
  extiPr_ &= ~line;
  boundary();
}

}  // namespace rfkit::sim
