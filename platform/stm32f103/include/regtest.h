// Register-test harness of the STM32F103 port (host builds with
// RFKIT_REGTEST only). The peripheral, core and flash address ranges live in
// host arrays; tests arrange register contents, make status bits read as
// set or cleared, model hardware reactions in a write hook, and check the
// sequence of writes the port made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rfkit::regtest {

// One register write by the port: bus address, value, access width in bytes.
struct Access {
  uint32_t address;
  uint32_t value;
  unsigned width;
  bool operator==(const Access&) const = default;
};

// Registers back to their reset values, flash erased, SystemCoreClock and
// PRIMASK back to reset, and the log, forcing, hook and read counts cleared.
void reset();

// Store a value the way hardware would leave it (not logged, no hook).
void poke(uint32_t address, uint32_t value, unsigned width = 4);
// The stored value, without forcing.
uint32_t peek(uint32_t address, unsigned width = 4);

// From now on reads at `address` see the `set` bits as 1 and the `clear`
// bits as 0, whatever is stored.
void force(uint32_t address, uint32_t set, uint32_t clear);

// All writes since reset (or clearWrites), in order.
const std::vector<Access>& writes();
// Only those to one address.
std::vector<Access> writesTo(uint32_t address);
// Only those inside [first, last].
std::vector<Access> writesIn(uint32_t first, uint32_t last);
void clearWrites();

// A pacing delay the port made: after how many writes (of writes()), and
// its delay-loop passes.
struct Pace {
  std::size_t afterWrites;
  unsigned passes;
  bool operator==(const Pace&) const = default;
};
// All since reset (or clearWrites), in order.
const std::vector<Pace>& paces();

// Called after each write is stored; may poke() to model the hardware.
using WriteHook = std::function<void(const Access&)>;
void onWrite(WriteHook hook);

// Reads of one address since reset.
uint64_t reads(uint32_t address);

}  // namespace rfkit::regtest
