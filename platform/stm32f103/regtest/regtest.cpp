// Host back end of the register-test build: address windows in plain
// arrays, register write semantics (write-1/write-0 to clear), forcing,
// the write log and the hardware-model hook.
#include "regtest.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "mcu.h"

// Host copy of the interrupt mask, which reset() sets back to 0.
uint32_t rfkit_regtest_primask;

namespace rfkit::regtest {
namespace {

// Maps one bus range onto a host array by offset; hostOf goes from bus address to host pointer and
// busOf goes back.
struct Window {
  uint32_t base;
  uint32_t size;
  uint8_t* bytes;
};

// reset() fills this with 0xFF, the erased flash state, while the other two windows start at zero.
alignas(8) std::array<uint8_t, 0x40000> flashMem;  // 0x08000000, 256 KB
alignas(8) std::array<uint8_t, 0x24000> periph;    // 0x40000000 .. FLASH_R
alignas(8) std::array<uint8_t, 0x1000> scs;        // 0xE000E000

const Window kWindows[] = {
    {FLASH_MEM_BASE, static_cast<uint32_t>(flashMem.size()), flashMem.data()},
    {PERIPH_BASE, static_cast<uint32_t>(periph.size()), periph.data()},
    {SCS_BASE, static_cast<uint32_t>(scs.size()), scs.data()},
};

// How a write lands: bits cleared by writing 1 (rc_w1) or 0 (rc_w0), and
// bits only the hardware sets (status, ready flags).
struct WriteRule {
  // In rfkit_regtest_write a byOne bit written as 1 clears and written as 0 keeps its old value, a
  // byZero bit written as 0 clears and written as 1 keeps, and a readOnly bit always keeps the
  // stored value, so only hook or poke() can change it.
  uint32_t byOne;
  uint32_t byZero;
  uint32_t readOnly;
};

// Applied on reads only, as (stored | set) & ~clear, so a bit named in both reads as 0.
struct Force {
  uint32_t set;
  uint32_t clear;
};

struct State {
  std::vector<Access> log;
  std::vector<Pace> paces;
  std::map<uint32_t, Force> forced;
  std::map<uint32_t, WriteRule> rules;
  std::map<uint32_t, uint64_t> readCount;
  WriteHook hook;
  // Set while the hook runs; writes the hook makes through the port are still stored and logged
  // but do not call the hook again.
  bool inHook = false;
};

// A function-local static, so the state is constructed on first call.
State& state() {
  static State s;
  return s;
}

[[noreturn]] void die(const char* what, uint32_t address) {
  std::fprintf(stderr, "regtest: %s at 0x%08X\n", what, static_cast<unsigned>(address));
  std::abort();
}

// Checks that the whole access fits, not just its first byte; with the 0x24000-byte peripheral
// window, a 4-byte access at offset 0x23FFE ends at 0x24002 and aborts.
uint8_t* hostOf(uint32_t address, unsigned width) {
  for (const Window& w : kWindows) {
    if (address >= w.base && address - w.base + width <= w.size) {
      return w.bytes + (address - w.base);
    }
  }
  die("access outside the modelled address space", address);
}

// Only pointers into the window arrays, as handed out by rfkit_regtest_map, translate back; any
// other pointer aborts.
uint32_t busOf(const void* host, unsigned width) {
  const auto* p = static_cast<const uint8_t*>(host);
  for (const Window& w : kWindows) {
    if (p >= w.bytes && p + width <= w.bytes + w.size) {
      return w.base + static_cast<uint32_t>(p - w.bytes);
    }
  }
  die("register object outside the register arrays", 0);
}

// A width of 4 is handled apart because shifting 1 by 32 is undefined; width 2 gives 0xFFFF.
uint32_t widthMask(unsigned width) {
  return width >= 4 ? 0xFFFFFFFFU : (1U << (8 * width)) - 1U;
}

uint32_t load(const uint8_t* p, unsigned width) {
  uint32_t v = 0;
  std::memcpy(&v, p, width);  // little-endian host, like the MCU
  return v;
}

void store(uint8_t* p, uint32_t v, unsigned width) {
  std::memcpy(p, &v, width);
}

void setReset(uint32_t address, uint32_t value) {
  store(hostOf(address, 4), value, 4);
}

}  // namespace

void reset() {
  flashMem.fill(0xFF);
  periph.fill(0);
  scs.fill(0);
  State& s = state();
  s.log.clear();
  s.paces.clear();
  s.forced.clear();
  s.readCount.clear();
  s.hook = nullptr;

  setReset(RCC_BASE + 0x00, 0x00000083);      // RCC_CR: HSION, HSIRDY, HSITRIM 16
  setReset(FLASH_R_BASE + 0x10, 0x00000080);  // FLASH_CR: LOCK
  for (uint32_t gpio : {GPIOA_BASE, GPIOB_BASE, GPIOC_BASE, GPIOD_BASE}) {
    setReset(gpio + 0x00, 0x44444444);  // CRL: floating inputs
    setReset(gpio + 0x04, 0x44444444);  // CRH
  }
  setReset(USART1_BASE, 0x000000C0);  // SR: TXE, TC
  setReset(USART3_BASE, 0x000000C0);
  setReset(SPI1_BASE + 0x08, 0x00000002);  // SR: TXE
  setReset(SCB_BASE + 0x0C, 0xFA050000);   // AIRCR: VECTKEYSTAT

  // Rules are keyed by exact address, so only accesses at a register's own address get the special
  // write handling.
  s.rules.clear();
  s.rules[RCC_BASE + 0x00] = {0, 0, 0x02020002};   // RCC_CR: PLLRDY, HSERDY, HSIRDY
  s.rules[RCC_BASE + 0x04] = {0, 0, 0x0000000C};   // RCC_CFGR: SWS
  s.rules[FLASH_R_BASE + 0x0C] = {0x34, 0, 0x01};  // FLASH_SR: EOP, WRPRTERR, PGERR; BSY
  s.rules[EXTI_BASE + 0x14] = {0x7FFFF, 0, 0};     // EXTI_PR
  for (uint32_t tim : {TIM1_BASE, TIM2_BASE, TIM3_BASE}) {
    // Every bit outside the flag mask is read-only, so reserved bits keep their stored value of 0
    // whatever the port writes.
    s.rules[tim + 0x10] = {0, 0x1EFF, ~0x1EFFU};  // TIMx_SR flags, rest reserved
  }
  for (uint32_t usart : {USART1_BASE, USART3_BASE}) {
    s.rules[usart] = {0, 0x3FF, ~0x3FFU};  // USART_SR flags, rest reserved
  }
  s.rules[ADC1_BASE] = {0, 0x1F, ~0x1FU};  // ADC_SR flags, rest reserved

  SystemCoreClock = 8000000;
  rfkit_regtest_primask = 0;
}

void poke(uint32_t address, uint32_t value, unsigned width) {
  store(hostOf(address, width), value, width);
}

uint32_t peek(uint32_t address, unsigned width) {
  return load(hostOf(address, width), width);
}

// Replaces any earlier forcing of the same address; only reset() removes it.
void force(uint32_t address, uint32_t set, uint32_t clear) {
  state().forced[address] = {set, clear};
}

const std::vector<Access>& writes() {
  return state().log;
}

std::vector<Access> writesTo(uint32_t address) {
  return writesIn(address, address);
}

std::vector<Access> writesIn(uint32_t first, uint32_t last) {
  std::vector<Access> out;
  for (const Access& a : state().log) {
    if (a.address >= first && a.address <= last) {
      out.push_back(a);
    }
  }
  return out;
}

// Paces are cleared with the log so Pace::afterWrites keeps counting from the same start as
// writes().
void clearWrites() {
  state().log.clear();
  state().paces.clear();
}

const std::vector<Pace>& paces() {
  return state().paces;
}

void onWrite(WriteHook hook) {
  state().hook = std::move(hook);
}

uint64_t reads(uint32_t address) {
  // find() rather than operator[] so querying an unread address adds no entry.
  auto it = state().readCount.find(address);
  return it == state().readCount.end() ? 0 : it->second;
}

}  // namespace rfkit::regtest

