// Simulated STM32F103. USART1 and USART3: 8N1 at the set rate, one data register each way.
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

namespace {

// What a receiver sampling at `receiverBit` (in the sender's bit times) reads
// off a burst of 8N1 characters sent back to back: it finds each start bit on
// a falling edge and samples every bit in its middle, as the USART does.
struct Sampled {
  double end;  // its stop bit sampled, in the sender's bit times from the burst start
  std::uint8_t value;
  bool framingError;
};
std::vector<Sampled> sampleBurst(const std::vector<std::uint8_t>& bytes, double receiverBit) {
  const auto bits = static_cast<std::int64_t>(10 * bytes.size());
  const auto level = [&](double x) {
    if (x < 0) return true;
    const auto k = static_cast<std::int64_t>(x);
    if (k >= bits) return true;  // idle after the burst
    const auto i = k % 10;
    if (i == 0) return false;  // start bit
    if (i == 9) return true;   // stop bit
    return ((bytes[static_cast<std::size_t>(k / 10)] >> (i - 1)) & 1u) != 0;
  };
  std::vector<Sampled> out;
  double from = 0;
  for (auto j = static_cast<std::int64_t>(std::ceil(from)); j < bits; ++j) {
    if (!level(static_cast<double>(j) - 0.5) || level(static_cast<double>(j) + 0.5)) continue;
    const double edge = static_cast<double>(j);
    if (level(edge + 0.5 * receiverBit)) continue;  // a glitch, no start bit
    std::uint8_t v = 0;
    for (int b = 0; b < 8; ++b) {
      if (level(edge + (1.5 + b) * receiverBit)) v = static_cast<std::uint8_t>(v | (1u << b));
    }
    from = edge + 9.5 * receiverBit;
    out.push_back({from, v, !level(from)});
    j = static_cast<std::int64_t>(std::ceil(from)) - 1;
  }
  return out;
}

}  // namespace

bool Mcu::baudMismatch(const Usart& u) const {
  return u.baud > 0 && u.partnerBaud > 0 && std::abs(baudError(u)) > kBaudTolerance;
}

void Mcu::noteBaudMismatch(int index, const char* how) {
  const Usart& u = usart_[index];
  char text[200];
  std::snprintf(text, sizeof text,
                "%s at %.0f baud while its line partner runs at %u (%+.1f %%, about 2 %% "
                "tolerated): %s",
                index == 0 ? "USART1" : "USART3", 1e9 / u.bitNs, u.partnerBaud, 100 * baudError(u),
                how);
  violation(text);
}

void Mcu::serialInject(int usart, const std::vector<std::uint8_t>& bytes) {
  Usart& u = usart_[usart];
  const Nanos t0 = std::max(now_, u.rxQueue.empty() ? u.lastRxEnd : u.rxQueue.back().at);
  const Nanos partnerChar = 10 * kSecond / std::max<std::uint32_t>(u.partnerBaud, 1);
  if (!baudMismatch(u)) {
    Nanos t = t0;
    for (std::uint8_t b : bytes) {
      t += partnerChar;
      u.rxQueue.push_back({t, b, false});
    }
  } else {
    if (!bytes.empty()) noteBaudMismatch(usart, "the bytes it receives are garbled");
    const double partnerBit = 1e9 / u.partnerBaud;
    for (const Sampled& s : sampleBurst(bytes, u.bitNs / partnerBit)) {
      u.rxQueue.push_back({t0 + static_cast<Nanos>(s.end * partnerBit), s.value, s.framingError});
    }
  }
  nextDue_ = 0;
}

bool Mcu::usartClocked(int u) const {
  return u == 0 ? (apb2_ & RCC_APB2Periph_USART1) != 0 : (apb1_ & RCC_APB1Periph_USART3) != 0;
}

void Mcu::usartShift(Usart& u, std::uint8_t b, Nanos start) {
  // Without a sink nothing is on the other end of the line.
  if (u.txBytes == 0 && u.sink && baudMismatch(u)) {
    noteBaudMismatch(&u == &usart_[0] ? 0 : 1, "its partner reads garbage");
  }
  u.shiftEnd = start + u.charTime;
  ++u.txBytes;
  if (u.sink) {
    u.sink(b);
  } else {
    u.txLog.push_back({u.shiftEnd, b});
  }
}

void Mcu::updateUsart(int index) {
  Usart& u = usart_[index];
  if (u.tdrFull && now_ >= u.shiftEnd) {
    u.tdrFull = false;
    usartShift(u, u.tdr, u.shiftEnd);
  }
  if (u.rxQueue.empty() && u.idleAt == kNever) return;
  for (;;) {
    const Nanos byteAt = u.rxQueue.empty() ? kNever : u.rxQueue.front().at;
    // A start bit within one character time after the last stop bit keeps
    // the line busy: no idle before that byte.
    if (byteAt != kNever && byteAt - u.charTime < u.idleAt) u.idleAt = kNever;
    if (std::min(byteAt, u.idleAt) > now_) break;
    if (byteAt <= u.idleAt) {
      const RxByte b = u.rxQueue.front();
      u.rxQueue.pop_front();
      u.lastRxEnd = byteAt;
      u.idleAt = byteAt + u.charTime;
      if (!u.enabled) continue;  // a disabled receiver loses the byte
      if (u.rxne) {
        u.ore = true;  // the previous byte was not read in time
      } else {
        u.rxData = b.value;
        u.fe = b.framingError;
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
  if (baud > 0) {
    u.charTime = 10 * kSecond / baud;  // 8N1: start + 8 data + stop
    u.bitNs = 1e9 / baud;
  }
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
  Usart& u = usart_[index];
  if (usartBusy(u)) updateUsart(index);
  u.srSawIdle = u.idle;
  u.srSawOre = u.ore;
  u.srSawFe = u.fe;
  std::uint16_t sr = 0;
  if (u.ore) sr |= 0x08;
  if (u.fe) sr |= kUsartFramingError;
  if (u.idle) sr |= USART_FLAG_IDLE;
  if (u.rxne) sr |= USART_FLAG_RXNE;
  if (usartTc(u)) sr |= USART_FLAG_TC;
  if (!u.tdrFull) sr |= USART_FLAG_TXE;
  if (!inHandler()) mix((kOpFlag << 56) ^ (std::uint64_t(index) << 20) ^ sr);
  Nanos change = kNever;
  if (u.shiftEnd > now_) change = u.shiftEnd;
  if (!u.rxQueue.empty()) change = std::min(change, u.rxQueue.front().at);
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
  // Only this USART's next event moved, and no interrupt line rose (TXE
  // and TC can only fall here): with nothing else for a due pass to do,
  // the due time takes the USART's in without one.
  if (nothingDue())
    nextDue_ = std::min(nextDue_, usartNextEvent(index));
  else
    nextDue_ = 0;
  boundary();
}

std::uint16_t Mcu::usartReadDr(int index) {
  beginEffect(cost::kDataAccess);
  Usart& u = usart_[index];
  // A byte that arrived since the status read is in the register now: this
  // read takes it, whatever the status read said.
  if (usartBusy(u)) updateUsart(index);
  // An SR read that saw IDLE or ORE followed by this DR read clears them.
  if (u.srSawIdle) u.idle = false;
  if (u.srSawOre) u.ore = false;
  if (u.srSawFe) u.fe = false;
  u.srSawIdle = u.srSawOre = u.srSawFe = false;
  u.rxne = false;
  const std::uint16_t v = u.rxData;
  boundary();
  return v;
}

}  // namespace rfkit::sim
