// Simulated STM32F103. Register front of the GPIO ports, AFIO and EXTI.
#include <mcu.h>  // the contract constants (platform/include)

#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

constexpr std::uint32_t kExtiLines = 0x7FFFF;  // lines 0..18
constexpr std::uint32_t kMaprSwj = 7u << 24;   // SWJ_CFG: write-only
// The writable MAPR bits: bits 20:0 plus SWJ_CFG.
constexpr std::uint32_t kMaprBits = 0x001FFFFF | kMaprSwj;

std::string pinName(int port, int pin) {
  return std::string("P") + char('A' + port) + std::to_string(pin);
}

}  // namespace

// CRL/CRH are rebuilt from each pin's mode and speed rather than stored. For example, mode 0x18
// with speed 3 gives nibble 0xB, and mode 0x04 gives 0x4. CRH (offset 0x04) covers pins 8 to 15.
std::uint32_t Mcu::gpioRegRead(int port, std::uint32_t o, bool peek, bool& ok) {
  (void)peek;  // no GPIO read has a side effect
  const GpioPort& g = gpio_[port];
  switch (o) {
    case 0x00:
    case 0x04: {
      std::uint32_t v = 0;
      for (int i = 0; i < 8; ++i) {
        const PinState& p = pins_[port][(o == 0x04 ? 8 : 0) + i];
        // CNFy is the contract mode's bits 3:2; MODEy the output speed.
        const std::uint32_t nibble = (p.mode & 0x0Cu) | ((p.mode & 0x10u) ? p.speed : 0u);
        v |= nibble << (4 * i);
      }
      return v;
    }
    case 0x08:
      return inputRegister(g);
    case 0x0C:
      return g.odr;
    case 0x10:  // BSRR, BRR: write-only
    case 0x14:
      return 0;
    case 0x18:
      // LCKR is kept as plain memory at the port's base address plus 0x18.
      return plainRead(0x40010800 + 0x400u * port + o);
    default:
      ok = false;
      return 0;
  }
}

void Mcu::gpioRegWrite(int port, std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  GpioPort& g = gpio_[port];
  // Set and reset each go through gpioWrite, so each carries its own cost and notifications. Every
  // pull-mode pin touched is then re-applied as IPU or IPD according to its new ODR bit.
  auto writeOdr = [&](std::uint16_t set, std::uint16_t reset) {
    if (set != 0) gpioWrite(port, set, true);
    if (reset != 0) gpioWrite(port, reset, false);
    // An input with pull takes its direction from the output latch.
    for (unsigned m = set | reset; m != 0; m &= m - 1) {
      const int pin = __builtin_ctz(m);
      const std::uint8_t mode = pins_[port][pin].mode;
      if (mode == GPIO_Mode_IPU || mode == GPIO_Mode_IPD)
        applyPinMode(port, pin, ((g.odr >> pin) & 1u) ? GPIO_Mode_IPU : GPIO_Mode_IPD);
    }
  };
  switch (o) {
    case 0x00:
    case 0x04: {
      // A write equal to the current value does nothing: no clock check and no mode change.
      const std::uint32_t before = gpioRegRead(port, o, true, ok);
      if (before == v) return;
      if ((apb2_ & (RCC_APB2Periph_GPIOA << port)) == 0) {
        violation("GPIO_Init on a port whose clock is off");
      }
      for (int i = 0; i < 8; ++i) {
        const std::uint32_t nibble = (v >> (4 * i)) & 0xFu;
        // Only pins whose nibble changed are reconfigured.
        if (nibble == ((before >> (4 * i)) & 0xFu)) continue;
        const int pin = (o == 0x04 ? 8 : 0) + i;
        const std::uint32_t cnf = nibble >> 2, speed = nibble & 3u;
        std::uint8_t mode = 0;
        // A nonzero MODE makes the pin an output whose CNF sits in mode bits 3:2. With MODE 00,
        // CNF selects analog, floating or pull, and the pull direction is taken from the current
        // ODR bit.
        if (speed != 0) {
          mode = static_cast<std::uint8_t>(0x10u | (cnf << 2));
        } else if (cnf == 0) {
          mode = GPIO_Mode_AIN;
        } else if (cnf == 1) {
          mode = GPIO_Mode_IN_FLOATING;
        } else if (cnf == 2) {
          mode = ((g.odr >> pin) & 1u) ? GPIO_Mode_IPU : GPIO_Mode_IPD;
        } else {
          violation(pinName(port, pin) + " set to the reserved input configuration");
          mode = GPIO_Mode_IN_FLOATING;
        }
        pins_[port][pin].speed = static_cast<std::uint8_t>(speed);
        applyPinMode(port, pin, mode);
      }
      return;
    }
    case 0x08:  // IDR: read-only
      return;
    case 0x0C: {
      const auto odr = static_cast<std::uint16_t>(v);
      // The new value is split into the bits to set and the bits to clear. For example, ODR 0x0005
      // written with 0x0006 gives set 0x0002 and reset 0x0001.
      writeOdr(static_cast<std::uint16_t>(odr & ~g.odr), static_cast<std::uint16_t>(g.odr & ~odr));
      return;
    }
    case 0x10: {
      const auto set = static_cast<std::uint16_t>(v);
      // BS wins over BR for the same pin.
      writeOdr(set, static_cast<std::uint16_t>((v >> 16) & ~set));
      return;
    }
    case 0x14:
      writeOdr(0, static_cast<std::uint16_t>(v));
      return;
    case 0x18:
      // The write is reported but still stored, so it reads back.
      violation(std::string("GPIO") + char('A' + port) +
                "_LCKR written (the configuration lock is not modelled)");
      plainWrite(0x40010800 + 0x400u * port + o, v);
      return;
    default:
      ok = false;
      return;
  }
}

