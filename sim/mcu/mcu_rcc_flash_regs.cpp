// Simulated STM32F103. Register front of RCC (oscillators, PLL, clock switch,
// bus clock gates and resets) and of the flash interface (keys, page erase,
// half-word programming on the board's FlashMemory).
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

// RCC_CR
constexpr std::uint32_t kHsiOn = 1u << 0, kHsiRdy = 1u << 1, kHseOn = 1u << 16, kHseRdy = 1u << 17,
                        kHseByp = 1u << 18, kCssOn = 1u << 19, kPllOn = 1u << 24,
                        kPllRdy = 1u << 25;
// The CR bits stored from a write. The HSI, HSE and PLL on/ready bits are rebuilt on read from
// hsiOn_, hseOn_ and pllOn_ and their ready times.
constexpr std::uint32_t kCrKept = 0xF8u | kHseByp | kCssOn;  // HSITRIM and the plain bits
// RCC_CFGR
constexpr std::uint32_t kCfgrSw = 3u, kCfgrSws = 3u << 2, kCfgrAdcpre = 3u << 14,
                        kCfgrPll = 0x3Fu << 16;  // PLLSRC, PLLXTPRE, PLLMUL
// The CFGR bits a write may set.
constexpr std::uint32_t kCfgrBits = 0x077FFFF3u;
// The writable gate and reset bits for APB2 and APB1. The same masks bound the RCC enable and
// reset registers.
constexpr std::uint32_t kApb2Bits = 0x0000FFFDu, kApb1Bits = 0x3AFEC9FFu;
constexpr std::uint32_t kHz8M = 8000000;
// FLASH
constexpr std::uint32_t kKey1 = 0x45670123, kKey2 = 0xCDEF89AB;
constexpr std::uint32_t kSrBsy = 1u << 0, kSrPgerr = 1u << 2, kSrWrprterr = 1u << 4,
                        kSrEop = 1u << 5;
constexpr std::uint32_t kCrPg = 1u << 0, kCrPer = 1u << 1, kCrMer = 1u << 2, kCrStrt = 1u << 6,
                        kCrLock = 1u << 7;
constexpr std::uint32_t kCrBits = 0x1637u;  // PG PER MER OPTPG OPTER OPTWRE ERRIE EOPIE

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

// HPRE: 0xxx /1, 1000 /2 ... 1111 /512 (no /32).
unsigned ahbShift(std::uint32_t hpre) {
  // For example, HPRE 0b1011 gives kShift[3] = 4, a divide by 16. HPRE 0b1100 gives 6, a divide by
  // 64, because no entry gives 5.
  static constexpr unsigned kShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};
  return (hpre & 8u) ? kShift[hpre & 7u] : 0u;
}
// PPREx: 0xx /1, 100 /2, 101 /4, 110 /8, 111 /16.
unsigned apbShift(std::uint32_t ppre) {
  // For example, PPRE 0b101 gives (1) + 1 = 2, a divide by 4. Any value below 4 gives 1.
  return (ppre & 4u) ? (ppre & 3u) + 1u : 0u;
}

}  // namespace

std::uint32_t Mcu::systemClockHz() const {
  // Without image_ the fixed core rate cost::kCoreHz is used.
  if (!image_) return static_cast<std::uint32_t>(cost::kCoreHz);
  switch (sws_) {
    case 2: {
      // The PLL input is HSE (CFGR bit 16), halved when bit 17 is set, or otherwise HSI/2. The
      // multiplier is PLLMUL + 2, capped at 16. For example, HSE with PLLMUL 7 gives 8 MHz × 9 =
      // 72 MHz, and PLLMUL 15 gives 16, not 17.
      const std::uint32_t input = (cfgr_ & (1u << 16)) ? kHz8M >> ((cfgr_ >> 17) & 1u) : kHz8M / 2;
      const std::uint32_t mul = std::min<std::uint32_t>(((cfgr_ >> 18) & 0xFu) + 2u, 16u);
      return input * mul;
    }
    default:  // HSI and the crystal both run at 8 MHz
      return kHz8M;
  }
}

std::uint32_t Mcu::pclk1Hz() const {
  if (!image_) return static_cast<std::uint32_t>(cost::kCoreHz / 2);
  // For example, 72 MHz with HPRE /1 and PPRE1 0b100 gives 36 MHz.
  return (systemClockHz() >> ahbShift((cfgr_ >> 4) & 0xFu)) >> apbShift((cfgr_ >> 8) & 7u);
}

