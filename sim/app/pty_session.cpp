/*
 * Runs the world in step with the wall clock: each 5 ms tick pumps every pseudo-terminal, advances
 * board time by the wall time that passed, and hands settled air frames to an AirLogger. A signal
 * handler sets a flag the loop polls. Hold listeners on gdb-serving boards report halts and reset
 * the wall-clock baseline when a hold ends, and the earlier listeners are put back on return.
 */
#include "sim/app/pty_session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "sim/world/air_log.h"
#include "sim/world/serial_pty.h"

namespace rfkit::sim {

namespace {

// Written only by the signal handler; sig_atomic_t keeps that write async-signal-safe.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
  g_stop = 1;
}

}  // namespace

void AirLogger::flush(Nanos now, bool all) {
  const auto& frames = world_.air().frames();
  // New frames are at the back.
  auto it = frames.end();
  while (it != frames.begin() && (*std::prev(it))->id > printed_) --it;
  // Starts at the first frame whose id exceeds printed_ and stops at the first unsettled one, so
  // frames come out in order and none twice.
  for (; it != frames.end(); ++it) {
    const AirFrame& f = **it;
    // A frame's collisions and deliveries are settled once every board ran
    // past its end; an open carrier is reported as it starts.
    if (!all && !f.carrierOnly && (f.end > now || now - f.end < World::kMaxLookahead)) break;
    char stamp[32];
    // For example, now = 1500000000 ns gives "[    1.500000] ".
    std::snprintf(stamp, sizeof stamp, "[%12.6f] ", static_cast<double>(now) / 1e9);
    out_ << stamp << "air: " << airLogLine(world_, f) << '\n';
    // Advanced per frame, so a break leaves the later frames for the next flush.
    printed_ = f.id;
  }
  out_.flush();
}

void runPtys(World& world, const PtyOptions& options, std::ostream& out) {
  std::vector<std::unique_ptr<SerialPty>> ptys;
  for (const auto& name : options.boards) {
    Board& b = world.board(name);
    ptys.push_back(std::make_unique<SerialPty>(b));
    out << b.name() << ": UART1 on " << ptys.back()->path() << " (115200 8N1)" << std::endl;
  }
  for (const auto& name : options.uart3Boards) {
    Board& b = world.board(name);
    ptys.push_back(std::make_unique<SerialPty>(b, 1));
    out << b.name() << ": UART3 on " << ptys.back()->path() << " (115200 8N1)" << std::endl;
  }
  std::unique_ptr<AirLogger> airLog;
  if (options.airLog != nullptr) airLog = std::make_unique<AirLogger>(world, *options.airLog);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // A board gdb holds stops the world: say so here, and let board time go
  // on from where it stood rather than catch up with the wall clock.
  bool holdEnded = false;
  std::vector<std::pair<Board*, Board::HoldListener>> before;
  for (const auto& b : world.boards()) {
    if (!b->servesGdb()) continue;
    // Kept per board so repeated reports of the same state print once; shared because the lambda
    // is copied out of this loop.
    auto said = std::make_shared<bool>(false);
    before.emplace_back(b.get(), b->setDebugHoldListener([&, said](Board& board, bool held) {
      if (held == *said) return;
      *said = held;
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "[%12.6f] ", static_cast<double>(board.now()) / 1e9);
      out << stamp << board.name()
          << (held ? ": halted by gdb, every board holds still" : ": running") << std::endl;
      if (!held) holdEnded = true;
    }));
  }
  // runFor counts from the current board time; kNever stays unbounded.
  const Nanos limit = options.runFor == kNever ? kNever : world.now() + options.runFor;
  auto last = std::chrono::steady_clock::now();
  while (!g_stop && world.now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto& p : ptys) p->pump();
    const auto nowWall = std::chrono::steady_clock::now();
    const auto dt = std::chrono::duration_cast<std::chrono::nanoseconds>(nowWall - last).count();
    last = nowWall;
    world.runTo(std::min(limit, world.now() + static_cast<Nanos>(dt)));
    // The wall time spent halted is dropped rather than replayed as board time on the next tick.
    if (holdEnded) {
      last = std::chrono::steady_clock::now();
      holdEnded = false;
    }
    if (airLog) airLog->flush(world.now(), false);
  }
  // With all set, frames still inside the lookahead window are printed too.
  if (airLog) airLog->flush(world.now(), true);
  // The listeners capture out and holdEnded by reference, so the earlier ones go back before these
  // locals end.
  for (auto& [b, listener] : before) b->setDebugHoldListener(std::move(listener));
}

}  // namespace rfkit::sim
