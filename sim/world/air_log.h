// One readable line per frame on the air, with board names: what the
// scenario runner, the pseudo-terminal mode and the interactive view print.
#pragma once

#include <string>

#include "sim/world/world.h"

namespace rfkit::sim {

// "A sent 12 bytes \"0123456789AB\" at 1.234567 s, 433.920000 MHz 2400 bit/s
// +20.0 dBm, 27.000 ms on air, CRC ok: heard by B at -40.0 dBm"
std::string airLogLine(const World& world, const AirFrame& frame);
// The sender's name ("injector" for injected frames, "#N" for a board gone).
std::string airSender(const World& world, int board);
// The frame's fate in a few words: "heard by B -40.0 dBm", "lost", ...
std::string airFate(const World& world, const AirFrame& frame);

}  // namespace rfkit::sim
