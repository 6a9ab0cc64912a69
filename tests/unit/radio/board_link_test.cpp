// The board radio link on the simulated MCU: a dead SPI peripheral, the IRQ
// line's interrupt, the pins set up for the module.
#include <gtest/gtest.h>

#include "mcu.h"
#include "rf_port_pins.h"
#include "sim/mcu/sim_mcu.h"

namespace {

using rfkit::sim::kMilli;
using rfkit::sim::Mcu;
using rfkit::sim::PA;
using rfkit::sim::PB;
using rfkit::sim::PC;

int hookCalls = 0;
std::uint8_t hookIndex = 0;
void hook(std::uint8_t index) {
  ++hookCalls;
  hookIndex = index;
}

class BoardLinkPins : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu.install();
    hookCalls = 0;
    hookIndex = 0;
  }
  Mcu mcu;
};

TEST_F(BoardLinkPins, ExchangeWithFlagsNeverSetGivesUpWithZero) {
  // SPI1 not enabled: neither TXE nor RXNE ever comes.
  const auto t0 = mcu.now();
  EXPECT_EQ(myRadioSpi_rwByte(0x5A), 0);
  EXPECT_LT(mcu.now() - t0, 10 * kMilli);
}

TEST_F(BoardLinkPins, SetUpLeavesTheChipDeselectedAndOutOfReset) {
  rfPortPins_init(hook);
  EXPECT_TRUE(mcu.outputLevel(PA, 4));
  EXPECT_TRUE(mcu.outputLevel(PC, 5));
  EXPECT_TRUE(mcu.pinLevel(PB, 0));  // IRQ input pulled up
}

TEST_F(BoardLinkPins, RisingIrqLineCallsTheHookWithIndexOne) {
  rfPortPins_init(hook);
  mcu.driveInput(PB, 0, false);
  mcu.advance(kMilli);
  mcu.driveInput(PB, 0, true);
  mcu.advance(kMilli);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookIndex, 1);
  EXPECT_EQ(mcu.interruptsTaken(EXTI0_IRQn), 1u);
}

TEST_F(BoardLinkPins, EdgeWhosePinFellBeforeTheHandlerRanCallsNothing) {
  rfPortPins_init(hook);
  mcu.driveInput(PB, 0, false);
  __set_PRIMASK(1);
  mcu.driveInput(PB, 0, true);
  mcu.driveInput(PB, 0, false);
  __set_PRIMASK(0);  // the pending edge is taken here, with the pin low
  mcu.advance(kMilli);
  EXPECT_EQ(mcu.interruptsTaken(EXTI0_IRQn), 1u);
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(BoardLinkPins, EdgeBeforeAHookIsStoredIsDropped) {
  rfPortPins_init(nullptr);
  mcu.driveInput(PB, 0, false);
  mcu.driveInput(PB, 0, true);
  mcu.advance(kMilli);
  EXPECT_EQ(mcu.interruptsTaken(EXTI0_IRQn), 1u);
  EXPECT_EQ(hookCalls, 0);
}

}  // namespace