std::uint32_t Mcu::afioRegRead(std::uint32_t o, bool peek, bool& ok) {
  (void)peek;
  switch (o) {
    case 0x00:
      return plainRead(0x40010000);
    case 0x04:
      return mapr_ & ~kMaprSwj;  // SWJ_CFG reads back as 0
    case 0x08:
    case 0x0C:
    case 0x10:
    case 0x14: {
      std::uint32_t v = 0;
      const std::uint32_t first = (o - 0x08);  // 4 lines per register
      for (std::uint32_t i = 0; i < 4; ++i) v |= std::uint32_t{extiPort_[first + i]} << (4 * i);
      return v;
    }
    case 0x1C:  // MAPR2: nothing to remap on this density
      return 0;
    default:
      ok = false;
      return 0;
  }
}

void Mcu::afioRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  switch (o) {
    case 0x00:
      // Only the low 8 bits of EVCR are kept.
      plainWrite(0x40010000, v & 0xFFu);
      return;
    case 0x04:
      if ((apb2_ & RCC_APB2Periph_AFIO) == 0) {
        violation("AFIO remap with the AFIO clock off (the write is lost)");
        return;
      }
      // SWJ_CFG takes effect through applyMapr, even though reads hide it.
      applyMapr(v & kMaprBits);
      return;
    case 0x08:
    case 0x0C:
    case 0x10:
    case 0x14: {
      const std::uint32_t first = (o - 0x08);
      for (std::uint32_t i = 0; i < 4; ++i)
        extiPort_[first + i] = static_cast<std::uint8_t>((v >> (4 * i)) & 0xFu);
      return;
    }
    // MAPR2 writes are ignored.
    case 0x1C:
      return;
    default:
      ok = false;
      return;
  }
}

std::uint32_t Mcu::extiRegRead(std::uint32_t o, bool peek, bool& ok) {
  (void)peek;
  switch (o) {
    case 0x00:
      return extiImr_;
    case 0x04:
      return extiEmr_;
    case 0x08:
      return extiRtsr_;
    case 0x0C:
      return extiFtsr_;
    case 0x10:
      return extiSwier_;
    case 0x14:
      return extiPr_;
    default:
      ok = false;
      return 0;
  }
}

void Mcu::extiRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  // Every write is cut to 19 lines. IMR, EMR, RTSR and FTSR are replaced whole, and mask is used
  // only for SWIER and PR.
  const std::uint32_t lines = v & kExtiLines;
  switch (o) {
    case 0x00:
      extiImr_ = lines;
      return;
    case 0x04:
      extiEmr_ = lines;
      return;
    case 0x08:
      extiRtsr_ = lines;
      return;
    case 0x0C:
      extiFtsr_ = lines;
      return;
    case 0x10: {
      // A 1 written over a 0 pends the line as an edge would.
      const std::uint32_t rising = lines & mask & ~extiSwier_;
      extiSwier_ |= rising;
      extiPr_ |= rising;
      return;
    }
    case 0x14: {
      const std::uint32_t cleared = lines & mask;  // write 1 to clear
      extiPr_ &= ~cleared;
      // SWIER bits clear along with PR, so a later 1 can pend the line again.
      extiSwier_ &= ~cleared;
      return;
    }
    default:
      ok = false;
      return;
  }
}

}  // namespace rfkit::sim
