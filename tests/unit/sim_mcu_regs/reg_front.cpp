// The contract calls on the STM32F103 register port, its accesses served by
// the register fronts of an MCU in image mode (regtest/on_mcu).
#include "fronts.h"
#include "mcu.h"
#include "mcu_bus_backend.h"

namespace rfkit::sim {
// Only syncTo of the MCU is needed here, without its header (built against
// the host port's headers).
void syncMcu(Mcu& mcu, std::uint64_t nanos);
}  // namespace rfkit::sim

namespace rfkit::fronts {
namespace reg {

constexpr const char* kFrontName = "register front";

void attach(sim::Mcu& mcu) {
  regtest::attachMcu(&mcu);
}

void pass(sim::Mcu& mcu, std::uint64_t nanos) {
  sim::syncMcu(mcu, nanos);
}

#include "contract_calls.inc"

}  // namespace reg

const FrontOps kRegisterFront = reg::kOps;

void registerSystemInit() {
  SystemInit();
}

std::uint32_t registerSystemCoreClock() {
  return SystemCoreClock;
}

}  // namespace rfkit::fronts