using namespace rfkit::regtest;

uintptr_t rfkit_regtest_map(uint32_t busAddress) {
  // Only one byte is checked here; the width of each later access is checked in busOf.
  return reinterpret_cast<uintptr_t>(hostOf(busAddress, 1));
}

uint32_t rfkit_regtest_read(const void* reg, unsigned bytes) {
  State& s = state();
  const uint32_t address = busOf(reg, bytes);
  // Counted before forcing, so forced reads count too.
  ++s.readCount[address];
  uint32_t v = load(static_cast<const uint8_t*>(reg), bytes);
  auto it = s.forced.find(address);
  if (it != s.forced.end()) {
    v = (v | it->second.set) & ~it->second.clear;
  }
  // Forcing masks are 32-bit, so the result is cut to the access width afterwards.
  return v & widthMask(bytes);
}

void rfkit_regtest_write(void* reg, uint32_t value, unsigned bytes) {
  State& s = state();
  const uint32_t address = busOf(reg, bytes);
  auto* p = static_cast<uint8_t*>(reg);
  value &= widthMask(bytes);
  uint32_t stored = value;
  auto it = s.rules.find(address);
  if (it != s.rules.end()) {
    const WriteRule& r = it->second;
    const uint32_t old = load(p, bytes);
    const uint32_t special = r.byOne | r.byZero | r.readOnly;
    // Example, FLASH_SR with EOP and BSY stored (0x21) and 0x20 written: special is 0x35, EOP
    // drops through byOne, BSY stays as readOnly, stored becomes 0x01.
    stored = (value & ~special) | (old & r.byOne & ~value) | (old & r.byZero & value) |
             (old & r.readOnly);
  }
  store(p, stored, bytes);
  // The log keeps the value the port wrote, not what was stored after the rules.
  const Access access{address, value, bytes};
  s.log.push_back(access);
  // The hook runs after the store and the log entry, so it sees the new contents through peek()
  // and can poke() the hardware's reaction.
  if (s.hook && !s.inHook) {
    s.inHook = true;
    s.hook(access);
    s.inHook = false;
  }
}

void rfkit_regtest_pace(unsigned passes) {
  State& s = state();
  // afterWrites is the count of writes made before this delay.
  s.paces.push_back({s.log.size(), passes});
}
