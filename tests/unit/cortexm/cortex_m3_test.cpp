// The emulated Cortex-M3 against small assembler programs (programs.S) on a
// scripted bus: exception order under priorities, masks and tail-chaining,
// sleep, idle-loop skipping and the faults a board must report.
#include "sim/cortexm/cortex_m3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "sim/cortexm/elf_image.h"
#include "unicorn/unicorn.h"

namespace rfkit::sim::cortexm {
namespace {

constexpr std::uint32_t kSelect = 0x40000000, kLog = 0x40000004, kRaise = 0x40000008,
                        kDone = 0x4000000C, kResult = 0x40000010;

class ScriptedBus final : public CoreBus {
 public:
  explicit ScriptedBus(std::uint32_t program) : program_(program) {}

  std::uint32_t read(std::uint32_t address, unsigned) override {
    return address == kSelect ? program_ : 0;
  }
  void write(std::uint32_t address, std::uint32_t value, unsigned) override {
    if (address == kLog) log.push_back(static_cast<char>(value));
    if (address == kRaise) pending |= value;
    if (address == kDone) done = true;
    if (address == kResult) result = value;
  }
  void syncTo(Nanos t) override {
    while (t >= eventAt) {
      pending |= eventIrqs;
      eventAt = period > 0 ? eventAt + period : kNever;
    }
  }
  Nanos nextEventTime() override { return eventAt; }
  std::uint64_t irqsPending() override { return pending; }
  bool systickPending() override { return false; }
  bool pendsvPending() override { return false; }
  std::uint8_t exceptionPriority(int e) override { return priority.at(e); }
  void exceptionEntered(int e) override {
    pending &= ~(std::uint64_t{1} << (e - kFirstIrq));
    entered.push_back(e);
  }
  void exceptionReturned(int) override {}
  std::uint32_t priorityGroup() override { return group; }
  std::uint32_t vtor() override { return 0x0800C800; }
  bool stackAlignOnEntry() override { return true; }
  void fault(Nanos, const std::string& what) override { faults.push_back(what); }

