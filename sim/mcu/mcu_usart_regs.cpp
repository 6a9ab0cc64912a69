// Simulated STM32F103. Register front of USART1 and USART3.
#include <mcu.h>  // the contract constants (platform/include)

#include <string>

#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

namespace {

constexpr std::uint32_t kCr1Ue = 1u << 13, kCr1M = 1u << 12, kCr1Te = 1u << 3;
constexpr std::uint32_t kCr1Idleie = 1u << 4, kCr1Rxneie = 1u << 5, kCr1Tcie = 1u << 6,
                        kCr1Txeie = 1u << 7;
constexpr std::uint32_t kSrRxne = 1u << 5;

}  // namespace

std::uint32_t Mcu::usartRegRead(int index, std::uint32_t o, bool peek, bool& ok) {
  Usart& u = usart_[index];
  const std::uint32_t base = index == 0 ? 0x40013800u : 0x40004800u;
  switch (o) {
    case 0x00: {
      if (!peek) return usartReadSr(index);  // remembers what this read saw (IDLE, ORE)
      std::uint32_t sr = 0;
      if (u.ore) sr |= 0x08;
      if (u.fe) sr |= kUsartFramingError;
      if (u.idle) sr |= USART_FLAG_IDLE;
      if (u.rxne) sr |= USART_FLAG_RXNE;
      if (usartTc(u)) sr |= USART_FLAG_TC;
      if (!u.tdrFull) sr |= USART_FLAG_TXE;
      return sr;
    }
    case 0x04:
      return peek ? u.rxData : usartReadDr(index);
    case 0x08:
      return u.brr;
    case 0x0C:
      return (u.cr1 & ~(kCr1Ue | kCr1Idleie | kCr1Rxneie | kCr1Tcie | kCr1Txeie)) |
             (u.enabled ? kCr1Ue : 0u) | (u.idleIe ? kCr1Idleie : 0u) |
             (u.rxneIe ? kCr1Rxneie : 0u) | (u.tcIe ? kCr1Tcie : 0u) | (u.txeIe ? kCr1Txeie : 0u);
    case 0x10:
    case 0x14:
    case 0x18:
      return plainRead(base + o);
    default:
      ok = false;
      return 0;
  }
}

void Mcu::usartRegWrite(int index, std::uint32_t o, std::uint32_t v, std::uint32_t mask, bool& ok) {
  (void)mask;
  Usart& u = usart_[index];
  const std::string name = index == 0 ? "USART1" : "USART3";
  const std::uint32_t base = index == 0 ? 0x40013800u : 0x40004800u;
  if (o > 0x18) {
    ok = false;
    return;
  }
  if (o == 0x04) {
    // With the transmitter off the byte never reaches the line.
    if (usartClocked(index) && u.enabled && !(u.cr1 & kCr1Te)) {
      violation(name + " written with its transmitter off (CR1.TE)");
      return;
    }
    usartWriteDr(index, static_cast<std::uint16_t>(v & 0x1FFu));
    return;
  }
  if (o != 0x00 && !usartClocked(index)) {
    const bool enabling = o == 0x0C && ((v & kCr1Ue) != 0) != u.enabled;
    violation(name + (enabling ? " enabled with its clock off" : " set up with its clock off"));
    return;
  }
  // Character time from BRR and the frame: start, 8 or 9 data bits, 1 or 2 stop bits.
  auto retime = [&] {
    const std::uint32_t pclk = index == 0 ? pclk2Hz() : pclk1Hz();
    if (u.brr < 16 || pclk == 0) return;
    const std::uint32_t stop = (plainRead(base + 0x10) >> 12) & 3u;
    const Nanos bits = 1 + ((u.cr1 & kCr1M) ? 9 : 8) + (stop == 2 ? 2 : 1);
    u.baud = (pclk + u.brr / 2) / u.brr;
    u.charTime = bits * u.brr * kSecond / pclk;
    u.bitNs = static_cast<double>(u.brr) * 1e9 / pclk;
  };
  switch (o) {
    case 0x00:
      // rc_w0: RXNE clears by writing 0 (TC's clear is not modelled).
      if (!(v & kSrRxne)) u.rxne = false;
      return;
    case 0x08:
      u.brr = static_cast<std::uint16_t>(v);
      retime();
      return;
    case 0x0C: {
      u.cr1 = static_cast<std::uint16_t>(v & 0x3FFFu);
      u.idleIe = (v & kCr1Idleie) != 0;
      u.rxneIe = (v & kCr1Rxneie) != 0;
      u.tcIe = (v & kCr1Tcie) != 0;
      u.txeIe = (v & kCr1Txeie) != 0;
      const bool on = (v & kCr1Ue) != 0;
      if (on != u.enabled) usartEnable(index, on);
      retime();
      return;
    }
    case 0x10:
    case 0x14:
    case 0x18:
      plainWrite(base + o, v & 0xFFFFu);
      retime();
      return;
    default:
      ok = false;
      return;
  }
}

}  // namespace rfkit::sim