std::uint32_t Mcu::pclk2Hz() const {
  if (!image_) return static_cast<std::uint32_t>(cost::kCoreHz);
  return (systemClockHz() >> ahbShift((cfgr_ >> 4) & 0xFu)) >> apbShift((cfgr_ >> 11) & 7u);
}

void Mcu::updateClockSwitch() {
  const std::uint32_t sw = cfgr_ & kCfgrSw;
  const bool ready = (sw == 0 && hsiOn_ && now_ >= hsiReadyAt_) ||
                     (sw == 1 && hseOn_ && now_ >= hseReadyAt_) ||
                     (sw == 2 && pllOn_ && now_ >= pllReadyAt_);
  // sws_ follows SW only when the chosen source is on and its ready time has passed. Until then
  // the old source stays in use, and this is rechecked on later CFGR reads and RCC writes.
  if (!ready || sw == sws_) return;
  sws_ = sw;
  // What the faster clock needs from the flash and APB1.
  const std::uint32_t mhz = systemClockHz() / 1000000;
  const std::uint32_t latency = flashAcr_ & 7u;
  // Checked only at the moment of the switch. For example, 72 MHz with latency 1 is reported.
  if ((mhz > 48 && latency < 2) || (mhz > 24 && latency < 1)) {
    violation("system clock at " + std::to_string(mhz) + " MHz with " + std::to_string(latency) +
              " flash wait states");
  }
  if (pclk1Hz() > 36000000) {
    violation("APB1 at " + std::to_string(pclk1Hz() / 1000000) + " MHz, above its 36 MHz limit");
  }
}

void Mcu::resetApb2(std::uint32_t bits) {
  // Erases plain_ entries in [base, base + 0x400), the peripheral's whole register block.
  auto forget = [this](std::uint32_t base) {
    plain_.erase(plain_.lower_bound(base), plain_.lower_bound(base + 0x400));
  };
  if (bits & RCC_APB2Periph_AFIO) {
    applyMapr(0);
    extiPort_.fill(0);
    forget(0x40010000);
  }
  for (int port = 0; port < 4; ++port) {
    if (!(bits & (RCC_APB2Periph_GPIOA << port))) continue;
    // All 16 pins become floating inputs through applyPinMode, so each level change is reported.
    // ODR is then cleared directly, without notifying anyone.
    for (int pin = 0; pin < 16; ++pin) {
      pins_[port][pin].speed = 0;
      applyPinMode(port, pin, GPIO_Mode_IN_FLOATING);
    }
    gpio_[port].odr = 0;
    forget(0x40010800 + 0x400u * port);
  }
  if (bits & RCC_APB2Periph_ADC1) {
    adcOn_ = vrefOn_ = adcEoc_ = adcStrt_ = false;
    adcChannel_ = adcSample_ = 0;
    adcEocAt_ = kNever;
    adcData_ = adcPending_ = 0;
    adcResetCalDone_ = adcCalDone_ = 0;
    adcCr2_ = 0;
    forget(0x40012400);
  }
  if (bits & RCC_APB2Periph_TIM1) tim_[0] = Timer{};
  if (bits & RCC_APB2Periph_SPI1) {
    spiEnabled_ = spiRxFull_ = false;
    spiCr1_ = 0;
    forget(0x40013000);
  }
  if (bits & RCC_APB2Periph_USART1) {
    Usart& u = usart_[0];
    u.enabled = u.rxneIe = u.idleIe = u.tcIe = u.txeIe = false;
    u.rxne = u.idle = u.ore = u.tdrFull = false;
    u.cr1 = u.brr = 0;
    forget(0x40013800);
  }
}

// Only TIM2, TIM3 and USART3 reset here. Other APB1 bits are only recorded in apb1Rst_.
void Mcu::resetApb1(std::uint32_t bits) {
  if (bits & RCC_APB1Periph_TIM2) tim_[1] = Timer{};
  if (bits & RCC_APB1Periph_TIM3) tim_[2] = Timer{};
  if (bits & RCC_APB1Periph_USART3) {
    Usart& u = usart_[1];
    u.enabled = u.rxneIe = u.idleIe = u.tcIe = u.txeIe = false;
    u.rxne = u.idle = u.ore = u.tdrFull = false;
    u.cr1 = u.brr = 0;
    plain_.erase(plain_.lower_bound(0x40004800), plain_.lower_bound(0x40004C00));
  }
}

