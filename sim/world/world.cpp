#include "sim/world/world.h"

#include <algorithm>
#include <stdexcept>

namespace rfkit::sim {

World::World() {
  // A frame's fate is settled once every board has run past its end.
  air_.setDecisionDelay(kLookahead);
}

World::~World() {
  for (auto& b : boards_) b->powerOff();
}

Board& World::addBoard(std::string name, std::shared_ptr<FlashMemory> flash, std::string firmware) {
  for (auto& b : boards_) {
    if (b->name() == name) throw std::invalid_argument("board exists: " + name);
  }
  boards_.push_back(std::make_unique<Board>(std::move(name), static_cast<int>(boards_.size()),
                                            std::move(flash), &air_));
  Board& b = *boards_.back();
  for (auto& w : wiring_) b.addWiring(w);
  b.setFirmware(std::move(firmware));
  try {
    b.powerOn(now_);
  } catch (...) {
    boards_.pop_back();  // a board that cannot start is not added
    throw;
  }
  return b;
}

Board& World::board(std::string_view name) {
  for (auto& b : boards_) {
    if (b->name() == name) return *b;
  }
  throw std::invalid_argument("no board named " + std::string(name));
}

void World::run(Nanos dt) {
  runTo(now_ + dt);
}

void World::runTo(Nanos t) {
  while (now_ < t) {
    // One board alone cannot be affected by anyone: no need for rounds.
    Nanos step = t;
    if (boards_.size() > 1) {
      // A round also ends at each frame end, so every transmission that could
      // overlap a frame is on the air before a receiver judges it.
      step = std::min({t, now_ + lookahead(), air_.nextEndAfter(now_)});
    }
    for (auto& b : boards_) b->runTo(step);
    now_ = step;
  }
}

Nanos World::lookahead() {
  Nanos l = kMaxLookahead;
  for (auto& b : boards_) {
    if (!b->powered()) continue;
    const RadioTerms terms = b->radio().terms();
    if (terms.bitRate == 0) return kLookahead;  // not programmed yet: be careful
    l = std::min(l, headerTime(terms.txFormat, terms.bitRate));
  }
  return std::max(l, kLookahead);
}

bool World::runUntil(const std::function<bool()>& done, Nanos timeout, Nanos step) {
  const Nanos end = now_ + timeout;
  while (!done()) {
    if (now_ >= end) return false;
    runTo(std::min(end, now_ + step));
  }
  return true;
}

void World::powerCycle(Board& b) {
  b.powerOff();
  b.powerOn(now_);
}

}  // namespace rfkit::sim
