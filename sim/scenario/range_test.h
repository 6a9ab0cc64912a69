// Range test: the path loss between two boards swept over a range, a number
// of serial frames sent through the sender's firmware (the serial bridge) at
// each step, and what the receiving firmware reported counted: packet error
// rate and the RSSI it printed. As a table and as a PNG plot.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace rfkit::sim {

struct RangeSpec {
  double fromDb = 100;
  double toDb = 130;
  double stepDb = 2;
  int frames = 20;
  std::size_t payloadBytes = 20;
  Nanos gap = 20 * kMilli;  // quiet time after each frame's end
};

struct RangeStep {
  double pathLossDb = 0;
  double levelDbm = 0;            // at the receiver's antenna, from the sender's radiated power
  int sent = 0;                   // frames the sender put on the air
  int received = 0;               // frames the receiving firmware printed intact
  std::optional<double> rssiDbm;  // mean of the RSSI the receiving firmware printed
  double per() const { return sent ? 1.0 - static_cast<double>(received) / sent : 1.0; }
};

// Runs the sweep; `onStep` sees each step as it completes. The receiving
// board should be in the packet-receive test: an idle board answers every
// frame, and the answers would collide with the sender's next frames. Throws
// std::runtime_error when the sender's firmware does not transmit.
// `tick` is called after each frame (progress, interruption).
std::vector<RangeStep> runRangeTest(World& world, Board& from, Board& to, const RangeSpec& sweep,
                                    const std::function<void(const RangeStep&)>& onStep = {},
                                    const std::function<void()>& tick = {});

// The most payload bytes one range-test frame may carry: the serial bridge
// puts at most this much of a serial frame into one packet.
constexpr std::size_t kRangeMaxBytes = 128;

std::string rangeTableHeader();
std::string rangeTableRow(const RangeStep& s);

// PER (left axis) and RSSI (right axis) against path loss, labelled.
void writeRangePlot(const std::filesystem::path& path, const std::vector<RangeStep>& steps,
                    const std::string& title);

}  // namespace rfkit::sim
