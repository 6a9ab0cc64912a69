// Key presses and releases with any timing, several keys at once, on a
// board just booted (every input starts from the same saved board, so it
// walks to the pages and settings it reaches itself). A saved record must
// be whole (its CRC holds) whenever the board has written one.
#include <algorithm>

#include "fuzz/harness/fuzz_board.h"
#include "fuzz/harness/fuzz_input.h"

namespace rfkit::fuzz {
namespace {

// The presses and holds of one input: a hold still running at the end is
// cut there (a long press, with repeats from 300 ms on, fits).
constexpr Nanos kBudget = 600 * kMilli;
// Longest the board is given after the keys are released, and how often
// it is asked whether it is at rest.
constexpr Nanos kSettle = 300 * kMilli;
constexpr Nanos kSettleStep = 1 * kMilli;
constexpr Key kKeys[] = {Key::Up, Key::Left, Key::Down, Key::Right, Key::Ok};

}  // namespace
}  // namespace rfkit::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rfkit::fuzz;
  static OneBoardRig rig;
  rig.reset();
  World& world = rig.world;
  Board& b = *rig.board;
  const Nanos from = b.now();
  const std::size_t serialFrom = b.serialLog().size();
  FuzzInput in(data, size);
  const Nanos end = world.now() + kBudget;
  while (!in.empty() && world.now() < end) {
    const std::uint8_t op = in.u8();
    const Key k = kKeys[op % 5];
    if (op & 0x80u) {
      b.release(k);
    } else {
      b.press(k);
    }
    // 0 .. 1 s: short taps, repeats and long presses (to the budget's end).
    const int d = in.u8();
    world.run(
        std::min(static_cast<Nanos>(d) * static_cast<Nanos>(d) * 16 * kMicro, end - world.now()));
  }
  for (Key k : kKeys) b.release(k);
  // The page redraw and any deferred save.
  if (fixedWindows()) {
    world.run(kSettle);
  } else {
    runUntilRest(world, b, kSettle, {}, kSettleStep);
  }
  recordInput(world, b, from, serialFrom);
  if (!recordIntact(b)) rfkit::fuzz::finding(b, "the stored record is torn");
  checkBoard(world, b);
  return 0;
}
