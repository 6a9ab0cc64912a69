// What each platform call costs in board time. One table, so the polling
// loops, the bit-banged LCD and the flash save take the time they take on the
// board image. The call costs, the LCD bus and the handlers' own code are the
// image's counted cycles (tools/costs/derive_costs.py re-derives them and
// says where the table differs): a call's cost is its register access with
// the firmware's code around it, which the host runs for free.
#pragma once

#include "sim/mcu/device.h"

namespace rfkit::sim::cost {

constexpr Nanos kCoreHz = 72'000'000;
// One core cycle is 13.9 ns; costs are rounded to whole nanoseconds.
constexpr Nanos kCycle = 14;

constexpr Nanos kPrimask = 2 * kCycle;    // msr + barrier
constexpr Nanos kRegAccess = 3 * kCycle;  // a core register (SysTick, SCB)
constexpr Nanos kGpioAccess = 375;        // a pin read or write, as the key scan makes them
constexpr Nanos kFlagRead = 139;          // a status query: one pass of a polling loop
constexpr Nanos kDataAccess = 112;        // a data register, after the status read
// The LCD's two-wire bus: one pin write of a frame (the register port's
// pacing loop and the driver's bit loop), and the driver's code per frame.
constexpr Nanos kBusPinWrite = 521;
constexpr Nanos kBusFrameCode = 47;
static_assert(kBusPinWrite >= kGpioAccess, "a frame's write is a pin write and its pacing");
constexpr Nanos kConfigCall = 1 * kMicro;  // library set-up call (GPIO_Init, NVIC_Init, ...)
constexpr Nanos kIrqEntry = 12 * kCycle;   // exception entry (stacking)
constexpr Nanos kIrqExit = 12 * kCycle;    // exception return (unstacking)
// A handler's own code beyond its platform calls, by IRQ number: the mean
// over its runs (TIM1's includes the millisecond tick's timer slots every
// fifth update). Handlers the image's workload does not run take the
// shortest measured.
constexpr Nanos kHandlerCodeExti0 = 221;
constexpr Nanos kHandlerCodeTim1Up = 2590;
constexpr Nanos kHandlerCodeUsart1 = 2165;
constexpr Nanos kHandlerCodeOther = 221;
constexpr Nanos handlerCode(int irq) {
  switch (irq) {
    case 6:
      return kHandlerCodeExti0;
    case 25:
      return kHandlerCodeTim1Up;
    case 37:
      return kHandlerCodeUsart1;
    default:
      return kHandlerCodeOther;
  }
}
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
