// Simulated STM32F103. The register front of image boards: image mode, time
// brought forward by the core, the bus dispatch of loads and stores, and the
// exception state the core asks for.
#include <cstdio>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

// Formats as 0x and eight upper-case hex digits for violation messages.
std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

std::uint32_t laneMask(unsigned bytes) {
  // The 4-byte case is separate because a 32-bit shift would be undefined; 1 byte gives 0xFF, 2
  // gives 0xFFFF.
  return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
}

constexpr std::uint32_t kFlashWindow = 0x08000000, kFlashWindowEnd = 0x08080000;
constexpr std::uint32_t kPeriphBase = 0x40000000, kPeriphEnd = 0x40030000;
constexpr std::uint32_t kScsBase = 0xE000E000, kScsEnd = 0xE000F000;

}  // namespace

void Mcu::setImageMode() {
  image_ = true;
  chargeMask_ = 0;
  vectors_ = nullptr;
  gate_ = nullptr;
  runLimit_ = kNever;
  // Zero keeps syncTo off its fast path until the next due time has been computed again.
  nextDue_ = 0;
}

void Mcu::syncTo(Nanos t) {
  if (t <= now_) return;  // the core's accesses within a block may land out of order
  // Nothing due before t: only the clock moves. The core calls this on every
  // peripheral access; the full pass below is for when something is due.
  if (t < nextDue_ && nextDueCurrent() && (flashOp_ == FlashOp::None || t < flashDoneAt_)) {
    now_ = t;
    return;
  }
  // Each pass handles what is due at now_, ends a finished flash operation and recomputes, then
  // moves now_ to the earlier of t and the next due time, so events land at their own times rather
  // than all at t.
  for (;;) {
    processDue();
    if (flashOp_ != FlashOp::None && now_ >= flashDoneAt_) flashOpDone();
    recomputeNextDue();
    if (now_ >= t) break;
    now_ = std::min(t, nextDue_);
  }
}

Nanos Mcu::nextEventTime() {
  if (!nextDueCurrent()) recomputeNextDue();
  Nanos next = std::min(unitsNextEvent(), deviceDue_);
  // Events nothing processes but the image may be waiting for.
  if (hseOn_ && hseReadyAt_ > now_) next = std::min(next, hseReadyAt_);
  if (pllOn_ && pllReadyAt_ > now_) next = std::min(next, pllReadyAt_);
  // SysTick wraps count only with both of the two low control bits set.
  if ((systCtrl_ & 3u) == 3u) next = std::min(next, systickNextWrap());
  return next;
}

std::uint32_t Mcu::plainRead(std::uint32_t address) const {
  const auto it = plain_.find(address);
  if (it != plain_.end()) return it->second;
  // Addresses never written fall back to the reset values listed here; any other register resets
  // to 0.
  switch (address) {
    case 0x40021014:  // RCC_AHBENR: SRAM and FLASH interface clocks
      return 0x14;
    case 0x40021024:  // RCC_CSR: PINRSTF, PORRSTF after power-on
      return 0x0C000000;
    case 0x4002201C:  // FLASH_OBR: no read protection, user bits erased
      return 0x03FFFFFC;
    case 0x40022020:  // FLASH_WRPR: nothing write protected
      return 0xFFFFFFFF;
    case 0x40013010:  // SPI_CRCPR
      return 0x7;
    case 0x40013020:  // SPI_I2SPR
      return 0x2;
    case 0x40012424:  // ADC_HTR
      return 0xFFF;
    default:
      return 0;
  }
}

std::uint32_t Mcu::regAccessRead(std::uint32_t a, bool peek, bool& ok) {
  if (a >= kScsBase && a < kScsEnd) return scsRegRead(a - kScsBase, peek, ok);
  // Peripheral blocks are 1 KiB: a = 0x40012404 gives block 0x40012400, handled by the ADC front,
  // and offset 4.
  const std::uint32_t block = a & ~0x3FFu, offset = a & 0x3FFu;
  switch (block) {
    case 0x40000000:
      return timRegRead(1, offset, peek, ok);
    case 0x40000400:
      return timRegRead(2, offset, peek, ok);
    case 0x40012C00:
      return timRegRead(0, offset, peek, ok);
    case 0x40013800:
      return usartRegRead(0, offset, peek, ok);
    case 0x40004800:
      return usartRegRead(1, offset, peek, ok);
    case 0x40010000:
      return afioRegRead(offset, peek, ok);
    case 0x40010400:
      return extiRegRead(offset, peek, ok);
    case 0x40010800:
    case 0x40010C00:
    case 0x40011000:
    case 0x40011400:
      // GPIO blocks are 1 KiB apart, so the port index is (block − 0x40010800) >> 10: 0x40011000
      // gives 2.
      return gpioRegRead(static_cast<int>((block - 0x40010800) >> 10), offset, peek, ok);
    case 0x40012400:
      return adcRegRead(offset, peek, ok);
    case 0x40013000:
      return spiRegRead(offset, peek, ok);
    case 0x40021000:
      return rccRegRead(offset, peek, ok);
    case 0x40022000:
      return flashRegRead(offset, peek, ok);
    // ok false tells the caller that no register front covers the address.
    default:
      ok = false;
      return 0;
  }
}

