/*
 * Turns the receiver's predicted bit error rate into the chance that a frame arrives whole.
 * frameSuccess evaluates it at the level recorded in the frame's delivery to a board, and
 * sensitivityLossDb evaluates it at trial levels to bisect for the 50 % point. WanderingLoss
 * builds a seeded, periodic path-loss profile around that point with a slow random drift added on
 * top.
 */
#include "tools/soak/link_budget.h"

#include <algorithm>
#include <numbers>

namespace rfkit::sim::soak {
namespace {

double successAt(const AirFrame& f, Board& to, double rssiDbm) {
  const double ber = to.radio().predictedBitErrorRate(f, rssiDbm);
  // At a bit error rate of 0.5 or more the frame counts as hopeless; this also keeps log1p away
  // from its pole at -1.
  if (ber >= 0.5) return 0;
  const double bits = 8.0 * static_cast<double>(f.format.sync.bytes + f.body.size());
  // This is (1 − ber)^bits, computed through log1p so that tiny rates keep their precision. For
  // example, ber 1e-4 over 100 bits gives about 0.990.
  return std::exp(bits * std::log1p(-ber));
}

const AirFrame::Delivery* deliveryTo(const AirFrame& f, const Board& to) {
  // This is a linear search by board index; a receiver with no delivery record yields null.
  for (const auto& d : f.deliveries)
    if (d.board == to.index()) return &d;
  return nullptr;
}

}  // namespace

double frameSuccess(const AirFrame& f, Board& to) {
  const AirFrame::Delivery* d = deliveryTo(f, to);
  return d != nullptr ? successAt(f, to, d->rssiDbm) : 0;
}

Fate fateAt(const AirFrame& f, const Board& to) {
  const AirFrame::Delivery* d = deliveryTo(f, to);
  return d != nullptr ? d->fate : Fate::Pending;
}

double sensitivityLossDb(const AirFrame& f, Board& to) {
  // The bisection bracket runs from the transmit power (zero loss) down to 250 dB below it. It
  // assumes success rises with level.
  double strong = f.signal.powerDbm, weak = f.signal.powerDbm - 250;
  // Sixty halvings shrink the 250 dB bracket far below any meaningful precision.
  for (int i = 0; i < 60; ++i) {
    const double mid = (strong + weak) / 2;
    (successAt(f, to, mid) >= 0.5 ? strong : weak) = mid;
  }
  return f.signal.powerDbm - strong;
}

WanderingLoss::WanderingLoss(double comfortableDb, double sensitivityDb, std::uint64_t seed)
    : comfortableDb_(comfortableDb), sensitivityDb_(sensitivityDb), rng_(seed) {
  // The period is drawn uniformly from 40 to 80 minutes and converted to ns. The phase offsets
  // where in the cycle time zero falls.
  period_ = static_cast<Nanos>(std::uniform_real_distribution<double>(40, 80)(rng_) * 60 * 1e9);
  phase_ = std::uniform_real_distribution<double>(0, 1)(rng_);
}

double WanderingLoss::at(Nanos t) {
  // Drift: a mean-reverting walk with a minute's memory, stepped each second.
  constexpr double kTau = 60, kSigma = 1.0;
  std::normal_distribution<double> normal;
  // The drift advances in whole seconds up to t, as a discretised mean-reverting walk with a
  // stationary spread of about kSigma dB. A call with an earlier t adds no steps.
  for (; driftAt_ + kSecond <= t; driftAt_ += kSecond)
    drift_ += -drift_ / kTau + kSigma * std::sqrt(2 / kTau) * normal(rng_);
  const double x = std::fmod(static_cast<double>(t) / static_cast<double>(period_) + phase_, 1.0);
  const double near = sensitivityDb_ - 8, far = sensitivityDb_ + 4;
  double loss;
  if (x < 0.15) {
    loss = comfortableDb_ + (near - comfortableDb_) * x / 0.15;
  } else if (x < 0.85) {
    const double u = (x - 0.15) / 0.7;
    // This raised cosine goes from near at u = 0 to far at u = 0.5 and back to near at u = 1.
    loss = near + (far - near) * (1 - std::cos(2 * std::numbers::pi * u)) / 2;
  } else {
    loss = near + (comfortableDb_ - near) * (x - 0.85) / 0.15;
  }
  // The clamp keeps drift from pushing the loss below the comfortable level.
  return std::max(comfortableDb_, loss + drift_);
}

}  // namespace rfkit::sim::soak
