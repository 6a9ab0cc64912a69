// Second back end of the register-test hooks: the STM32F103 register port
// compiled for the host, its register accesses served by the register fronts
// of a simulated MCU in image mode (Mcu::busRead/busWrite). Each access first
// lets board time pass as a core executing the port would.
#pragma once

#include <cstdint>

namespace rfkit::sim {
class Mcu;
}

namespace rfkit::regtest {

// Route the port's accesses to `mcu` (null: none; an access then aborts).
// `accessNanos` is the board time each access takes, the loop around it included.
void attachMcu(sim::Mcu* mcu, std::uint64_t accessNanos = 250);
// Register accesses the port made since attachMcu.
std::uint64_t busAccesses();

}  // namespace rfkit::regtest