void Mcu::regAccessWrite(std::uint32_t a, std::uint32_t v, std::uint32_t mask, bool& ok) {
  if (a >= kScsBase && a < kScsEnd) return scsRegWrite(a - kScsBase, v, mask, ok);
  const std::uint32_t block = a & ~0x3FFu, offset = a & 0x3FFu;
  switch (block) {
    case 0x40000000:
      return timRegWrite(1, offset, v, mask, ok);
    case 0x40000400:
      return timRegWrite(2, offset, v, mask, ok);
    case 0x40012C00:
      return timRegWrite(0, offset, v, mask, ok);
    case 0x40013800:
      return usartRegWrite(0, offset, v, mask, ok);
    case 0x40004800:
      return usartRegWrite(1, offset, v, mask, ok);
    case 0x40010000:
      return afioRegWrite(offset, v, mask, ok);
    case 0x40010400:
      return extiRegWrite(offset, v, mask, ok);
    case 0x40010800:
    case 0x40010C00:
    case 0x40011000:
    case 0x40011400:
      return gpioRegWrite(static_cast<int>((block - 0x40010800) >> 10), offset, v, mask, ok);
    case 0x40012400:
      return adcRegWrite(offset, v, mask, ok);
    case 0x40013000:
      return spiRegWrite(offset, v, mask, ok);
    case 0x40021000:
      return rccRegWrite(offset, v, mask, ok);
    case 0x40022000:
      return flashRegWrite(offset, v, mask, ok);
    default:
      ok = false;
      return;
  }
}

bool Mcu::isRegisterAddress(std::uint32_t address) {
  return (address >= kPeriphBase && address < kPeriphEnd) ||
         (address >= kScsBase && address < kScsEnd);
}

bool Mcu::onBus(std::uint32_t address) {
  // The flash window is on the bus but is no register address, so busRead and busPeek route it to
  // flash memory.
  return (address >= kFlashWindow && address < kFlashWindowEnd) || isRegisterAddress(address);
}

std::uint32_t Mcu::busRead(std::uint32_t address, unsigned bytes) {
  if (bytes != 1 && bytes != 2 && bytes != 4) {
    violation("bus read of " + std::to_string(bytes) + " bytes at " + hex(address));
    return 0;
  }
  // Flash reads go straight to memory with no alignment check here.
  if (address >= kFlashWindow && address < kFlashWindowEnd) {
    bool ok = true;
    const std::uint32_t v = flashMemRead(address, bytes, ok);
    if (!ok) violation("bus read of unmapped address " + hex(address));
    return v;
  }
  const bool mapped = isRegisterAddress(address);
  if (!mapped) {
    violation("bus read of unmapped address " + hex(address));
    return 0;
  }
  // Example: a 2-byte read at 0x40012402 passes, reads the word at 0x40012400 and returns bits 16
  // to 31.
  if (address % bytes != 0) {
    violation("unaligned " + std::to_string(bytes) + "-byte read at " + hex(address));
    return 0;
  }
  bool ok = true;
  // Always a whole word with peek false, so the read's side effects happen even for a byte access.
  const std::uint32_t word = regAccessRead(address & ~3u, false, ok);
  // A read may clear a flag or pop a FIFO and move an event.
  if (!readIsStable(address)) nextDue_ = 0;
  if (!ok) {
    violation("bus read of unmapped address " + hex(address));
    return 0;
  }
  return (word >> (8 * (address & 3u))) & laneMask(bytes);
}

bool Mcu::readIsStable(std::uint32_t address) {
  // The offset is rounded down to the word, so a byte read at offset 0x25 is judged as 0x24.
  const std::uint32_t block = address & ~0x3FFu, offset = address & 0x3FCu;
  switch (block) {
    case 0x40010000:  // AFIO
    case 0x40010400:  // EXTI
    case 0x40010800:  // GPIOA-D
    case 0x40010C00:
    case 0x40011000:
    case 0x40011400:
      return true;
    case 0x40012C00:  // TIM1-3: not CNT (counts), not CCRx (reading clears CCxIF)
    case 0x40000000:
    case 0x40000400:
      return offset != 0x24 && (offset < 0x34 || offset > 0x40);
    case 0xE000E000:  // SCS: not SysTick (COUNTFLAG clears on read, VAL counts)
      return offset < 0x010 || offset > 0x01C;
    default:
      // SCS addresses from 0xE000E400 lie outside the block at 0xE000E000 and land here; USART,
      // SPI, ADC, RCC and FLASH reads are never stable.
      return address >= 0xE000E400 && address < 0xE000F000;  // NVIC priorities, SCB
  }
}

