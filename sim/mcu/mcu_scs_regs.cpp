// Simulated STM32F103. Register front of the core's system control space:
// SysTick, NVIC and SCB as the image reaches them.
#include <mcu.h>  // the contract constants (platform/include)

#include <cstdio>
#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

// kNvicMask keeps the low 60 bits, so in word 1 (IRQ 32-63) only bits 0-27 can ever read back set,
// and writes to bits 28-31 are dropped.
constexpr int kNvicIrqs = 60;  // device interrupts of the high-density part
constexpr std::uint64_t kNvicMask = (std::uint64_t{1} << kNvicIrqs) - 1;
constexpr std::uint32_t kCpuid = 0x411FC231;  // Cortex-M3 r1p1
// ICSR bits.
constexpr std::uint32_t kIcsrNmiPendSet = 1u << 31, kIcsrPendSvSet = 1u << 28,
                        kIcsrPendSvClr = 1u << 27, kIcsrPendStSet = 1u << 26,
                        kIcsrPendStClr = 1u << 25, kIcsrIsrPending = 1u << 22,
                        kIcsrRetToBase = 1u << 11;
// An AIRCR write must carry this value in bits 16-31 or it is ignored as a whole; reads instead
// return 0xFA05 in the upper half.
constexpr std::uint32_t kAircrKey = 0x05FA;
constexpr std::uint32_t kAircrSysResetReq = 1u << 2;
// Stored VTOR keeps bits 7-29 only: the low seven bits and the top two bits are cleared.
constexpr std::uint32_t kVtorMask = 0x3FFFFF80;
// 16 system + 60 device vectors = 304 bytes: the table sits on a 512-byte boundary.
constexpr std::uint32_t kVectorTableAlign = 512;
// COUNTFLAG is never stored in systCtrl_; each CTRL read derives it from the wrap count.
constexpr std::uint32_t kCountFlag = 1u << 16;

// Formats as "0x" plus eight upper-case hex digits; the 16-byte buffer holds those ten characters
// and the terminator.
std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// A word of the 32-IRQ-per-word NVIC registers.
std::uint32_t nvicWord(std::uint64_t bits, std::uint32_t index) {
  return index < 2 ? static_cast<std::uint32_t>((bits & kNvicMask) >> (32 * index)) : 0u;
}
// This is the inverse of nvicWord: bits for IRQ 60 and above, and any word index of 2 or more,
// come out as zero.
std::uint64_t nvicBits(std::uint32_t word, std::uint32_t index) {
  return index < 2 ? (std::uint64_t{word} << (32 * index)) & kNvicMask : 0u;
}

}  // namespace

// Counts full reloads since systRef_, using mhz as cycles per microsecond. Example: CLKSOURCE
// clear (9 MHz), LOAD 8999, 1,000,000 ns elapsed gives 9000 cycles, and 9000 / 9000 = 1 wrap. It
// returns 0 while the counter is off or LOAD is 0.
std::uint64_t Mcu::systickWraps(Nanos at) const {
  if (!(systCtrl_ & 1u) || systLoad_ == 0) return 0;
  const Nanos mhz = (systCtrl_ & 4u) ? 72 : 9;
  const Nanos cycles = (at - systRef_) * mhz / 1000;
  // VAL reaches 0 at every LOAD + 1 cycles after the start.
  return cycles / (Nanos(systLoad_) + 1);
}

// Rounds the nanosecond time up so the wrap it reports is never before the exact cycle. Example:
// LOAD 8999 at 9 MHz with no wraps yet gives 9000 cycles, and 9000 * 1000 / 9 is 1,000,000 ns
// after systRef_.
Nanos Mcu::systickNextWrap() const {
  if (!(systCtrl_ & 1u) || systLoad_ == 0) return kNever;
  const Nanos mhz = (systCtrl_ & 4u) ? 72 : 9;
  const Nanos cycles = (systickWraps(now_) + 1) * (Nanos(systLoad_) + 1);
  return systRef_ + (cycles * 1000 + mhz - 1) / mhz;
}

