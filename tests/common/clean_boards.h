// Board and system tests end with every board clean: no model saw a misuse
// the real parts would refuse, and the radio's bus is at rest.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "sim/world/world.h"

namespace rfkit::sim {

// Adds a failure for each issue of each powered board in `world` (the first
// few; the rest are counted) and for a radio left mid-transaction.
inline void expectAllClean(const World& world, std::string_view when = {}) {
  constexpr std::size_t kShown = 8;
  for (const auto& b : world.boards()) {
    if (b->clean()) continue;
    const auto issues = b->issues();
    for (std::size_t i = 0; i < issues.size() && i < kShown; ++i) {
      ADD_FAILURE() << when << (when.empty() ? "" : ": ") << issues[i];
    }
    if (issues.size() > kShown) {
      ADD_FAILURE() << when << " " << b->name() << ": " << issues.size() - kShown << " more issues";
    }
    if (b->powered() && !b->radio().atRest()) {
      ADD_FAILURE() << when << " " << b->name() << ": radio bus not at rest";
    }
  }
}

// A test with a world of boards that fails when any board ends unclean.
class BoardTest : public ::testing::Test {
 protected:
  void TearDown() override { expectAllClean(world, "at the end of the test"); }

  World world;
};

}  // namespace rfkit::sim
