/*
 * Maps the two LEDs to names and to their pins, and reads their state either live from the MCU or
 * from the board's recorded edge timeline.
 */
#include "sim/world/leds.h"

#include <algorithm>

namespace rfkit::sim {

std::optional<Led> ledFromName(std::string_view name) {
  if (name == "led1") return Led::Led1;
  if (name == "led2") return Led::Led2;
  return std::nullopt;
}

const char* ledName(Led led) {
  return led == Led::Led1 ? "led1" : "led2";
}

bool ledLit(Board& board, Led led) {
  if (!board.powered()) return false;
  const PinId p = led == Led::Led1 ? kBoardWiring.led1 : kBoardWiring.led2;
  // The pins are active low, so a low level means lit.
  return !board.mcu().pinLevel(p.port, p.pin);
}

const std::vector<PinEdge>& ledTimeline(const Board& board, Led led) {
  return led == Led::Led1 ? board.led1() : board.led2();
}

std::vector<Nanos> flashStarts(const std::vector<PinEdge>& timeline, Nanos since) {
  std::vector<Nanos> starts;
  auto it = std::lower_bound(timeline.begin(), timeline.end(), since,
                             [](const PinEdge& e, Nanos t) { return e.t < t; });
  // The first edge holds the power-up level. It is skipped so it is not counted as a flash, and
  // this also makes std::prev safe below.
  if (it == timeline.begin() && it != timeline.end()) ++it;  // the level at power-up
  for (; it != timeline.end(); ++it) {
    // A flash is a falling edge that follows a high (dark) level.
    if (!it->level && std::prev(it)->level) starts.push_back(it->t);
  }
  return starts;
}

}  // namespace rfkit::sim
