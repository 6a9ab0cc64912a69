// Simulated STM32F103. The core's SysTick counter.
#include <mcu.h>  // the contract constants (platform/include)

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

std::uint32_t Mcu::systickValue() const {
  if (!(systCtrl_ & 1u)) return 0;
  // CLKSOURCE set: the core clock (72 MHz); clear: the core clock / 8.
  const Nanos mhz = (systCtrl_ & 4u) ? 72 : 9;
  const Nanos cycles = (now_ - systRef_) * mhz / 1000;
  if (cycles == 0) return 0;
  return systLoad_ - static_cast<std::uint32_t>((cycles - 1) % (Nanos(systLoad_) + 1));
}

bool Mcu::systickRead(std::uint16_t id, std::uint32_t& v) const {
  switch (id) {
    case HOST_REG_SYST_CTRL:
      v = systCtrl_;
      return true;
    case HOST_REG_SYST_LOAD:
      v = systLoad_;
      return true;
    case HOST_REG_SYST_VAL:
      v = systickValue();
      return true;
    case HOST_REG_SYST_CALIB:
      v = 9000;  // 1 ms at the 9 MHz reference
      return true;
    default:
      return false;
  }
}

bool Mcu::systickWrite(std::uint16_t id, std::uint32_t value) {
  switch (id) {
    case HOST_REG_SYST_CTRL: {
      const std::uint32_t before = systCtrl_;
      if ((value & 1u) && !(systCtrl_ & 1u)) systRef_ = now_;
      systCtrl_ = value & 0x7u;
      // A new count (counter or clock switched) starts without COUNTFLAG or
      // a pending wrap; TICKINT only pends later wraps.
      if (((before ^ systCtrl_) & 5u) != 0) {
        systWrapsSeen_ = systWrapsTaken_ = systickWraps(now_);
      } else if ((before & 3u) != 3u && (systCtrl_ & 3u) == 3u) {
        systWrapsTaken_ = systickWraps(now_);
      }
      return true;
    }
    case HOST_REG_SYST_LOAD:
      systLoad_ = value & 0xFFFFFFu;
      systWrapsSeen_ = systWrapsTaken_ = systickWraps(now_);
      return true;
    case HOST_REG_SYST_VAL:
      systRef_ = now_;  // any write clears the counter and COUNTFLAG; it reloads next cycle
      systWrapsSeen_ = systWrapsTaken_ = systickWraps(now_);
      return true;
    default:
      return false;
  }
}

}  // namespace rfkit::sim
