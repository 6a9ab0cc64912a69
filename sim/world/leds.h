// The board's two LEDs as a user sees them: lit or dark, and flashes (a dark
// LED lighting up). The LED pins are active low.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/world/board.h"

namespace rfkit::sim {

enum class Led { Led1, Led2 };
std::optional<Led> ledFromName(std::string_view name);  // "led1", "led2"
const char* ledName(Led led);

// Lit now: the pin drives low (an input pin leaves the LED dark).
bool ledLit(Board& board, Led led);
// The LED's pin timeline of the current power-up.
const std::vector<PinEdge>& ledTimeline(const Board& board, Led led);
// Times a dark LED lit up at or after `since` (the power-up level is not a flash).
std::vector<Nanos> flashStarts(const std::vector<PinEdge>& timeline, Nanos since);

}  // namespace rfkit::sim