// SysTick pends when software set PENDSTSET, or when ENABLE and TICKINT are both set and more
// wraps have happened than systWrapsTaken_ records.
bool Mcu::systickPending() const {
  return pendstSet_ || ((systCtrl_ & 3u) == 3u && systickWraps(now_) > systWrapsTaken_);
}

// COUNTFLAG reads set if any wrap has happened since systWrapsSeen_. A peek reports it without
// clearing it, so only a real read clears it.
std::uint32_t Mcu::systickCtrlRead(bool peek) {
  const std::uint64_t wraps = systickWraps(now_);
  const std::uint32_t v = systCtrl_ | (wraps > systWrapsSeen_ ? kCountFlag : 0u);
  if (!peek) systWrapsSeen_ = wraps;  // COUNTFLAG clears when read
  return v;
}

// o is the offset from the SCS base 0xE000E000. An unknown offset sets ok to false and reads 0.
std::uint32_t Mcu::scsRegRead(std::uint32_t o, bool peek, bool& ok) {
  std::uint32_t v = 0;
  if (o == 0x010) return systickCtrlRead(peek);
  // The offsets 0x14, 0x18 and 0x1C map to indices 0, 1 and 2 of kIds.
  if (o >= 0x014 && o <= 0x01C) {
    static constexpr std::uint16_t kIds[] = {HOST_REG_SYST_LOAD, HOST_REG_SYST_VAL,
                                             HOST_REG_SYST_CALIB};
    systickRead(kIds[(o - 0x014) / 4], v);
    return v;
  }
  // ISER and ICER both read back the same enable mask.
  if (o >= 0x100 && o < 0x120) return nvicWord(nvicEnabled_, (o - 0x100) / 4);
  if (o >= 0x180 && o < 0x1A0) return nvicWord(nvicEnabled_, (o - 0x180) / 4);
  // ISPR and ICPR read the same set: lines from irqLines() that are not active, plus software-set
  // pends. Taking o & 0x7F gives the word index in both banks, so 0x284 gives word 1.
  if ((o >= 0x200 && o < 0x220) || (o >= 0x280 && o < 0x2A0)) {
    const std::uint64_t pending = (irqLines() & ~nvicActive_) | nvicSetPending_;
    return nvicWord(pending, (o & 0x7Fu) / 4);
  }
  if (o >= 0x300 && o < 0x320) return nvicWord(nvicActive_, (o - 0x300) / 4);
  // Each word holds four IRQ priorities, byte lane n being IRQ o - 0x400 + n. Lanes for IRQ 60 and
  // above read 0.
  if (o >= 0x400 && o < 0x4F0) {
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      const std::uint32_t irq = o - 0x400 + lane;
      if (irq < kNvicIrqs) v |= std::uint32_t{nvic_[irq].priority} << (8 * lane);
    }
    return v;
  }
  switch (o) {
    case 0x004:  // ICTR: up to 64 interrupt lines
      return 1;
    case 0x008:  // ACTLR
    case 0xD10:  // SCR
    case 0xD14:  // CCR
    case 0xD30:  // DFSR
    case 0xD3C:  // AFSR
      return plainRead(0xE000E000 + o);
    case 0xD00:
      return kCpuid;
    case 0xD04: {
      // VECTACTIVE is the innermost active exception. RETTOBASE is set only when exactly one
      // exception is active.
      if (!activeExceptions_.empty()) v = static_cast<std::uint32_t>(activeExceptions_.back());
      if (activeExceptions_.size() == 1) v |= kIcsrRetToBase;
      // VECTPENDING: the pending exception of highest priority.
      int best = 0, bestPrio = 256;
      auto consider = [&](int exc) {
        const int prio = exceptionPriority(exc);
        if (prio < bestPrio) best = exc, bestPrio = prio;
      };
      if (systickPending()) consider(15);
      if (pendsvSet_) consider(14);
      // Visits the pending IRQs from the lowest number upward; p &= p - 1 drops the lowest set
      // bit.
      for (std::uint64_t p = irqsPending(); p != 0; p &= p - 1) consider(16 + __builtin_ctzll(p));
      v |= static_cast<std::uint32_t>(best) << 12;
      if (irqsPending() != 0) v |= kIcsrIsrPending;
      if (systickPending()) v |= kIcsrPendStSet;
      if (pendsvSet_) v |= kIcsrPendSvSet;
      return v;
    }
    case 0xD08:
      return vtor_;
    case 0xD0C:
      return 0xFA050000u | aircrGroup_;
    case 0xD18:
    case 0xD1C:
    case 0xD20: {
      // 0xD18, 0xD1C and 0xD20 start at exceptions 4, 8 and 12; byte lane n is the priority of
      // exception first + n.
      const int first = 4 + static_cast<int>(o - 0xD18);
      for (int lane = 0; lane < 4; ++lane) v |= std::uint32_t{shpr_[first + lane]} << (8 * lane);
      return v;
    }
    case 0xD24: {
      // The active bits are rebuilt from activeExceptions_; only the enable bits come from
      // storage.
      v = plainRead(0xE000ED24) & 0x70000u;  // MEMFAULTENA, BUSFAULTENA, USGFAULTENA
      for (int exc : activeExceptions_) {
        if (exc == 15) v |= 1u << 11;  // SYSTICKACT
        if (exc == 14) v |= 1u << 10;  // PENDSVACT
        if (exc == 11) v |= 1u << 7;   // SVCALLACT
      }
      return v;
    }
    case 0xD28:
      return cfsr_;
    case 0xD2C:
      return hfsr_;
    case 0xD34:
      return mmfar_;
    case 0xD38:
      return bfar_;
    case 0xF00:  // STIR is write-only
      return 0;
    default:
      // Unknown offsets report failure to the caller through ok.
      ok = false;
      return 0;
  }
}

