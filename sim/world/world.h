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