std::uint32_t Mcu::rccRegRead(std::uint32_t o, bool peek, bool& ok) {
  switch (o) {
    case 0x00: {
      std::uint32_t v = rccCr_;
      // The ready bits are derived from now_, so they appear once the startup time has passed,
      // with no stored state.
      if (hsiOn_) v |= kHsiOn | (now_ >= hsiReadyAt_ ? kHsiRdy : 0u);
      if (hseOn_) v |= kHseOn | (now_ >= hseReadyAt_ ? kHseRdy : 0u);
      if (pllOn_) v |= kPllOn | (now_ >= pllReadyAt_ ? kPllRdy : 0u);
      return v;
    }
    case 0x04:
      // A peek leaves the clock switch as it is. SWS comes from sws_, and ADCPRE from
      // adcPrescaler_.
      if (!peek) updateClockSwitch();
      return (cfgr_ & ~(kCfgrSws | kCfgrAdcpre)) | (sws_ << 2) | (adcPrescaler_ & kCfgrAdcpre);
    case 0x08:
      return plainRead(0x40021008) & 0x1F00u;  // ready flags are not modelled
    case 0x0C:
      return apb2Rst_;
    case 0x10:
      return apb1Rst_;
    case 0x14:
    case 0x20:
    case 0x24:
      return plainRead(0x40021000 + o);
    case 0x18:
      return apb2_;
    case 0x1C:
      return apb1_;
    default:
      ok = false;
      return 0;
  }
}

void Mcu::rccRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  switch (o) {
    case 0x00: {
      // Brought up to date first, so the needed flags below use the current SYSCLK source.
      updateClockSwitch();
      const bool pllFromHse = (cfgr_ & (1u << 16)) != 0;
      // The clock tree keeps what feeds SYSCLK running whatever is written.
      const bool hsiNeeded = sws_ == 0 || (sws_ == 2 && !pllFromHse);
      const bool hseNeeded = sws_ == 1 || (sws_ == 2 && pllFromHse);
      if (((v ^ rccCr_) & kHseByp) && hseOn_) {
        violation("RCC HSEBYP changed while the HSE is on");
        v = (v & ~kHseByp) | (rccCr_ & kHseByp);
      }
      // A clock feeding SYSCLK directly or through the PLL cannot be turned off. Such a write is
      // ignored without a violation.
      if ((v & kHsiOn) && !hsiOn_) {
        hsiOn_ = true;
        hsiReadyAt_ = now_ + cost::kHsiStartup;
      } else if (!(v & kHsiOn) && hsiOn_ && !hsiNeeded) {
        hsiOn_ = false;
      }
      if ((v & kHseOn) && !hseOn_) {
        hseOn_ = true;
        // Without a crystal the HSE never becomes ready.
        hseReadyAt_ = crystal_ ? now_ + cost::kHseStartup : kNever;
      } else if (!(v & kHseOn) && hseOn_ && !hseNeeded) {
        hseOn_ = false;
        hseReadyAt_ = kNever;
      }
      if ((v & kPllOn) && !pllOn_) {
        pllOn_ = true;
        const bool fromHse = pllFromHse;
        const bool srcOn = fromHse ? hseOn_ : hsiOn_;
        const Nanos srcReady = fromHse ? hseReadyAt_ : hsiReadyAt_;
        // The PLL locks after its source is ready. For example, HSE ready at 1000 while now_ is
        // 400 gives 1000 + kPllLock. The source is chosen here, at turn-on, and a source that is
        // off or never ready leaves the PLL never ready.
        pllReadyAt_ =
            srcOn && srcReady != kNever ? std::max(now_, srcReady) + cost::kPllLock : kNever;
      } else if (!(v & kPllOn) && pllOn_ && sws_ != 2) {
        pllOn_ = false;
        pllReadyAt_ = kNever;
      }
      rccCr_ = v & kCrKept;
      return;
    }
    case 0x04: {
      v &= kCfgrBits;
      // The PLL source and multiplier are kept as they were while the PLL runs. Other bits in the
      // same write still apply.
      if (pllOn_ && ((v ^ cfgr_) & kCfgrPll)) {
        violation("RCC PLL configuration changed while the PLL runs");
        v = (v & ~kCfgrPll) | (cfgr_ & kCfgrPll);
      }
      if ((v & kCfgrSw) == 3u) {
        violation("RCC_CFGR.SW selects the reserved clock code 3");
        v = (v & ~kCfgrSw) | (cfgr_ & kCfgrSw);
      }
      // SWS is never stored in cfgr_, because reads rebuild it from sws_.
      cfgr_ = v & ~kCfgrSws;
      adcPrescaler_ = v & kCfgrAdcpre;
      updateClockSwitch();
      return;
    }
    case 0x08:
      plainWrite(0x40021008, v & 0x1F00u);  // ready-flag clears are write-only
      return;
    case 0x0C: {
      const std::uint32_t bits = v & kApb2Bits;
      // Only bits newly set are reset, so holding a bit set does not reset the peripheral again.
      // For example, apb2Rst_ 0x4 written with 0xC resets only 0x8.
      resetApb2(bits & ~apb2Rst_);
      apb2Rst_ = bits;
      return;
    }
    case 0x10: {
      const std::uint32_t bits = v & kApb1Bits;
      resetApb1(bits & ~apb1Rst_);
      apb1Rst_ = bits;
      return;
    }
    case 0x14:
      plainWrite(0x40021014, v & 0x557u);
      return;
    case 0x18:
      apb2_ = v & kApb2Bits;
      return;
    case 0x1C:
      apb1_ = v & kApb1Bits;
      return;
    case 0x20:
      plainWrite(0x40021020, v & 0x18307u);
      return;
    case 0x24: {
      std::uint32_t csr = plainRead(0x40021024);
      // RMVF clears the reset flags in the top byte, and bit 0 is stored from the write.
      if (v & (1u << 24)) csr &= 0x00FFFFFFu;  // RMVF clears the reset flags
      plainWrite(0x40021024, (csr & ~1u) | (v & 1u));
      return;
    }
    default:
      ok = false;
      return;
  }
}

