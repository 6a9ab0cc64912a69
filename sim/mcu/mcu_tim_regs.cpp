// Simulated STM32F103. Register front of TIM1-TIM3: time base, update and
// capture flags, input capture set-up.
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

constexpr std::uint32_t kCr1Cen = 1u << 0, kCr1Udis = 1u << 1, kCr1Urs = 1u << 2;
// Bits outside this mask are left unchanged by an SR write.
constexpr std::uint16_t kSrFlags = 0x1EFF;  // UIF CCxIF COMIF TIF BIF CCxOF

}  // namespace

// tim 0, 1 and 2 select TIM1, TIM2 and TIM3. o is the offset from that timer's base, for example
// 0x40000400 for tim 2.
std::uint32_t Mcu::timRegRead(int tim, std::uint32_t o, bool peek, bool& ok) {
  Timer& t = tim_[tim];
  const bool advanced = tim == 0;
  switch (o) {
    case 0x00:
      return t.cr1 | (t.enabled ? kCr1Cen : 0u);
    case 0x04:
    case 0x08:
    case 0x48:
    case 0x4C:
      return plainRead((tim == 0 ? 0x40012C00u : 0x40000000u + 0x400u * (tim - 1)) + o);
    case 0x0C:
      return t.dier;
    case 0x10:
      // Brings the flags up to now_ before SR is returned.
      updateTimer(tim);
      return t.sr;
    case 0x14:  // EGR: write-only
      return 0;
    case 0x18:
    case 0x1C: {
      // CCxS and ICxPSC as the channels are set; filters as written.
      std::uint32_t v = o == 0x18 ? t.ccmr1 : t.ccmr2;
      for (int half = 0; half < 2; ++half) {
        const int ch = (o == 0x18 ? 1 : 3) + half;
        // icEvery is 1, 2, 4 or 8, so ctz recovers ICxPSC. For example, 4 gives 2, which is placed
        // in bits 2-3 with CCxS in bits 0-1 of that channel's byte.
        const std::uint32_t psc = static_cast<std::uint32_t>(__builtin_ctz(t.icEvery[ch]));
        v = (v & ~(0xFu << (8 * half))) | ((t.ccs[ch] | (psc << 2)) << (8 * half));
      }
      return v;
    }
    case 0x20: {
      std::uint32_t v = 0;
      for (int ch = 1; ch <= 4; ++ch) {
        // CCER is rebuilt from CCxE and CCxP, one nibble per channel; other CCER bits as written
        // are not returned.
        v |= ((t.ccEnabled[ch] ? 1u : 0u) | (t.falling[ch] ? 2u : 0u)) << (4 * (ch - 1));
      }
      return v;
    }
    case 0x24:
      return timerCount(t, now_);
    case 0x28:
      return t.pscReg;
    case 0x2C:
      return t.arr;
    case 0x30:
      // RCR and BDTR exist only on TIM1; on TIM2 and TIM3 the break falls through to ok = false.
      if (!advanced) break;
      return t.rcr;
    case 0x34:
    case 0x38:
    case 0x3C:
    case 0x40: {
      const int ch = static_cast<int>((o - 0x34) / 4) + 1;
      const std::uint16_t v = t.ccr[ch];
      // A peek leaves CCxIF set.
      if (!peek) t.sr &= static_cast<std::uint16_t>(~(1u << ch));  // reading CCRx clears CCxIF
      return v;
    }
    case 0x44:
      if (!advanced) break;
      return plainRead(0x40012C00u + o);
    default:
      break;
  }
  ok = false;
  return 0;
}

