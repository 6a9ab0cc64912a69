// The fixture of the chip model's tests: one chip on its bus, checked at the
// end for violations and for a bus at rest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "unit/pan312x_model/chip_bus.h"

namespace rfkit::sim::testing {

class ChipTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
    EXPECT_TRUE(chip.atRest());
  }
  Pan312xModel chip;
  ChipBus bus{chip};
};

}  // namespace rfkit::sim::testing

namespace rfkit::sim {
// The names every test file of the chip model uses.
using testing::ChipBus;
using testing::ChipTest;
using State = Pan312xModel::State;
using Bytes = std::vector<std::uint8_t>;
}  // namespace rfkit::sim
