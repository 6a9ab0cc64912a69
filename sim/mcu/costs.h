// What each platform call costs in board time. One table, so the polling
// loops, the bit-banged LCD and the flash save take plausible time.
#pragma once

#include "sim/mcu/device.h"

namespace rfkit::sim::cost {

constexpr Nanos kCoreHz = 72'000'000;
// One core cycle is 13.9 ns; costs are rounded to whole nanoseconds.
constexpr Nanos kCycle = 14;

constexpr Nanos kPrimask = 2 * kCycle;        // msr + barrier
constexpr Nanos kRegAccess = 3 * kCycle;      // a core register (SysTick, SCB)
constexpr Nanos kGpioAccess = 200;            // library call that reads or writes a pin
constexpr Nanos kFlagRead = 100;              // library status query
constexpr Nanos kDataAccess = 100;            // library data-register access
constexpr Nanos kConfigCall = 1 * kMicro;     // library set-up call (GPIO_Init, NVIC_Init, ...)
constexpr Nanos kIrqEntry = 12 * kCycle;      // exception entry (stacking)
constexpr Nanos kIrqExit = 12 * kCycle;       // exception return (unstacking)
constexpr Nanos kSpiBitAt4M5 = 222;           // SPI1 at 72 MHz / 16
constexpr Nanos kFlashRead = 2 * kCycle;      // one half-word, two wait states
constexpr Nanos kFlashErase = 20 * kMilli;    // one 2 KB page
constexpr Nanos kFlashProgram = 60 * kMicro;  // one half-word
constexpr Nanos kAdcCalibration = 6 * kMicro;
constexpr Nanos kAdcCalibrationReset = 1 * kMicro;
// Clock tree (image boards): crystal start-up, PLL lock, the internal RC
// switched back on.
constexpr Nanos kHseStartup = 2 * kMilli;
constexpr Nanos kPllLock = 200 * kMicro;
constexpr Nanos kHsiStartup = 2 * kMicro;

// Time for n cycles of the core clock.
constexpr Nanos cycles(Nanos n) {
  return n * 1000 / 72;
}

}  // namespace rfkit::sim::cost
