/*
 * Drives a board's keys against the world's clock. Each tap holds, releases, then waits a redraw,
 * and the menu helpers chain taps.
 */
#include "sim/world/keys.h"

namespace rfkit::sim {

void tapKey(World& world, Board& b, Key k, Nanos hold) {
  b.press(k);
  world.run(hold);
  b.release(k);
  world.run(kKeyRedraw);
}

void openModePage(World& world, Board& b, int modeItem) {
  tapKey(world, b, Key::Ok);
  // With modeItem 2, this is Ok, Down, Down, Ok.
  for (int i = 0; i < modeItem; ++i) tapKey(world, b, Key::Down);
  tapKey(world, b, Key::Ok);
}

void toggleItem(World& world, Board& b, int item) {
  for (int i = 0; i < item; ++i) tapKey(world, b, Key::Down);
  tapKey(world, b, Key::Ok);
}

}  // namespace rfkit::sim
