// What every fuzz target shares: boards in a world, driven from their keys,
// and the checks that turn a misbehaving board into a finding (a message on
// stderr and abort(), which libFuzzer and the corpus replay both report).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/world/keys.h"
#include "sim/world/settings.h"
#include "sim/world/world.h"

namespace rfkit::fuzz {

using sim::Board;
using sim::Key;
using sim::kMicro;
using sim::kMilli;
using sim::kSecond;
using sim::Nanos;
using sim::World;

// Once per process: released boards keep their firmware copy loaded.
void setUpProcess();

[[noreturn]] void finding(const Board& b, const std::string& what);

struct CheckOptions {
  // A target that lies to the firmware on the chip's behalf expects the chip
  // model to object to what follows; everything else still counts.
  bool radioViolations = true;
};
// The board still runs its loop, its radio bus comes to rest, and no model
// recorded a violation; otherwise a finding.
void checkBoard(World& world, Board& b, CheckOptions options = {});

// How an input ends: once the board is at rest (Board::atRest), everything
// it caused has come out and been checked.
using RestOptions = sim::Board::Rest;
// Runs until the board is at rest or `limit` of board time has passed,
// asking every `step` (each costs host time; what the board does does not
// depend on it); true when at rest.
bool runUntilRest(World& world, Board& b, Nanos limit, const RestOptions& options = {},
                  Nanos step = 100 * kMicro);
// RFKIT_FUZZ_ENDING=window: every input runs its fixed window to the end
// instead, for comparing what both endings check.
bool fixedWindows();
// RFKIT_FUZZ_RECORD=1: one line on stdout of what the board produced since
// `from` (serial bytes and air frames with their times, model issue counts).
void recordInput(World& world, Board& b, Nanos from, std::size_t serialFrom);

// The firmware stopped on purpose: the chip did not answer at start-up.
bool haltedWithoutChip(const Board& b);

// Stored settings with a quick air data rate, so long frames stay short.
std::shared_ptr<sim::FlashMemory> quickFlash();

// A flash record is either never written or one the firmware saved whole.
bool recordIntact(Board& b);

// One booted board, saved once it is up; reset() puts it back before every
// input, so no input sees what an earlier one left and a finding replays
// alone. `module` picks a firmware variant (default: the main image).
struct OneBoardRig {
  World world;
  Board* board = nullptr;
  sim::Snapshot start;
  explicit OneBoardRig(const std::string& module = {}) {
    setUpProcess();
    board = &world.addBoard("A", quickFlash(), module);
    world.run(1 * kSecond);
    checkBoard(world, *board);
    start = world.snapshot();
  }
  void reset() { world.restore(start); }
};

}  // namespace rfkit::fuzz
