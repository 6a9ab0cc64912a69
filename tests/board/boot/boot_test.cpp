// A whole board boots on the simulated MCU and its loop keeps time.
#include <gtest/gtest.h>

#include "common/clean_boards.h"
#include "mcu.h"  // IRQ numbers
#include "sim/world/world.h"

namespace rfkit::sim {
namespace {

class BoardBoot : public BoardTest {};

TEST_F(BoardBoot, TickAndLongBeepAfterStartUp) {
  Board& a = world.addBoard("A");
  world.run(1 * kSecond);
  // The 201 us tick from the moment the time base starts.
  const auto ticks = a.mcu().interruptsTaken(TIM1_UP_IRQn);
  EXPECT_NEAR(static_cast<double>(ticks), 1e9 / 201e3, 5.0);
  // The long beep at the end of start-up toggles the buzzer for 40 ms.
  const auto& buzz = a.buzzer();
  ASSERT_GE(buzz.size(), 100u);
  const Nanos first = buzz[1].t;
  const Nanos last = buzz.back().t;
  EXPECT_NEAR(static_cast<double>(last - first), 40e6, 0.5e6);
  EXPECT_FALSE(buzz.back().level);
  EXPECT_NE(a.mcu().vtor(), 0u);  // start-up points VTOR at the image
}

TEST_F(BoardBoot, TwoBoardsKeepTheirOwnGlobals) {
  Board& a = world.addBoard("A");
  Board& b = world.addBoard("B");
  world.run(50 * kMilli);
  a.sendSerial("first");
  world.run(50 * kMilli);
  EXPECT_GT(a.mcu().interruptsTaken(USART1_IRQn), 0u);
  EXPECT_EQ(b.mcu().interruptsTaken(USART1_IRQn), 0u);
  // Each board stops at its first call boundary past the end of the run.
  for (Board* x : {&a, &b}) {
    EXPECT_GE(x->now(), world.now());
    EXPECT_LT(x->now() - world.now(), 50 * kMicro);
  }
}

}  // namespace
}  // namespace rfkit::sim
