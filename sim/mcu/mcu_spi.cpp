// Simulated STM32F103. SPI1 as master, the part on the bus answering each byte.
#include <mcu.h>  // the contract constants (platform/include)

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

// Every SPI1 entry checks this copy of the APB2 enable register.
bool Mcu::spiClocked() const {
  return (apb2_ & RCC_APB2Periph_SPI1) != 0;
}

void Mcu::spiInit(std::uint16_t cr1) {
  beginEffect(cost::kConfigCall);
  // With the clock off, CR1 keeps its old value and only a violation is recorded.
  if (spiClocked()) {
    spiCr1_ = cr1;
  } else {
    violation("SPI1 set up with its clock off");
  }
  boundary();
}

void Mcu::spiEnable(bool on) {
  beginEffect(cost::kDataAccess);
  if (spiClocked()) {
    spiEnabled_ = on;
  } else {
    violation("SPI1 enabled with its clock off");
  }
  boundary();
}

// A byte takes eight bit times ending at spiDoneAt_. readyAt tells notePollMiss when a false flag
// would turn true, and stays kNever otherwise.
bool Mcu::spiFlag(std::uint16_t flag) {
  charge(cost::kFlagRead);
  bool v = false;
  Nanos readyAt = kNever;
  // An unclocked SPI1 reads as all zeros.
  if (!spiClocked()) violation("SPI1 status read with its clock off");
  const bool on = spiEnabled_ && spiClocked();
  // TXE frees after the first bit, seven bit times before the end. When spiDoneAt_ is shorter than
  // that, the value stays 0, so TXE reads set.
  const Nanos txeAt = spiDoneAt_ > 7 * cost::kSpiBitAt4M5 ? spiDoneAt_ - 7 * cost::kSpiBitAt4M5 : 0;
  if (flag == SPI_I2S_FLAG_TXE) {
    v = on && now_ >= txeAt;
    if (on && !v) readyAt = txeAt;
  } else if (flag == SPI_I2S_FLAG_RXNE) {
    v = on && spiRxFull_ && now_ >= spiDoneAt_;
    if (on && spiRxFull_ && !v) readyAt = spiDoneAt_;
  } else if (flag == SPI_I2S_FLAG_BSY) {
    v = on && now_ < spiDoneAt_;
    if (v) readyAt = spiDoneAt_;
  }
  if (!inHandler()) mix((kOpFlag << 56) ^ (0x5Full << 24) ^ (flag << 1) ^ v);
  notePollMiss(kPollSpiFlag + (flag & 0xF), readyAt);
  boundary();
  return v;
}

void Mcu::spiWriteDr(std::uint16_t data) {
  beginEffect(cost::kDataAccess);
  if (!spiClocked()) violation("SPI1 written with its clock off");
  if (spiEnabled_ && spiClocked()) {
    // A byte written while one is in flight starts when the current one ends, so bytes queue back
    // to back.
    const Nanos start = std::max(now_, spiDoneAt_);
    spiDoneAt_ = start + 8 * cost::kSpiBitAt4M5;
    // No part on the bus: MISO is pulled low.
    spiRx_ = spiDevice_ ? spiDevice_->spiExchange(static_cast<std::uint8_t>(data), start) : 0x00;
    spiRxFull_ = true;
    if (probe_ != nullptr)
      probe_->spiByte(static_cast<std::uint8_t>(data), spiRx_, start, spiDoneAt_, spiCr1_);
  }
  boundary();
}

std::uint16_t Mcu::spiReadDr() {
  beginEffect(cost::kDataAccess);
  if (!spiClocked()) {
    violation("SPI1 read with its clock off");
    boundary();
    return 0;
  }
  // A read clears RXNE even before spiDoneAt_ has passed.
  spiRxFull_ = false;
  const std::uint16_t v = spiRx_;
  boundary();
  return v;
}

}  // namespace rfkit::sim