std::uint32_t Mcu::flashRegRead(std::uint32_t o, bool peek, bool& ok) {
  (void)peek;
  switch (o) {
    case 0x00:
      return flashAcr_;
    case 0x04:  // KEYR, OPTKEYR: write-only
    case 0x08:
      return 0;
    case 0x0C:
      // BSY is set for as long as an operation is pending in flashOp_.
      return flashSr_ | (flashOp_ != FlashOp::None ? kSrBsy : 0u);
    case 0x10:
      return flashCr_ | (flashLocked_ ? kCrLock : 0u);
    case 0x14:
      return flashAr_;
    case 0x1C:
    case 0x20:
      return plainRead(0x40022000 + o);
    default:
      ok = false;
      return 0;
  }
}

void Mcu::flashRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  switch (o) {
    case 0x00: {
      const std::uint32_t latency = v & 7u;
      if (latency > 2) violation("FLASH_ACR latency " + std::to_string(latency) + " is reserved");
      const std::uint32_t mhz = systemClockHz() / 1000000;
      if ((mhz > 48 && latency < 2) || (mhz > 24 && latency < 1)) {
        violation("system clock at " + std::to_string(mhz) + " MHz with " +
                  std::to_string(latency) + " flash wait states");
      }
      // PRFTBS follows PRFTBE.
      flashAcr_ = (v & 0x1Fu) | ((v & 0x10u) << 1);
      return;
    }
    case 0x04:
      // A key fault is sticky: every later key write only reports it.
      if (flashKeyFault_) {
        violation("flash key written after a wrong key (locked until reset)");
      } else if (flashLocked_ && flashKeyStep_ == 0 && v == kKey1) {
        flashKeyStep_ = 1;
      } else if (flashLocked_ && flashKeyStep_ == 1 && v == kKey2) {
        flashKeyStep_ = 0;
        flashLocked_ = false;
      } else {
        // A wrong key, or a key to an unlocked interface, locks it until reset.
        violation("wrong flash key sequence (the interface stays locked until reset)");
        flashKeyFault_ = true;
        flashLocked_ = true;
        flashKeyStep_ = 0;
      }
      return;
    case 0x08:
      violation("FLASH_OPTKEYR written (the option bytes are not modelled)");
      return;
    case 0x0C:
      // Only flags that are set in both the value and mask are cleared.
      flashSr_ &= ~(v & mask & (kSrPgerr | kSrWrprterr | kSrEop));  // write 1 to clear
      return;
    case 0x10: {
      // Writes during an operation, or while locked, leave CR unchanged.
      if (flashOp_ != FlashOp::None) {
        violation("FLASH_CR written while the flash is busy");
        return;
      }
      if (flashLocked_) {
        // CR ignores writes until unlocked.
        if (v & kCrStrt) violation("flash erase while locked");
        return;
      }
      flashCr_ = v & kCrBits;
      if (v & kCrLock) {
        flashLocked_ = true;
        flashKeyStep_ = 0;
      }
      // Only PER with STRT starts anything here. Programming starts through flashMemWrite with PG
      // set, and MER or a combined PER+PG is only reported.
      if (!(v & kCrStrt)) return;
      if (v & kCrMer) {
        violation("flash mass erase (not modelled)");
      } else if ((v & kCrPer) && (v & kCrPg)) {
        violation("flash erase started with PG set too");
      } else if (v & kCrPer) {
        if (!FlashMemory::contains(flashAr_)) {
          violation("flash erase of " + hex(flashAr_) + " outside the array");
          return;
        }
        flashCr_ |= kCrStrt;
        flashOp_ = FlashOp::Erase;
        flashOpAddress_ = flashAr_;
        // The core stalls from now_ until the erase ends. The page changes only in flashOpDone.
        flashDoneAt_ = now_ + cost::kFlashErase;
        stallFrom_ = now_;
        stallUntil_ = flashDoneAt_;
      }
      return;
    }
    case 0x14:
      // AR is frozen while an operation is pending.
      if (flashOp_ == FlashOp::None) flashAr_ = v;
      return;
    case 0x1C:  // OBR, WRPR: read-only
    case 0x20:
      return;
    default:
      ok = false;
      return;
  }
}

