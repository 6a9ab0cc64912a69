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

std::size_t Snapshot::bytes() const {
  std::size_t n = sizeof *this + sizeof(AirChannel);
  for (const auto& b : boards_) n += Board::savedBytes(*b);
  return n;
}

Snapshot World::snapshot() const {
  Snapshot s;
  s.now_ = now_;
  // The chips first: the air then copies the frames they hold, not shares them.
  FrameCopies frames;
  for (const auto& b : boards_) {
    s.boardNames_.push_back(b->name());
    s.boards_.push_back(b->save(frames));
  }
  s.air_ = air_.saveCopy(frames);
  return s;
}

void World::restore(const Snapshot& s) {
  if (s.boards_.size() != boards_.size()) {
    throw std::runtime_error("the world has " + std::to_string(boards_.size()) +
                             " boards, the snapshot " + std::to_string(s.boards_.size()) +
                             ": boards added since cannot go back");
  }
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    if (boards_[i]->name() != s.boardNames_[i])
      throw std::runtime_error("the snapshot is of another world (board " + s.boardNames_[i] + ")");
    if (const std::string why = boards_[i]->restoreRefusal(*s.boards_[i]); !why.empty())
      throw std::runtime_error(why);
  }
  FrameCopies frames;
  for (std::size_t i = 0; i < boards_.size(); ++i) boards_[i]->restore(*s.boards_[i], frames);
  air_.restoreFrom(*s.air_, frames);
  now_ = s.now_;
}

}  // namespace rfkit::sim
