// The contract calls on the host port: each one a HostMcu call on the MCU.
#include "fronts.h"
#include "mcu.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::fronts {
namespace host {

constexpr const char* kFrontName = "host front";

void attach(sim::Mcu& mcu) {
  hostSetMcu(&mcu);  // no vectors: the tests take no interrupt
}

void pass(sim::Mcu& mcu, std::uint64_t nanos) {
  mcu.advance(nanos);
}

#include "contract_calls.inc"

}  // namespace host

const FrontOps kHostFront = host::kOps;

}  // namespace rfkit::fronts
