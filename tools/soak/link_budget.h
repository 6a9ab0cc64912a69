// What the physics lets a link deliver, for judging a long run: the chance a
// frame arrives whole at a receiver, the path loss wandering through the
// sensitivity region, and whether a count of frames falls short of what
// the chance allows.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "sim/air/air_channel.h"
#include "sim/world/world.h"

namespace rfkit::sim::soak {

// Chance that `f` reaches `to` whole: no bit error in the sync word or the
// body, at the bit error rate the receiver's chain predicts at the level
// the frame arrived with. 0 when it never reached the receiver.
double frameSuccess(const AirFrame& f, Board& to);

// What became of `f` at `to` (Pending while undecided or if it never got there).
Fate fateAt(const AirFrame& f, const Board& to);

// Path loss at which a frame like `f` arrives whole at `to` half the time.
double sensitivityLossDb(const AirFrame& f, Board& to);

// Expected successes of a run of frames and their variance.
struct Expectation {
  double mean = 0;
  double variance = 0;
  void add(double p) {
    mean += p;
    variance += p * (1 - p);
  }
};

// A count short of the expectation by more than chance explains (four
// standard deviations, and two frames for the ones counted across a window
// edge).
inline bool belowPhysics(int got, const Expectation& e) {
  return got < e.mean - 4 * std::sqrt(e.variance) - 2;
}

// The loss of one pair of boards, wandering (seeded) from `comfortableDb`
// down into the sensitivity region and back once per period: a quick
// descent, a slow swing from 8 dB before the sensitivity to 4 dB past it
// and back, a quick return, with a slow random drift of about 1 dB on top.
class WanderingLoss {
 public:
  WanderingLoss(double comfortableDb, double sensitivityDb, std::uint64_t seed);
  // The loss at board time `t`; call with rising times (the drift steps).
  double at(Nanos t);
  Nanos period() const { return period_; }

 private:
  double comfortableDb_;
  double sensitivityDb_;
  std::mt19937_64 rng_;
  Nanos period_;
  double phase_;
  double drift_ = 0;
  Nanos driftAt_ = 0;
};

}  // namespace rfkit::sim::soak
