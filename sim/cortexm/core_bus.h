// What the emulated core sees of the rest of the MCU: the register fronts of
// the peripherals and the system control space, board time, and the NVIC's
// view of which exceptions are pending. The simulated MCU implements it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/mcu/device.h"  // Nanos

namespace rfkit::sim::cortexm {

// Exception numbers as the core counts them.
enum Exception : int {
  kHardFault = 3,
  kSvcall = 11,
  kPendsv = 14,
  kSystick = 15,
  kFirstIrq = 16,
};

class CoreBus {
 public:
  virtual ~CoreBus() = default;
  // Loads and stores outside RAM and code flash: peripherals, the system
  // control space, the flash pages the firmware reads and programs.
  virtual std::uint32_t read(std::uint32_t address, unsigned bytes) = 0;
  virtual void write(std::uint32_t address, std::uint32_t value, unsigned bytes) = 0;
  // What a debugger reads: the value without read side effects; false where
  // nothing is mapped.
  virtual bool peek(std::uint32_t address, unsigned bytes, std::uint32_t& value) {
    (void)address;
    (void)bytes;
    (void)value;
    return false;
  }
  // Whether a load from this address has no side effect and returns the same
  // value until the next event or store: a main-loop pass that reads only such
  // registers can be judged idle after one repetition. False when unsure.
  virtual bool readIsStable(std::uint32_t address) const {
    (void)address;
    return false;
  }
  // Bring every peripheral and part up to board time t (never backwards).
  virtual void syncTo(Nanos t) = 0;
  // Earliest time anything changes by itself (kNever: nothing will).
  virtual Nanos nextEventTime() = 0;
  // Exception state (NVIC, SCB).
  virtual std::uint64_t irqsPending() = 0;  // enabled and pending, one bit per IRQ
  virtual bool systickPending() = 0;
  virtual bool pendsvPending() = 0;
  virtual std::uint8_t exceptionPriority(int exception) = 0;
  virtual void exceptionEntered(int exception) = 0;
  virtual void exceptionReturned(int exception) = 0;
  virtual std::uint32_t priorityGroup() = 0;  // AIRCR's PRIGROUP field in place (bits 10:8)
  virtual std::uint32_t vtor() = 0;
  virtual bool stackAlignOnEntry() = 0;  // CCR.STKALIGN
  // A fault of the core, with what it saw: a board issue.
  virtual void fault(Nanos t, const std::string& what) = 0;
};

}  // namespace rfkit::sim::cortexm
