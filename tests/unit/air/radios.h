// Radios on one air for the air and receive-chain tests: each brought up and
// programmed through its bus, advanced in rounds as the world runs boards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "sim/air/air_channel.h"
#include "unit/pan312x_model/chip_bus.h"

namespace rfkit::sim::testing {

// One radio on the air, brought up and programmed through its bus.
struct Board {
  Board(AirChannel& air, int id, const LinkSetup& setup = {}) {
    chip.connectAir(air, id);
    bus.bringUp();
    testing::programLink(bus, setup);
  }
  ~Board() {
    EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
    EXPECT_TRUE(chip.atRest());
  }
  Pan312xModel chip;
  ChipBus bus{chip};
};

// Boards advance in rounds of at most `round` of board time, in fixed order,
// as the world runs them.
inline void runAll(std::initializer_list<Board*> boards, Nanos until, Nanos round = kMilli) {
  for (;;) {
    Nanos low = kNever;
    for (auto* b : boards) low = std::min(low, b->bus.now());
    if (low >= until) return;
    const Nanos end = std::min(until, (low / round + 1) * round);
    for (auto* b : boards) {
      if (b->bus.now() < end) b->bus.runTo(end);
    }
  }
}

inline Nanos latest(std::initializer_list<Board*> boards) {
  Nanos t = 0;
  for (auto* b : boards) t = std::max(t, b->bus.now());
  return t;
}

}  // namespace rfkit::sim::testing