void Mcu::timRegWrite(int tim, std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  Timer& t = tim_[tim];
  const bool advanced = tim == 0;
  const std::string name = "TIM" + std::to_string(tim + 1);
  const std::uint32_t base = tim == 0 ? 0x40012C00u : 0x40000000u + 0x400u * (tim - 1);
  const bool reserved = !advanced && (o == 0x30 || o == 0x44);
  // Past 0x4C, or a register reserved on this timer, nothing is stored and ok reports failure.
  if (o > 0x4C || reserved) {
    ok = false;
    return;
  }
  if (!timerClocked(tim)) {
    // The write is lost; say which set-up it belonged to.
    if (o == 0x00 && ((v & kCr1Cen) != 0) != t.enabled) {
      violation(name + " enabled with its clock off");
    } else if (o >= 0x18 && o <= 0x20) {
      violation(name + " input capture set with its clock off");
    } else if (o == 0x0C || o == 0x24 || o >= 0x34) {
      violation(name + " written with its clock off");
    } else {
      violation(name + " time base set with its clock off");
    }
    return;
  }
  // Period of one update from what is loaded: prescaler, reload, repetitions.
  auto loadPeriod = [&t] {
    // Example: psc 71, arr 999, rcr 0 give 72,000 counts, which is 1,000,000 ns.
    const Nanos counts = Nanos(t.psc + 1u) * (t.arr + 1u) * (t.rcr + 1u);
    // Timer clocks are 72 MHz on both buses (APB1 timers run at twice PCLK1).
    t.period = counts * 1000 / 72;
  };
  switch (o) {
    case 0x00: {
      t.cr1 = static_cast<std::uint16_t>(v & 0x3FEu);
      const bool on = (v & kCr1Cen) != 0;
      if (on != t.enabled) {
        // Enabling a timer that never loaded a period first takes PSC from pscReg, so timEnable
        // can schedule updates.
        if (on && t.period == 0) {
          t.psc = t.pscReg;
          loadPeriod();
        }
        timEnable(tim, on);
      }
      return;
    }
    case 0x04:
    case 0x48:
    case 0x4C:
      plainWrite(base + o, v);
      return;
    case 0x08:
      // Slave-mode bits are reported but still stored.
      if (v & 0x7u) violation(name + " slave mode set (not modelled)");
      plainWrite(base + o, v);
      return;
    case 0x0C:
      t.dier = static_cast<std::uint16_t>(v & 0x7FFFu);
      return;
    case 0x10:
      updateTimer(tim);
      // rc_w0: a 0 clears the flag, a 1 leaves it.
      t.sr &= static_cast<std::uint16_t>(v | ~std::uint32_t{kSrFlags});
      return;
    case 0x14:
      if (v & 1u) {  // UG: counter and prescaler restart, PSC/RCR load
        // With UDIS set, the counter restarts but PSC, the period and UIF stay as they were. With
        // URS set, the values reload but UIF is not raised.
        if (!(t.cr1 & kCr1Udis)) {
          t.psc = t.pscReg;
          loadPeriod();
          if (!(t.cr1 & kCr1Urs)) t.sr |= 0x0001;
        }
        t.start = now_;
        t.stoppedCount = 0;
        if (t.enabled) t.nextUpdate = t.period ? now_ + t.period : kNever;
      }
      // CCxG on an input channel latches the count as a capture, which can also set CCxOF. On
      // other channels it only sets CCxIF.
      for (int ch = 1; ch <= 4; ++ch) {  // CCxG
        if (!(v & (1u << ch))) continue;
        if (t.ccs[ch] != 0) {
          latchCapture(tim, ch, now_);
        } else {
          t.sr |= static_cast<std::uint16_t>(1u << ch);
        }
      }
      // TIM1 takes COMG, TG and BG; TIM2 and TIM3 take only TG.
      t.sr |= static_cast<std::uint16_t>(v & (advanced ? 0xE0u : 0x40u));  // COMG TG BG
      return;
    case 0x18:
      t.ccmr1 = static_cast<std::uint16_t>(v);
      return;
    case 0x1C:
      t.ccmr2 = static_cast<std::uint16_t>(v);
      return;
    case 0x20: {
      t.ccer = static_cast<std::uint16_t>(v);
      for (int ch = 1; ch <= 4; ++ch) {
        const std::uint32_t bits = (v >> (4 * (ch - 1))) & 0xFu;
        // Odd channels use the low byte of their CCMR and even channels the high byte.
        const std::uint32_t ccmr = (ch <= 2 ? t.ccmr1 : t.ccmr2) >> (ch % 2 == 0 ? 8 : 0);
        const std::uint32_t ccs = ccmr & 3u;
        if (!(bits & 1u)) {
          t.ccEnabled[ch] = false;
          t.ccs[ch] = static_cast<std::uint8_t>(ccs);
          continue;
        }
        if (ccs == 0 || ccs == 3) {
          violation(name + " input capture selection " + std::to_string(ccs) + " is no pin input");
          t.ccEnabled[ch] = false;
          continue;
        }
        // The edge count restarts only when a channel is newly enabled. Rewriting CCER on a
        // running channel keeps its progress.
        if (!t.ccEnabled[ch]) t.icEdges[ch] = 0;
        t.ccs[ch] = static_cast<std::uint8_t>(ccs);
        t.falling[ch] = (bits & 2u) != 0;
        t.icEvery[ch] = static_cast<std::uint8_t>(1u << ((ccmr >> 2) & 3u));
        t.ccEnabled[ch] = true;
        captureArmed_ = true;
      }
      updateNotify();
      return;
    }
    case 0x24: {
      const Nanos count = v & 0xFFFFu;
      if (!t.enabled) {
        t.stoppedCount = count;
        return;
      }
      // Moves start back by count * (psc + 1) timer ticks. Example: psc 71 and count 500 give
      // 500,000 ns. The min keeps start from going below zero.
      const Nanos back = count * (t.psc + 1u) * 1000 / 72;
      t.start = now_ - std::min(now_, back);
      // The next update is never at or before now_.
      if (t.period) t.nextUpdate = std::max(t.start + t.period, now_ + 1);
      return;
    }
    case 0x28:
      // PSC takes effect only at an update event (UG) or on the first enable.
      t.pscReg = static_cast<std::uint16_t>(v);
      return;
    case 0x2C:
      t.arr = static_cast<std::uint16_t>(v);
      if (t.period) loadPeriod();  // no auto-reload preload: the new reload counts now
      return;
    case 0x30:
      t.rcr = static_cast<std::uint16_t>(v & 0xFFu);
      return;
    case 0x34:
    case 0x38:
    case 0x3C:
    case 0x40: {
      const int ch = static_cast<int>((o - 0x34) / 4) + 1;
      // CCR writes are ignored while the channel is set as an input.
      if (t.ccs[ch] == 0) t.ccr[ch] = static_cast<std::uint16_t>(v);  // read-only as input
      return;
    }
    case 0x44:
      plainWrite(base + o, v);
      return;
    default:
      ok = false;
      return;
  }
}

}  // namespace rfkit::sim