std::uint32_t Mcu::busPeek(std::uint32_t address, unsigned bytes) const {
  // A peek never raises a violation: bad sizes and unmapped or unaligned addresses read 0.
  if (bytes != 1 && bytes != 2 && bytes != 4) return 0;
  bool ok = true;
  if (address >= kFlashWindow && address < kFlashWindowEnd) {
    return flashMemRead(address, bytes, ok);
  }
  const bool mapped = isRegisterAddress(address);
  if (!mapped || address % bytes != 0) return 0;
  // The peek path of every register front leaves the state alone.
  const std::uint32_t word = const_cast<Mcu*>(this)->regAccessRead(address & ~3u, true, ok);
  return ok ? (word >> (8 * (address & 3u))) & laneMask(bytes) : 0;
}

void Mcu::busWrite(std::uint32_t address, std::uint32_t value, unsigned bytes) {
  if (bytes != 1 && bytes != 2 && bytes != 4) {
    violation("bus write of " + std::to_string(bytes) + " bytes at " + hex(address));
    return;
  }
  // Bits above the access width are dropped before anything else.
  value &= laneMask(bytes);
  if (address >= kFlashWindow && address < kFlashWindowEnd) {
    flashMemWrite(address, value, bytes);
    // The next due time is recomputed after a flash write too.
    nextDue_ = 0;
    return;
  }
  const bool mapped = isRegisterAddress(address);
  if (!mapped) {
    violation("bus write to unmapped address " + hex(address));
    return;
  }
  if (address % bytes != 0) {
    violation("unaligned " + std::to_string(bytes) + "-byte write at " + hex(address));
    return;
  }
  const std::uint32_t word = address & ~3u;
  const unsigned shift = 8 * (address & 3u);
  const std::uint32_t mask = laneMask(bytes) << shift;
  std::uint32_t merged = value << shift;
  bool ok = true;
  // Example: a 1-byte write of 0xAB at offset 1 gives shift 8 and mask 0x0000FF00; merged is
  // 0xAB00 plus the other three bytes peeked from the register, and the front gets that word with
  // the mask.
  if (mask != 0xFFFFFFFFu) {
    // The lanes not written keep what the register holds.
    merged |= regAccessRead(word, true, ok) & ~mask;
  }
  if (ok) regAccessWrite(word, merged, mask, ok);
  if (!ok) violation("bus write to unmapped address " + hex(address));
  nextDue_ = 0;  // a write may move any unit's next event
}

// ---- exception state ----------------------------------------------------------

std::uint64_t Mcu::irqsPending() const {
  // A level still high while its handler runs pends again only at return.
  return ((irqLines() & ~nvicActive_) | nvicSetPending_) & nvicEnabled_;
}

bool Mcu::pendsvPending() const {
  return pendsvSet_;
}

std::uint8_t Mcu::exceptionPriority(int exception) const {
  // IRQ priorities come from nvic_, system exceptions 4 to 15 from shpr_ indexed by the exception
  // number; any other number reads 0.
  if (exception >= 16 && exception < 16 + kHostIrqCount) return nvic_[exception - 16].priority;
  if (exception >= 4 && exception < 16) return shpr_[exception];
  return 0;
}

void Mcu::exceptionEntered(int exception) {
  // The entered exception goes on the active stack that exceptionReturned unwinds.
  activeExceptions_.push_back(exception);
  if (exception >= 16 && exception < 16 + kHostIrqCount) {
    const int irq = exception - 16;
    const std::uint64_t bit = std::uint64_t{1} << irq;
    // Entering an IRQ clears its software pending bit and marks it active, so irqsPending leaves
    // it out until return even while its line stays high.
    nvicSetPending_ &= ~bit;
    nvicActive_ |= bit;
    ++irqCount_[irq];
    irqEnteredAt_[irq] = now_;
  } else if (exception == 15) {
    pendstSet_ = false;
    // The SysTick wraps up to now are recorded as taken.
    systWrapsTaken_ = systickWraps(now_);
  } else if (exception == 14) {
    pendsvSet_ = false;
  }
  nextDue_ = 0;
}

void Mcu::exceptionReturned(int exception) {
  // The search starts from the newest entry, so the latest entry of this exception is removed;
  // std::next(it).base() is the forward iterator at the same element.
  for (auto it = activeExceptions_.rbegin(); it != activeExceptions_.rend(); ++it) {
    if (*it == exception) {
      activeExceptions_.erase(std::next(it).base());
      break;
    }
  }
  if (exception >= 16 && exception < 16 + kHostIrqCount) {
    const int irq = exception - 16;
    nvicActive_ &= ~(std::uint64_t{1} << irq);
    // Handler time counts from entry to now, nested exceptions included.
    irqTime_[irq] += now_ - irqEnteredAt_[irq];
    handlerReturned(irq);
  }
  nextDue_ = 0;
}

void Mcu::recordFault(std::uint32_t cfsr, std::uint32_t hfsr, std::uint32_t mmfar,
                      std::uint32_t bfar) {
  // Fault status bits accumulate across calls; the address registers are overwritten only when
  // cfsr carries the matching valid bit.
  cfsr_ |= cfsr;
  hfsr_ |= hfsr;
  if (cfsr & 0x80u) mmfar_ = mmfar;  // MMARVALID
  if (cfsr & 0x8000u) bfar_ = bfar;  // BFARVALID
}

}  // namespace rfkit::sim
