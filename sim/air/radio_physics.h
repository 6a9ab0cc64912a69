// The physics a receiver lives by: thermal noise over its channel filter,
// bit errors of non-coherent FSK at a given Eb/N0, how much of a signal a
// filter passes, and the capture of the stronger of two frames. Pure
// functions of their arguments; the draws take an explicit seed.
#pragma once

#include <cstdint>
#include <span>

#include "sim/air/air_channel.h"

namespace rfkit::sim::physics {

// kT at 290 K.
constexpr double kThermalNoiseDbmPerHz = -174.0;
// Receiver noise figure: LNA, mixer and the IF chain of a sub-GHz
// transceiver of this class (datasheets state 5-7 dB).
constexpr double kNoiseFigureDb = 6.0;
// Co-channel rejection of FSK receivers is about -10 dB: a frame at least
// this much stronger than everything overlapping it is still demodulated
// (the limiter captures it); a weaker one is lost.
constexpr double kCaptureThresholdDb = 10.0;
// Less than half of the signal inside the filter: one of the tones is
// outside, the demodulator never finds the sync word.
constexpr double kMinInBandFraction = 0.5;
// A demodulator set for a deviation this many times off (either way)
// cannot slice the symbols at all.
constexpr double kMaxDeviationRatio = 3.0;

double dbmToMw(double dbm);
double mwToDbm(double mw);

// Noise power in dBm over `bandwidthHz` with the receiver's noise figure.
double noiseFloorDbm(double bandwidthHz, double noiseFigureDb = kNoiseFigureDb);

// Bit error probability of non-coherent (limiter-discriminator) FSK at
// Eb/N0 in dB: 2-FSK 1/2·exp(-Eb/2N0); 4-FSK from the orthogonal M-ary
// symbol error probability with Es = 2 Eb.
double bitErrorRate(Modulation m, double ebN0Db);

// Share of a signal of `occupiedHz` centred `offsetHz` from the filter
// centre that falls inside a filter `filterHz` wide (two-sided).
double inBandFraction(double offsetHz, double occupiedHz, double filterHz);

// Loss against the ideal receiver when the demodulator expects
// `expectedHz` deviation and the signal carries `receivedHz`: the slicer
// sees a scaled eye. Infinity when it cannot slice at all.
double deviationLossDb(double receivedHz, double expectedHz);

// Flips each bit of `bits` (a run of `bitCount` bits from bit `firstBit`
// of `bytes`, most significant bit first) with probability `ber`, drawn
// from `seed`; returns the number of flipped bits. The same seed gives the
// same flips.
std::size_t flipBits(std::span<std::uint8_t> bytes, std::size_t firstBit, std::size_t bitCount,
                     double ber, std::uint64_t seed);

// Number of errors among `bitCount` bits at `ber` (for bits that are not
// kept, such as the sync word), from `seed`.
std::size_t countErrors(std::size_t bitCount, double ber, std::uint64_t seed);

// A well-mixed 64-bit seed from several values (splitmix64 steps).
std::uint64_t mixSeed(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0);

}  // namespace rfkit::sim::physics
