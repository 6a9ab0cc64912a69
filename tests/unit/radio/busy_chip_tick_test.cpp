// A chip that answers busy for a while must not hold the 200 us tick off:
// interrupts are masked for one chip-select window at a time, so the tick
// keeps its cadence through the polls, and every tick finds the bus free.
#include <gtest/gtest.h>

#include "pan312x_bringup.h"
#include "pan312x_transport.h"
#include "radio_fixture.h"
#include "tim1_base.h"

namespace radio_test {
namespace {

using rfkit::sim::kMicro;
using rfkit::sim::Nanos;

// Busy answers before the ready one: about 5 ms of polls for a command,
// 14 ms for the trigger (it waits 10 us between polls).
constexpr int kBusyPolls = 1000;
constexpr Nanos kTickPeriod = 201 * kMicro;

const rfkit::sim::Mcu* g_mcu = nullptr;
int g_ticks = 0;
int g_ticksInsideAWindow = 0;

void countTick(void) {
  ++g_ticks;
  if (!g_mcu->outputLevel(rfkit::sim::PA, 4)) ++g_ticksInsideAWindow;
}

Bytes busyThenReady() {
  Bytes answers(kBusyPolls, 0xC0);
  answers.push_back(kReady);
  return answers;
}

// The trigger's polls: the CTS windows alone, no command frame before them.
Script triggerPolls() {
  Script polls;
  for (std::uint8_t answer : busyThenReady()) polls.push_back(ctsPoll(answer)[0]);
  return polls;
}

struct BusyCase {
  const char* name;
  Script script;
  int (*exchange)();
  int result;
};

void PrintTo(const BusyCase& c, std::ostream* os) {
  *os << c.name;
}

int writeCommand() {
  static const uint8_t kGoReady[] = {0x19};
  return __PAN312xCmd_Write(kGoReady, 1);
}

int readFirmwareId() {
  uint16_t id = 0;
  const int r = PAN312x_Get_FwId(&id);
  return r == PAN312x_OK ? id : r;
}

class BusyChip : public SpiScriptTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyChip, TheTickKeepsItsCadenceAndFindsTheBusFree) {
  const BusyCase& c = GetParam();
  g_mcu = &mcu;
  myTim1_init(200, countTick);
  spi.expect(c.script);
  const Nanos start = mcu.now();
  const int ticksBefore = g_ticks;
  EXPECT_EQ(c.exchange(), c.result);
  const Nanos took = mcu.now() - start;
  ASSERT_GT(took, 20 * kTickPeriod) << "the busy phase is too short to show anything";
  const double due = static_cast<double>(took) / static_cast<double>(kTickPeriod);
  EXPECT_NEAR(g_ticks - ticksBefore, due, 1.0) << "ticks taken in " << took / kMicro << " us";
  EXPECT_EQ(g_ticksInsideAWindow, 0) << "of " << g_ticks << " ticks";
  EXPECT_FALSE(mcu.primaskSet());
  for (const auto& issue : mcu.issues()) ADD_FAILURE() << issue.what;
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, BusyChip,
    ::testing::Values(
        BusyCase{"command", cmd({0x19}, busyThenReady()), writeCommand, 1},
        BusyCase{"commandWithReply",
                 cmd({0x25}, busyThenReady()) + raw({kCts, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                    {0x00, kReady, 0x03, 0x00, 0x95, 0x2A}),
                 readFirmwareId, 3},
        BusyCase{"bringUpTrigger", regRead(0x00, {0x40}) + regWrite(0x04, {0x1C}) + triggerPolls(),
                 PAN312x_Trigger, PAN312x_OK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace radio_test
