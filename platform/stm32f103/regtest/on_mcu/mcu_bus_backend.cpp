// Register-test hooks served by a simulated MCU's register fronts. The port
// turns bus addresses into host pointers (rfkit_regtest_map) and back on each
// access; the pointers only name addresses inside reserved host windows,
// nothing is stored there.
#include "mcu_bus_backend.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "mcu_port.h"
#include "sim/mcu/sim_mcu.h"

uint32_t rfkit_regtest_primask;

namespace rfkit::regtest {
namespace {

struct Window {
  uint32_t base;
  uint32_t size;
  uint8_t* bytes;
};

alignas(8) std::array<uint8_t, 0x80000> flashWindow;   // 0x08000000, the flash range
alignas(8) std::array<uint8_t, 0x30000> periphWindow;  // 0x40000000
alignas(8) std::array<uint8_t, 0x1000> scsWindow;      // 0xE000E000

const Window kWindows[] = {
    {0x08000000, static_cast<uint32_t>(flashWindow.size()), flashWindow.data()},
    {0x40000000, static_cast<uint32_t>(periphWindow.size()), periphWindow.data()},
    {0xE000E000, static_cast<uint32_t>(scsWindow.size()), scsWindow.data()},
};

sim::Mcu* attached = nullptr;
std::uint64_t accessTime = 250;
std::uint64_t accesses = 0;

[[noreturn]] void die(const char* what, uint32_t address) {
  std::fprintf(stderr, "regtest on mcu: %s at 0x%08X\n", what, static_cast<unsigned>(address));
  std::abort();
}

uint32_t busOf(const void* host, unsigned width) {
  const auto* p = static_cast<const uint8_t*>(host);
  for (const Window& w : kWindows) {
    if (p >= w.bytes && p + width <= w.bytes + w.size) {
      return w.base + static_cast<uint32_t>(p - w.bytes);
    }
  }
  die("register object outside the address windows", 0);
}

sim::Mcu& mcu(uint32_t address) {
  if (attached == nullptr) die("register access with no MCU attached", address);
  // The core would have spent this long getting here.
  attached->syncTo(attached->now() + accessTime);
  ++accesses;
  return *attached;
}

}  // namespace

void attachMcu(sim::Mcu* m, std::uint64_t accessNanos) {
  attached = m;
  accessTime = accessNanos;
  accesses = 0;
}

std::uint64_t busAccesses() {
  return accesses;
}

}  // namespace rfkit::regtest

using namespace rfkit::regtest;

uintptr_t rfkit_regtest_map(uint32_t busAddress) {
  for (const Window& w : kWindows) {
    if (busAddress >= w.base && busAddress - w.base < w.size) {
      return reinterpret_cast<uintptr_t>(w.bytes + (busAddress - w.base));
    }
  }
  die("address outside the modelled windows", busAddress);
}

uint32_t rfkit_regtest_read(const void* reg, unsigned bytes) {
  const uint32_t address = busOf(reg, bytes);
  return mcu(address).busRead(address, bytes);
}

void rfkit_regtest_write(void* reg, uint32_t value, unsigned bytes) {
  const uint32_t address = busOf(reg, bytes);
  mcu(address).busWrite(address, value, bytes);
}

// The register port's delay loop between two-wire bus writes: nothing on the
// bus happens meanwhile, and each register access above already moves time.
void rfkit_regtest_pace(unsigned passes) {
  (void)passes;
}