  std::uint32_t program_;
  std::string log;
  std::uint64_t pending = 0;
  bool done = false;
  Nanos eventAt = kNever;
  Nanos period = 0;  // the event repeats (0: once)
  std::uint64_t eventIrqs = 0;
  std::uint32_t result = 0;
  std::map<int, std::uint8_t> priority{{15, 0xF0}, {16, 0x80}, {17, 0x40},
                                       {18, 0xC0}, {19, 0},    {20, 0x80}};
  std::uint32_t group = 0x500;  // PRIGROUP 5: two bits of pre-emption priority
  std::vector<int> entered;
  std::vector<std::string> faults;
};

const ElfImage& programs() {
  static const ElfImage image(RFKIT_CORE_PROGRAMS);
  return image;
}

enum Program : std::uint32_t {
  kNested,
  kMasked,
  kBasepri,
  kSleep,
  kIdle,
  kBadRead,
  kUndefined,
  kBadVector,
  kOverflow,
  kBadReturn,
  kRace,
  kRaceMasked
};

struct Programme {
  explicit Programme(Program p) : bus(p), core(programs(), bus, 0) {}
  void until(Nanos t) { core.runTo(t); }
  ScriptedBus bus;
  CortexM3 core;
};

TEST(CortexM3, ExceptionsEnterByPriorityPreemptAndTailChain) {
  Programme r(kNested);
  r.until(kMilli);
  // IRQ0 runs; IRQ1 (higher) pre-empts it at once; IRQ2 (lower) waits for
  // IRQ0's return and tail-chains before main goes on.
  EXPECT_EQ(r.bus.log, "ABaCM");
  EXPECT_EQ(r.bus.entered, (std::vector<int>{16, 17, 18}));
  EXPECT_TRUE(r.bus.done);
  EXPECT_TRUE(r.bus.faults.empty()) << r.bus.faults.front();
  // Back in thread mode on the main stack, as before the first entry.
  EXPECT_EQ(r.core.reg(UC_ARM_REG_SP), 0x2000C000u);
}

TEST(CortexM3, MasksHoldInterruptsOff) {
  const struct {
    Program program;
    const char* log;
  } cases[] = {
      {kMasked, "1A2"},    // PRIMASK: taken when cleared
      {kBasepri, "BBAZ"},  // BASEPRI 0x80: IRQ1 (0x40) in, IRQ0 (0x80) after
  };
  for (const auto& c : cases) {
    Programme r(c.program);
    r.until(kMilli);
    EXPECT_EQ(r.bus.log, c.log) << "program " << c.program;
    EXPECT_TRUE(r.bus.faults.empty());
  }
}

TEST(CortexM3, WfiSleepsUntilAnInterruptWithoutRunningCode) {
  Programme r(kSleep);
  r.bus.eventAt = 5 * kMilli;
  r.bus.eventIrqs = 1;
  r.until(10 * kMilli);
  EXPECT_EQ(r.bus.log, "AW");
  // Asleep for 5 ms: a few hundred cycles of code, not 360 000.
  EXPECT_GE(r.core.now(), 5 * kMilli);
  EXPECT_LT(r.core.busyCycles(), 2000u);
}

TEST(CortexM3, AnIdleMainLoopSkipsToTheNextEvent) {
  Programme r(kIdle);
  r.bus.eventAt = 50 * kMilli;
  r.bus.eventIrqs = 1;
  r.until(100 * kMilli);
  EXPECT_EQ(r.bus.log, "AI");
  EXPECT_GE(r.core.idleSkips(), 1u);
  // Without the skip the loop would pass about 300 000 times in 50 ms.
  EXPECT_LT(r.core.loopPasses(), 100u);
  EXPECT_GE(r.core.now(), 100 * kMilli);
}

TEST(CortexM3, FaultsAreReportedWithWhereAndWhy) {
  const struct {
    Program program;
    const char* where;
    const char* why;
  } cases[] = {
      {kBadRead, "bad_read", "read of unmapped memory (4 bytes at 0x30000000)"},
      {kUndefined, "undefined+0x2", "undefined instruction"},
      {kBadVector, "", "vector 19 at 0x0800c84c holds 0x08000100 (no Thumb handler)"},
      {kOverflow, "", "stack overflow: exception frame at 0x2000bbf0 below the stack's bottom"},
      {kBadReturn, "", "EXC_RETURN 0xfffffff9 outside a handler"},
  };
  for (const auto& c : cases) {
    Programme r(c.program);
    r.until(kMilli);
    ASSERT_EQ(r.bus.faults.size(), 1u) << "program " << c.program;
    EXPECT_NE(r.bus.faults[0].find(c.where), std::string::npos) << r.bus.faults[0];
    EXPECT_NE(r.bus.faults[0].find(c.why), std::string::npos) << r.bus.faults[0];
    EXPECT_TRUE(r.core.halted());
    EXPECT_FALSE(r.bus.done);
    // Time still moves for the parts of a halted board.
    EXPECT_GE(r.core.now(), 0u);
  }
}

TEST(CortexM3, StackUseIsReadOffThePaint) {
  Programme r(kNested);
  r.until(kMilli);
  // Three frames of eight words (nested IRQ1 on IRQ0, plus a push each) at
  // most; the reset handler's own calls push nothing.
  EXPECT_GE(r.core.stackUsed(), 2u * 32u);
  EXPECT_LT(r.core.stackUsed(), 200u);
  EXPECT_EQ(r.core.stackReserved(), 1024u);
}

// Main and an interrupt handler both add to one word. At block starts only,
// the interrupt never meets main's load-add-store, which sits in one block;
// anywhere, it does, and the unmasked sum comes out short; masked, never.
TEST(CortexM3, InterruptsAnywhereBreakAnUnmaskedReadModifyWrite) {
  constexpr std::uint32_t kTurns = 20000;
  struct Run {
    std::uint32_t sum, ticks;
    std::uint64_t midBlock;
  };
  const auto run = [](Program p, bool anywhere, std::uint64_t seed) {
    Programme r(p);
    r.bus.eventAt = 3 * kMicro;
    r.bus.period = 3 * kMicro;
    r.bus.eventIrqs = 1u << 4;
    if (anywhere) r.core.setInterruptsAnywhere(seed);
    r.until(4 * kMilli);
    EXPECT_TRUE(r.bus.done) << "program " << p;
    EXPECT_TRUE(r.bus.faults.empty());
    const auto ticks =
        static_cast<std::uint32_t>(std::count(r.bus.entered.begin(), r.bus.entered.end(), 20));
    return Run{r.bus.result, ticks, r.core.midBlockEntries()};
  };
  const Run atBlocks = run(kRace, false, 0);
  ASSERT_GT(atBlocks.ticks, 100u);
  EXPECT_EQ(atBlocks.sum, kTurns + atBlocks.ticks);
  EXPECT_EQ(atBlocks.midBlock, 0u);

  const Run anywhere = run(kRace, true, 7);
  EXPECT_GT(anywhere.midBlock, 0u);
  EXPECT_LT(anywhere.sum, kTurns + anywhere.ticks) << "no increment lost";
  const Run again = run(kRace, true, 7);
  EXPECT_EQ(again.sum, anywhere.sum);  // the seed decides
  EXPECT_EQ(again.ticks, anywhere.ticks);

  const Run masked = run(kRaceMasked, true, 7);
  ASSERT_GT(masked.ticks, 100u);
  EXPECT_EQ(masked.sum, kTurns + masked.ticks);
}

}  // namespace
}  // namespace rfkit::sim::cortexm