// mask marks the written byte lanes; ones keeps only the 1 bits inside them. SysTick and the SCB
// value registers use the whole of v.
void Mcu::scsRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  const std::uint32_t ones = v & mask;  // for the registers where writing 1 acts
  if (o >= 0x010 && o <= 0x01C) {
    static constexpr std::uint16_t kIds[] = {HOST_REG_SYST_CTRL, HOST_REG_SYST_LOAD,
                                             HOST_REG_SYST_VAL, HOST_REG_SYST_CALIB};
    if (o == 0x01C) return;  // CALIB is read-only
    systickWrite(kIds[(o - 0x010) / 4], v);
    return;
  }
  // Keeps each nvic_[irq].enabled and the nvicEnabled_ bitmask in step.
  auto setEnabled = [&](std::uint64_t bits, bool on) {
    for (std::uint64_t b = bits; b != 0; b &= b - 1) nvic_[__builtin_ctzll(b)].enabled = on;
    nvicEnabled_ = on ? nvicEnabled_ | bits : nvicEnabled_ & ~bits;
  };
  // Writing a 1 sets or clears an enable; 0 bits leave it untouched.
  if (o >= 0x100 && o < 0x120) return setEnabled(nvicBits(ones, (o - 0x100) / 4), true);
  if (o >= 0x180 && o < 0x1A0) return setEnabled(nvicBits(ones, (o - 0x180) / 4), false);
  if (o >= 0x200 && o < 0x220) {
    nvicSetPending_ |= nvicBits(ones, (o - 0x200) / 4);
    return;
  }
  if (o >= 0x280 && o < 0x2A0) {
    nvicSetPending_ &= ~nvicBits(ones, (o - 0x280) / 4);
    return;
  }
  if (o >= 0x300 && o < 0x320) return;  // IABR is read-only
  // Lanes whose mask byte is zero keep their priority. The low nibble is dropped, so writing 0x5A
  // stores 0x50.
  if (o >= 0x400 && o < 0x4F0) {
    for (std::uint32_t lane = 0; lane < 4; ++lane) {
      const std::uint32_t irq = o - 0x400 + lane;
      // Only the upper four bits are implemented.
      if (irq < kNvicIrqs && ((mask >> (8 * lane)) & 0xFFu))
        nvic_[irq].priority = static_cast<std::uint8_t>((v >> (8 * lane)) & 0xF0u);
    }
    return;
  }
  switch (o) {
    case 0x004:  // ICTR, CPUID: read-only
    case 0xD00:
      return;
    case 0x008:
    case 0xD10:
    case 0xD14:
    case 0xD3C:
      plainWrite(0xE000E000 + o, v);
      return;
    case 0xD30:
      // DFSR bits clear where a 1 is written.
      plainWrite(0xE000ED30, plainRead(0xE000ED30) & ~ones);
      return;
    case 0xD04:
      // Set and clear written together are only reported, and the pend state is left as it was.
      if ((ones & kIcsrPendSvSet) && (ones & kIcsrPendSvClr)) {
        violation("ICSR PENDSVSET and PENDSVCLR written together");
      } else if (ones & kIcsrPendSvSet) {
        pendsvSet_ = true;
      } else if (ones & kIcsrPendSvClr) {
        pendsvSet_ = false;
      }
      if ((ones & kIcsrPendStSet) && (ones & kIcsrPendStClr)) {
        violation("ICSR PENDSTSET and PENDSTCLR written together");
      } else if (ones & kIcsrPendStSet) {
        pendstSet_ = true;
      } else if (ones & kIcsrPendStClr) {
        pendstSet_ = false;
        // Marks every wrap so far as taken, so systickPending stays false until the next wrap.
        systWrapsTaken_ = systickWraps(now_);
      }
      if (ones & kIcsrNmiPendSet)
        violation("ICSR NMIPENDSET written (no NMI source on this board)");
      return;
    case 0xD08:
      // A misaligned value is reported but still stored. The mask clears only bits 0-6, so
      // 0x08000100 is kept as written.
      if (v & (kVectorTableAlign - 1)) {
        violation("VTOR " + hex(v) + " not aligned to the 512-byte vector table");
      }
      vtor_ = v & kVtorMask;
      return;
    case 0xD0C:
      // A write without the key changes nothing, not even PRIGROUP or SYSRESETREQ.
      if ((v >> 16) != kAircrKey) {
        violation("AIRCR written without its key (ignored)");
        return;
      }
      aircrGroup_ = v & 0x700u;
      // VECTRESET and VECTCLRACTIVE are only reported and have no effect here.
      if (v & 0x3u) violation("AIRCR VECTRESET/VECTCLRACTIVE written (debugger only)");
      // This only raises resetRequested_; nothing in this function resets.
      if (v & kAircrSysResetReq) resetRequested_ = true;
      return;
    case 0xD18:
    case 0xD1C:
    case 0xD20: {
      const int first = 4 + static_cast<int>(o - 0xD18);
      for (int lane = 0; lane < 4; ++lane) {
        const int exc = first + lane;
        // Only MemManage, BusFault, UsageFault, SVCall, PendSV and SysTick keep a priority byte;
        // lanes for other exceptions are discarded.
        const bool implemented =
            exc == 4 || exc == 5 || exc == 6 || exc == 11 || exc == 14 || exc == 15;
        if (implemented && ((mask >> (8 * lane)) & 0xFFu))
          shpr_[exc] = static_cast<std::uint8_t>((v >> (8 * lane)) & 0xF0u);
      }
      return;
    }
    case 0xD24:
      // Only the three fault enables are writable; the active bits stay derived.
      plainWrite(0xE000ED24, v & 0x70000u);
      return;
    case 0xD28:
      // CFSR and HFSR bits clear where a 1 is written.
      cfsr_ &= ~ones;
      return;
    case 0xD2C:
      hfsr_ &= ~ones;
      return;
    case 0xD34:
      // MMFAR and BFAR store whatever is written.
      mmfar_ = v;
      return;
    case 0xD38:
      bfar_ = v;
      return;
    case 0xF00: {
      // STIR pends the IRQ whatever its enable state. Numbers 60 and above are ignored.
      const std::uint32_t irq = v & 0x1FFu;
      if (irq < kNvicIrqs) nvicSetPending_ |= std::uint64_t{1} << irq;
      return;
    }
    default:
      ok = false;
      return;
  }
}

}  // namespace rfkit::sim
