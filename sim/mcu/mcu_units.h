// What the units of the simulated MCU share: the keys that tell a polling
// loop's status reads apart, and the operations mixed into a main-loop pass's
// signature (idle skipping).
#pragma once

#include <cstdint>

namespace rfkit::sim::mcu_units {

// Poll keys: which status read a firmware loop is spinning on.
enum PollKey : int {
  kPollUsartSr = 0,   // + usart
  kPollUsartIt = 4,   // + usart * 16 + it bit
  kPollSpiFlag = 64,  // + flag
  kPollAdcFlag = 80,  // + flag
  kPollAdcResetCal = 96,
  kPollAdcCal = 97,
  kPollTimIt = 100,  // + tim * 32 + it
  kPollExti = 200,   // + line index
  kPollSystickCtrl = 300,
};

// Trace ops mixed into the idle-pass signature.
enum TraceOp : std::uint64_t {
  kOpGpioRead = 1,
  kOpGpioOut,
  kOpPrimask,
  kOpFlag,
  kOpReg,
  kOpFlash,
};

}  // namespace rfkit::sim::mcu_units
