// Keys as a user presses them on the bench: down long enough for the key
// machine to act, up, then time for the page to be redrawn (a full page is
// about 160 ms of LCD bus, and a key that comes and goes while the loop draws
// is never seen, on the real board as here).
#pragma once

#include "sim/world/world.h"

namespace rfkit::sim {

constexpr Nanos kKeyHold = 100 * kMilli;
constexpr Nanos kKeyRedraw = 250 * kMilli;

void tapKey(World& world, Board& b, Key k, Nanos hold = kKeyHold);
// From the first screen: the page of mode item `modeItem` (0 packet TX,
// 1 packet RX, 2 continuous, 3 settings, 4 device information).
void openModePage(World& world, Board& b, int modeItem);
// On a page with the cursor on item 0: switch item `item` on or off.
void toggleItem(World& world, Board& b, int item);

}  // namespace rfkit::sim
