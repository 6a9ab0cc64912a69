#include "sim/air/radio_physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rfkit::sim::physics {

namespace {

// splitmix64: the same sequence on every platform.
struct Draws {
  std::uint64_t state;
  std::uint64_t raw() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in (0, 1].
  double unit() { return (static_cast<double>(raw() >> 11) + 1.0) * 0x1.0p-53; }
};

// Calls `hit` with the index of each erroneous bit among `count`: the gaps
// between errors are geometric, so the cost follows the errors, not the bits.
template <typename Hit>
std::size_t forEachError(std::size_t count, double ber, std::uint64_t seed, Hit hit) {
  if (!(ber > 0) || count == 0) return 0;
  Draws d{seed};
  std::size_t n = 0;
  if (ber >= 0.5) {
    for (std::size_t i = 0; i < count; ++i) {
      if (d.unit() <= 0.5) {
        hit(i);
        ++n;
      }
    }
    return n;
  }
  const double logq = std::log1p(-ber);
  std::size_t i = 0;
  for (;;) {
    const double gap = std::floor(std::log(d.unit()) / logq);
    if (gap >= static_cast<double>(count - i)) return n;
    i += static_cast<std::size_t>(gap);
    hit(i);
    ++n;
    if (++i >= count) return n;
  }
}

}  // namespace

double dbmToMw(double dbm) {
  return std::pow(10.0, dbm / 10.0);
}

double mwToDbm(double mw) {
  return mw > 0 ? 10.0 * std::log10(mw) : -std::numeric_limits<double>::infinity();
}

double noiseFloorDbm(double bandwidthHz, double noiseFigureDb) {
  return kThermalNoiseDbmPerHz + 10.0 * std::log10(std::max(bandwidthHz, 1.0)) + noiseFigureDb;
}

double bitErrorRate(Modulation m, double ebN0Db) {
  const double ebN0 = std::pow(10.0, ebN0Db / 10.0);
  if (!fourLevel(m)) return std::min(0.5, 0.5 * std::exp(-ebN0 / 2.0));
  // Orthogonal non-coherent M-FSK, M = 4:
  // Ps = sum_{k=1}^{3} (-1)^{k+1} C(3,k)/(k+1) exp(-k/(k+1) Es/N0).
  const double es = 2.0 * ebN0;
  const double ps = 1.5 * std::exp(-es / 2.0) - 1.0 * std::exp(-2.0 * es / 3.0) +
                    0.25 * std::exp(-3.0 * es / 4.0);
  // Of the three wrong symbols, two bits in one symbol differ on average
  // in M/2 / (M-1) of the bits.
  return std::clamp(ps * (2.0 / 3.0), 0.0, 0.5);
}

double inBandFraction(double offsetHz, double occupiedHz, double filterHz) {
  if (occupiedHz <= 0) return std::fabs(offsetHz) <= filterHz / 2 ? 1.0 : 0.0;
  const double lo = std::max(offsetHz - occupiedHz / 2, -filterHz / 2);
  const double hi = std::min(offsetHz + occupiedHz / 2, filterHz / 2);
  return std::clamp((hi - lo) / occupiedHz, 0.0, 1.0);
}

double deviationLossDb(double receivedHz, double expectedHz) {
  if (!(receivedHz > 0) || !(expectedHz > 0)) return std::numeric_limits<double>::infinity();
  const double ratio = std::max(receivedHz / expectedHz, expectedHz / receivedHz);
  if (ratio >= kMaxDeviationRatio) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(ratio);
}

std::size_t flipBits(std::span<std::uint8_t> bytes, std::size_t firstBit, std::size_t bitCount,
                     double ber, std::uint64_t seed) {
  bitCount = std::min(bitCount, bytes.size() * 8 - std::min(bytes.size() * 8, firstBit));
  return forEachError(bitCount, ber, seed, [&](std::size_t i) {
    const std::size_t bit = firstBit + i;
    bytes[bit / 8] ^= static_cast<std::uint8_t>(0x80u >> (bit % 8));
  });
}

std::size_t countErrors(std::size_t bitCount, double ber, std::uint64_t seed) {
  return forEachError(bitCount, ber, seed, [](std::size_t) {});
}

std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  Draws d{a};
  d.state ^= d.raw() ^ b;
  d.state ^= d.raw() ^ c;
  return d.raw();
}

}  // namespace rfkit::sim::physics
