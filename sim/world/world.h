// A set of simulated boards sharing one timeline (and, once radios are
// wired, one air). Boards run one at a time, in a fixed order, in rounds of at
// most kLookahead of board time, so the same scenario gives the same result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/air/air_channel.h"
#include "sim/world/board.h"

namespace rfkit::sim {

// A world as it stood at one moment (World::snapshot), to go back to any
// number of times. Copies share what never changes again, so keeping many
// is cheap.
class Snapshot {
 public:
  Nanos time() const { return now_; }
  // Memory it holds: the firmware's globals and stack, the flash pages, the
  // models' own size and the serial output (the models' containers roughly).
  std::size_t bytes() const;

 private:
  friend class World;
  Nanos now_ = 0;
  std::vector<std::string> boardNames_;
  std::vector<std::shared_ptr<const Board::Saved>> boards_;
  std::shared_ptr<const AirChannel> air_;
};

class World {
 public:
  // How far one board may run ahead of the others: no further than the
  // quickest way one board can affect another, a frame's preamble and sync
  // word on the air at the rate the radios are set to, and never less than
  // kLookahead or more than kMaxLookahead.
  static constexpr Nanos kLookahead = 1 * kMilli;
  static constexpr Nanos kMaxLookahead = 20 * kMilli;
  Nanos lookahead();

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A fresh board (erased flash unless one is given), powered on now, running
  // the firmware module at `firmware` (default: the one built with the simulator).
  Board& addBoard(std::string name, std::shared_ptr<FlashMemory> flash = nullptr,
                  std::string firmware = {});
  Board& board(std::string_view name);
  const std::vector<std::unique_ptr<Board>>& boards() const { return boards_; }

  Nanos now() const { return now_; }
  void run(Nanos dt);
  void runTo(Nanos t);
  // Run until `done` holds (checked every `step`) or `timeout` passes.
  bool runUntil(const std::function<bool()>& done, Nanos timeout, Nanos step = kMilli);

  void powerCycle(Board& b);

  // Everything that makes up the world's future: every board's firmware
  // (globals, stack, suspended context), its MCU, flash, LCD and chip
  // models and its inputs, the air (frames in flight, random streams), the
  // world's time. What the world recorded so far goes with it: a restore
  // takes serial output, pin timelines, the air's frames and the models'
  // issues back to the snapshot's time. Traces written to files and whatever
  // a caller printed stay. Boards that run a board image are refused
  // (std::runtime_error).
  Snapshot snapshot() const;
  // Puts the world back as `s` found it, in place: the same boards, models
  // and firmware memory at the same addresses, so the firmware's pointers
  // stay right. Refused (std::runtime_error, nothing changed) when boards
  // were added since, or powered off or on, or a board traces into a file.
  void restore(const Snapshot& s);

  AirChannel& air() { return air_; }

  // Called for every board at each power-up, after the board's own wiring.
  void addWiring(Board::Wiring w) { wiring_.push_back(std::move(w)); }

 private:
  AirChannel air_;
  std::vector<std::unique_ptr<Board>> boards_;
  std::vector<Board::Wiring> wiring_;
  Nanos now_ = 0;
};

}  // namespace rfkit::sim
