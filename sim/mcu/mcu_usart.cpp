// Simulated STM32F103. USART1 and USART3: 8N1 at the set rate, one data register each way.
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

void Mcu::serialInject(int usart, const std::vector<std::uint8_t>& bytes) {
  Usart& u = usart_[usart];
  Nanos t = std::max(now_, u.rxQueue.empty() ? u.lastRxEnd : u.rxQueue.back().first);
  for (std::uint8_t b : bytes) {
    t += u.charTime;
    u.rxQueue.emplace_back(t, b);
  }
  nextDue_ = 0;
}

bool Mcu::usartClocked(int u) const {
  return u == 0 ? (apb2_ & RCC_APB2Periph_USART1) != 0 : (apb1_ & RCC_APB1Periph_USART3) != 0;
}

void Mcu::usartShift(Usart& u, std::uint8_t b, Nanos start) {
  u.shiftEnd = start + u.charTime;
  u.txLog.push_back({u.shiftEnd, b});
  if (u.sink) u.sink(b);
}

void Mcu::updateUsart(int index) {
  Usart& u = usart_[index];
  if (u.tdrFull && now_ >= u.shiftEnd) {
    u.tdrFull = false;
    usartShift(u, u.tdr, u.shiftEnd);
  }
  if (u.rxQueue.empty() && u.idleAt == kNever) return;
  for (;;) {
    const Nanos byteAt = u.rxQueue.empty() ? kNever : u.rxQueue.front().first;
    // A start bit within one character time after the last stop bit keeps
    // the line busy: no idle before that byte.
    if (byteAt != kNever && byteAt - u.charTime < u.idleAt) u.idleAt = kNever;
    if (std::min(byteAt, u.idleAt) > now_) break;
    if (byteAt <= u.idleAt) {
      const std::uint8_t b = u.rxQueue.front().second;
      u.rxQueue.pop_front();
      u.lastRxEnd = byteAt;
      u.idleAt = byteAt + u.charTime;
      if (!u.enabled) continue;  // a disabled receiver loses the byte
      if (u.rxne) {
        u.ore = true;  // the previous byte was not read in time
      } else {
        u.rxData = b;
        u.rxne = true;
      }
    } else {
      u.idleAt = kNever;
      if (u.enabled) u.idle = true;
    }
  }
}

void Mcu::usartInit(int index, std::uint32_t baud, std::uint16_t mode) {
  (void)mode;
  beginEffect(cost::kConfigCall);
  if (!usartClocked(index)) {
    violation(std::string(index == 0 ? "USART1" : "USART3") + " set up with its clock off");
    boundary();
    return;
  }
  Usart& u = usart_[index];
  u.baud = baud;
  if (baud > 0) u.charTime = 10 * kSecond / baud;  // 8N1: start + 8 data + stop
  boundary();
}

void Mcu::usartIt(int index, std::uint16_t it, bool on) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  switch (it) {
    case USART_IT_RXNE:
      u.rxneIe = on;
      break;
    case USART_IT_IDLE:
      u.idleIe = on;
      break;
    case USART_IT_TC:
      u.tcIe = on;
      break;
    case USART_IT_TXE:
      u.txeIe = on;
      break;
    default:
      break;
  }
  nextDue_ = 0;
  boundary();
}

void Mcu::usartEnable(int index, bool on) {
  beginEffect(cost::kDataAccess);
  if (!usartClocked(index)) {
    violation(std::string(index == 0 ? "USART1" : "USART3") + " enabled with its clock off");
    boundary();
    return;
  }
  usart_[index].enabled = on;
  nextDue_ = 0;
  boundary();
}

bool Mcu::usartItStatus(int index, std::uint16_t it) {
  const std::uint16_t sr = readSr(index, kPollUsartIt + index * 16 + (it >> 8));
  const Usart& u = usart_[index];
  bool enabled = false;
  switch (it) {
    case USART_IT_RXNE:
      enabled = u.rxneIe;
      break;
    case USART_IT_IDLE:
      enabled = u.idleIe;
      break;
    case USART_IT_TC:
      enabled = u.tcIe;
      break;
    case USART_IT_TXE:
      enabled = u.txeIe;
      break;
    default:
      break;
  }
  return enabled && (sr & (1u << (it >> 8)));
}

std::uint16_t Mcu::usartReadSr(int index) {
  return readSr(index, kPollUsartSr + index);
}

std::uint16_t Mcu::readSr(int index, int pollKey) {
  charge(cost::kFlagRead);
  updateUsart(index);
  Usart& u = usart_[index];
  u.srSawIdle = u.idle;
  u.srSawOre = u.ore;
  std::uint16_t sr = 0;
  if (u.ore) sr |= 0x08;
  if (u.idle) sr |= USART_FLAG_IDLE;
  if (u.rxne) sr |= USART_FLAG_RXNE;
  if (usartTc(u)) sr |= USART_FLAG_TC;
  if (!u.tdrFull) sr |= USART_FLAG_TXE;
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(index) << 20) ^ sr);
  Nanos change = kNever;
  if (u.shiftEnd > now_) change = u.shiftEnd;
  if (!u.rxQueue.empty()) change = std::min(change, u.rxQueue.front().first);
  change = std::min(change, u.idleAt);
  notePollMiss(pollKey, change);
  boundary();
  return sr;
}

void Mcu::usartWriteDr(int index, std::uint16_t data) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  updateUsart(index);
  if (u.enabled) {
    const auto b = static_cast<std::uint8_t>(data & 0xFF);
    if (!u.tdrFull && now_ >= u.shiftEnd) {
      usartShift(u, b, now_);
    } else {
      // One data register: a write before TXE sets replaces the byte that
      // waits in it, which never reaches the line.
      u.tdr = b;
      u.tdrFull = true;
    }
  }
  nextDue_ = 0;
  boundary();
}

std::uint16_t Mcu::usartReadDr(int index) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  // An SR read that saw IDLE or ORE followed by this DR read clears them.
  if (u.srSawIdle) u.idle = false;
  if (u.srSawOre) u.ore = false;
  u.srSawIdle = u.srSawOre = false;
  u.rxne = false;
  const std::uint16_t v = u.rxData;
  boundary();
  return v;
}

}  // namespace rfkit::sim
