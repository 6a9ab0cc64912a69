// Simulated STM32F103. Bus clock gates, the ADC prescaler and the flash interface.
#include <mcu.h>  // the contract constants (platform/include)

#include <cstdio>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

void Mcu::rccApb2(std::uint32_t periph, bool on) {
  beginEffect(cost::kConfigCall);
  // Only the gate bits change; no peripheral state is reset. Callers such as gpioInit and
  // afioRemap check these bits.
  apb2_ = on ? (apb2_ | periph) : (apb2_ & ~periph);
  boundary();
}

void Mcu::rccApb1(std::uint32_t periph, bool on) {
  beginEffect(cost::kConfigCall);
  apb1_ = on ? (apb1_ | periph) : (apb1_ & ~periph);
  boundary();
}

void Mcu::rccAdcPrescaler(std::uint32_t div) {
  beginEffect(cost::kConfigCall);
  // Stored exactly as given, with no range check.
  adcPrescaler_ = div;
  boundary();
}

void Mcu::flashUnlock() {
  // No key is checked; the call is charged twice the cost of flashLock.
  beginEffect(2 * cost::kDataAccess);
  flashLocked_ = false;
  boundary();
}

void Mcu::flashLock() {
  beginEffect(cost::kDataAccess);
  flashLocked_ = true;
  boundary();
}

int Mcu::flashErasePage(std::uint32_t address) {
  // When locked, the flash is not touched, and FLASH_ERROR_PG is returned after the violation.
  pollKey_ = -1;
  if (!inHandler()) effect();
  if (flashLocked_) {
    charge(cost::kDataAccess);
    violation("flash erase while locked");
    boundary();
    return FLASH_ERROR_PG;
  }
  // The core stalls on instruction fetch while the array is busy, so no
  // interrupt runs during the erase.
  stallFrom_ = now_;
  charge(cost::kFlashErase);
  stallUntil_ = now_;
  const auto r = flash_->erasePage(address);
  // A power loss throws before boundary, so nothing after the operation runs.
  if (r == FlashMemory::Result::PowerLost) throw BoardHalt{BoardHalt::Why::PowerLoss};
  boundary();
  return r == FlashMemory::Result::Ok ? FLASH_COMPLETE : FLASH_ERROR_PG;
}

int Mcu::flashProgram(std::uint32_t address, std::uint16_t data) {
  pollKey_ = -1;
  if (!inHandler()) effect();
  if (flashLocked_) {
    charge(cost::kDataAccess);
    violation("flash program while locked");
    boundary();
    return FLASH_ERROR_PG;
  }
  stallFrom_ = now_;
  charge(cost::kFlashProgram);
  stallUntil_ = now_;
  // The old half-word is read first so a not-erased report can show it.
  const std::uint16_t old = flash_->readHalfWord(address);
  const auto r = flash_->programHalfWord(address, data);
  if (r == FlashMemory::Result::ProgramError) flashNotErased(address, old, data);
  if (r == FlashMemory::Result::PowerLost) throw BoardHalt{BoardHalt::Why::PowerLoss};
  boundary();
  return r == FlashMemory::Result::Ok ? FLASH_COMPLETE : FLASH_ERROR_PG;
}

void Mcu::flashNotErased(std::uint32_t address, std::uint16_t old, std::uint16_t value) {
  char text[120];
  std::snprintf(
      text, sizeof text,
      "flash half-word at 0x%08X programmed with 0x%04X while it holds 0x%04X (not erased)",
      static_cast<unsigned>(address), static_cast<unsigned>(value), static_cast<unsigned>(old));
  violation(text);
}

std::uint16_t Mcu::flashRead(std::uint32_t address) {
  charge(cost::kFlashRead);
  pollKey_ = -1;
  const std::uint16_t v = flash_->readHalfWord(address);
  // Outside a handler, the address and value read are folded into the running value through mix.
  if (!inHandler()) mix((kOpFlash << 56) ^ (std::uint64_t(address) << 16) ^ v);
  boundary();
  return v;
}

}  // namespace rfkit::sim