void Mcu::flashOpDone() {
  // The pending state is cleared before the array is touched, so a power-loss throw leaves no
  // operation pending. The outcome sets either EOP or PGERR.
  const FlashOp op = flashOp_;
  flashOp_ = FlashOp::None;
  flashCr_ &= ~kCrStrt;
  const auto r = op == FlashOp::Erase ? flash_->erasePage(flashOpAddress_)
                                      : flash_->programHalfWord(flashOpAddress_, flashOpData_);
  // As on host boards: the power went in the middle of the operation.
  if (r == FlashMemory::Result::PowerLost) throw BoardHalt{BoardHalt::Why::PowerLoss};
  flashSr_ |= r == FlashMemory::Result::Ok ? kSrEop : kSrPgerr;
}

std::uint32_t Mcu::flashMemRead(std::uint32_t address, unsigned bytes, bool& ok) const {
  if (!FlashMemory::contains(address, bytes)) {
    ok = false;
    return 0;
  }
  std::uint32_t v = 0;
  // Bytes are assembled little-endian. For example, bytes 0x34 then 0x12 give 0x1234.
  for (unsigned i = 0; i < bytes; ++i) v |= std::uint32_t{flash_->readByte(address + i)} << (8 * i);
  return v;
}

void Mcu::flashMemWrite(std::uint32_t address, std::uint32_t value, unsigned bytes) {
  // The checks run in order, and the first failure is the only one reported.
  if (!FlashMemory::contains(address, bytes)) {
    violation("bus write to unmapped address " + hex(address));
    return;
  }
  if (flashLocked_) {
    violation("flash program while locked");
    return;
  }
  if (!(flashCr_ & kCrPg)) {
    violation("flash written without FLASH_CR.PG at " + hex(address));
    return;
  }
  if (bytes != 2 || (address & 1u)) {
    violation("flash programmed by a " + std::to_string(bytes) + "-byte write at " + hex(address) +
              " (half-words only)");
    return;
  }
  if (flashOp_ != FlashOp::None) {
    violation("flash written while busy");
    return;
  }
  flashAr_ = address;
  // Only an erased half-word (or all zeros) can be programmed; otherwise the
  // controller flags PGERR and leaves the cell alone.
  const std::uint16_t old = flash_->readHalfWord(address);
  if (old != 0xFFFF && value != 0) {
    flashSr_ |= kSrPgerr;
    flashNotErased(address, old, static_cast<std::uint16_t>(value));
    return;
  }
  // The program is deferred. The array changes only in flashOpDone, after kFlashProgram, with the
  // core stalled until then.
  flashOp_ = FlashOp::Program;
  flashOpAddress_ = address;
  flashOpData_ = static_cast<std::uint16_t>(value);
  flashDoneAt_ = now_ + cost::kFlashProgram;
  stallFrom_ = now_;
  stallUntil_ = flashDoneAt_;
  nextDue_ = 0;  // its end is the next event
}

}  // namespace rfkit::sim
