// Simulated STM32F103. Register front of SPI1 (master, byte exchange with the part on the bus).
#include <mcu.h>  // the contract constants (platform/include)

#include "sim/mcu/costs.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

constexpr std::uint32_t kCr1Spe = 1u << 6, kCr1Mstr = 1u << 2;
constexpr std::uint32_t kSrRxne = 1u << 0, kSrTxe = 1u << 1, kSrBsy = 1u << 7;
constexpr std::uint32_t kBase = 0x40013000;

}  // namespace

std::uint32_t Mcu::spiRegRead(std::uint32_t o, bool peek, bool& ok) {
  switch (o) {
    case 0x00:
      return spiClocked() ? spiCr1_ | (spiEnabled_ ? kCr1Spe : 0u) : 0u;
    case 0x08: {
      // An unclocked SPI1 reads as all zeros.
      if (!spiClocked()) {
        if (!peek) violation("SPI1 status read with its clock off");
        return 0;
      }
      const Nanos txeAt =
          spiDoneAt_ > 7 * cost::kSpiBitAt4M5 ? spiDoneAt_ - 7 * cost::kSpiBitAt4M5 : 0;
      std::uint32_t v = 0;
      if (!spiEnabled_ || now_ >= txeAt) v |= kSrTxe;
      if (spiEnabled_ && spiRxFull_ && now_ >= spiDoneAt_) v |= kSrRxne;
      if (spiEnabled_ && now_ < spiDoneAt_) v |= kSrBsy;
      return v;
    }
    case 0x0C:
      return peek ? spiRx_ : spiReadDr();
    case 0x04:
    case 0x10:
    case 0x1C:
    case 0x20:
      return plainRead(kBase + o);
    case 0x14:  // CRC registers: CRC is not used
    case 0x18:
      return 0;
    default:
      ok = false;
      return 0;
  }
}

void Mcu::spiRegWrite(std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  if (o > 0x20) {
    ok = false;
    return;
  }
  if (o == 0x0C) {
    spiWriteDr(static_cast<std::uint16_t>(v));
    return;
  }
  if (!spiClocked()) {
    const bool enabling = o == 0x00 && ((v & kCr1Spe) != 0) != spiEnabled_;
    violation(enabling ? "SPI1 enabled with its clock off" : "SPI1 set up with its clock off");
    return;
  }
  switch (o) {
    case 0x00: {
      spiCr1_ = static_cast<std::uint16_t>(v & ~kCr1Spe);
      const bool on = (v & kCr1Spe) != 0;
      if (on && !(v & kCr1Mstr)) violation("SPI1 enabled as a slave (not modelled)");
      if (on != spiEnabled_) spiEnable(on);
      return;
    }
    case 0x08:  // SR: only CRCERR clears by writing 0 (CRC is not used)
    case 0x14:
    case 0x18:
      return;
    case 0x1C:
      if (v & (1u << 11)) violation("SPI1 switched to I2S (not modelled)");
      plainWrite(kBase + o, v & 0xFBFu);
      return;
    default:
      plainWrite(kBase + o, v & 0xFFFFu);
      return;
  }
}

}  // namespace rfkit::sim
