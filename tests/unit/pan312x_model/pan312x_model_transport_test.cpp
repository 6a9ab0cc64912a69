// The chip model's SPI side: reset and configuration load, the CTS
// handshake, properties and the register file, faults, and the driver
// mistakes it counts.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "unit/pan312x_model/chip_test.h"

namespace rfkit::sim {
namespace {

TEST_F(ChipTest, ConfigurationLoadsAfterResetAndReleaseStartsTheFirmware) {
  // Holding reset low for 20 ms keeps the model in its Reset state, whatever time passes.
  bus.resetLine(false);
  bus.wait(20 * kMilli);
  EXPECT_EQ(chip.state(), State::Reset);
  bus.resetLine(true);
  EXPECT_EQ(bus.readReg(0x00) & 0x40, 0) << "configuration still loading";
  // Two milliseconds after release is enough for the load to finish, so bit 0x40 of register 0x00
  // then reads set.
  bus.wait(2 * kMilli);
  EXPECT_EQ(bus.readReg(0x00) & 0x40, 0x40);
  EXPECT_EQ(bus.poll(), 0x00) << "no firmware, no presence marker";

  // Writing 0x1C to register 0x04 is the step that starts the firmware here; until then every poll
  // reads 0x00.
  bus.writeReg(0x04, {0x1C});
  Bytes polls;
  // With default options the start is busy for three polls (0xC0) and then answers 0x40; later
  // polls keep reading 0x40.
  for (int i = 0; i < 5; ++i) polls.push_back(bus.poll());
  EXPECT_EQ(polls, (Bytes{0xC0, 0xC0, 0xC0, 0x40, 0x40}));
  // The first two reply bytes, 0x03 0x00, match information word 1 as read in the properties test.
  EXPECT_EQ(bus.query({0x25}, 4), (Bytes{0x03, 0x00, 0x95, 0x0A}));
  EXPECT_EQ(chip.state(), State::Ready);
}

// Each busy count gets a fresh chip, so the count set in Options is the only thing shaping the
// polls. For example, busy 2 expects {0xC0, 0xC0, 0x40}, and busy 0 expects just {0x40}.
TEST(ChipCts, EveryCommandIsBusyForTheConfiguredPollsThenAnswers) {
  for (int busy : {0, 2, 5}) {
    Pan312xModel::Options o;
    o.ctsBusyPolls = busy;
    Pan312xModel chip(o);
    ChipBus bus(chip);
    bus.bringUp();
    bus.window({0x21});
    Bytes polls;
    // The loop runs busy + 1 times, so the last poll is the first one that reports ready.
    for (int i = 0; i <= busy; ++i) polls.push_back(bus.poll());
    Bytes expected(busy, 0xC0);
    expected.push_back(0x40);
    EXPECT_EQ(polls, expected) << busy;
    // The answer waits in the reply window behind a CTS byte.
    const Bytes reply = bus.window({0x44}, 5);
    // Byte 0 of the window is the CTS byte, so the answer itself starts at index 1.
    EXPECT_EQ(reply[0], 0x40);
    EXPECT_EQ(reply[2] & 0x07, 1) << "status bits 8-10: ready";
    EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
  }
}

TEST_F(ChipTest, PropertiesHaveResetDefaultsAndShareTheRegisterFile) {
  bus.bringUp();
  EXPECT_EQ(bus.getProperty(0x0500, 3), 0x006400u) << "2FSK, rate A 100";
  EXPECT_EQ(bus.getProperty(0x050F, 4), 0x363D70A3u) << "433.92 MHz word";
  EXPECT_EQ(bus.getProperty(0x0101, 3), 0u) << "no IRQ enabled";
  EXPECT_EQ(bus.getProperty(0x032F), 0u) << "exit to ready";

  // Property 0x0463 is register R169: one register, two views.
  bus.setPropertyLe(0x0463, 0x1234, 2);
  // setPropertyLe stores the low byte first: 0x34 lands at 0x169 and 0x12 at 0x16A.
  EXPECT_EQ(bus.getXdata(0x169), 0x34);
  EXPECT_EQ(bus.getXdata(0x16A), 0x12);
  // Register 0x195 backs property 0x050F, and getProperty assembles its four bytes little-endian,
  // giving 0x44332211.
  bus.setXdata(0x195, {0x11, 0x22, 0x33, 0x44});
  EXPECT_EQ(bus.getProperty(0x050F, 4), 0x44332211u);

  // The 8-bit data space is separate from the register file.
  bus.command({0x0F, 0xA0, 0x10, 0x77});
  EXPECT_EQ(bus.query({0x0F, 0x80, 0x10, 1}, 1), Bytes{0x77});
  EXPECT_NE(bus.getXdata(0x010), 0x77);

  // Information word 1 carries the firmware id.
  EXPECT_EQ(bus.query({0x0F, 0x40, 0x01}, 2), (Bytes{0x03, 0x00}));
}

// The fault is set before the bus exists, so bring-up itself already meets an absent chip. That
// counts no violations, and the IRQ line is never driven.
TEST(ChipFaults, NoChipReadsZeroEverywhereAndLeavesTheIrqLineToThePullUp) {
  Pan312xModel chip;
  chip.setFault(Pan312xModel::Fault::NoChip, true);
  ChipBus bus(chip);
  bus.bringUp();
  EXPECT_EQ(bus.readReg(0x00), 0x00);
  EXPECT_EQ(bus.poll(), 0x00);
  EXPECT_EQ(bus.query({0x25}, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_FALSE(bus.host.driven);
  EXPECT_EQ(chip.violationCount(), 0u);
}

// The fault is set after bringUp, so bring-up finishes normally. The command then gives up at its
// 200-poll limit and returns the last poll, 0xC0.
TEST(ChipFaults, StuckBusyNeverAnswersReady) {
  Pan312xModel chip;
  ChipBus bus(chip);
  bus.bringUp();
  chip.setFault(Pan312xModel::Fault::StuckBusy, true);
  EXPECT_EQ(bus.command({0x21}, 200), 0xC0);
  EXPECT_EQ(bus.lastPolls, 200);
}

TEST(ChipFaults, GarbageRepliesAreNotTheRegisterContents) {
  Pan312xModel chip;
  ChipBus bus(chip);
  bus.bringUp();
  chip.setFault(Pan312xModel::Fault::GarbageReplies, true);
  std::set<std::uint8_t> seen;
  // A fixed register would give one value; more than 8 distinct values out of 32 reads shows the
  // replies are not the register.
  for (int i = 0; i < 32; ++i) seen.insert(bus.readReg(0x00));
  EXPECT_GT(seen.size(), 8u);
}

// Each driver mistake is counted once, with a message naming it.
TEST(ChipViolations, DriverMistakesAreCountedNotThrown) {
  // name labels failures, act makes one mistake on a brought-up bus, and expect is a substring
  // looked for in the first violation's text.
  struct Case {
    const char* name;
    std::function<void(ChipBus&)> act;
    const char* expect;
  };
  const Case cases[] = {
      {"command while busy",
       [](ChipBus& b) {
         // The second 0x19 goes out before any poll, while the first command is still busy.
         b.window({0x19});
         b.window({0x19});
         b.poll();
         b.poll();
       },
       "busy"},
      {"property outside groups", [](ChipBus& b) { b.setProperty(0x0800, {1}); }, "outside"},
      {"past the end of group 1",
       [](ChipBus& b) {
         b.setProperty(0x0103, {1, 2});
       },
       "outside"},
      {"past R16B", [](ChipBus& b) { b.getProperty(0x0466); }, "outside"},
      {"read-only setting", [](ChipBus& b) { b.setProperty(0x0207, {5}); }, "read-only"},
      {"TX FIFO overrun", [](ChipBus& b) { b.writeFifo(Bytes(129, 0xAA)); }, "overrun"},
      {"empty RX FIFO read", [](ChipBus& b) { b.readFifo(1); }, "nothing"},
      {"START_TX from receive",
       [](ChipBus& b) {
         b.startRx();
         b.writeFifo({1});
         b.startTx(1);
         b.goReady();
       },
       "START_TX"},
      {"transmit underrun",
       [](ChipBus& b) {
         b.writeFifo({1});
         // Only one byte is queued for a three-byte transmission.
         b.startTx(3);
         b.goReady();
       },
       "TX FIFO"},
      {"command while asleep",
       [](ChipBus& b) {
         // After 0x17 0x00 the chip is asleep, so the next command is the mistake.
         b.window({0x17, 0x00});
         b.window({0x19});
       },
       "not running"},
      {"byte without chip select", [](ChipBus& b) { b.xfer(0x00); }, "chip select"},
      {"SPI during reset",
       [](ChipBus& b) {
         b.resetLine(false);
         b.readReg(0);
       },
       "reset"},
      {"malformed frame",
       [](ChipBus& b) {
         // 0x19 alone is accepted elsewhere, so the extra byte is what makes this frame malformed.
         b.command({0x19, 0x00});
       },
       "expected"},
      {"over-long frame", [](ChipBus& b) { b.command(Bytes(40, 0x1D)); }, "longer"},
      {"undefined rate",
       [](ChipBus& b) {
         // 0xF1 is not a defined rate for property 0x0500; the case expects one violation once
         // both steps have run.
         b.setProperty(0x0500, {0xF1});
         b.startRx();
       },
       "rate"},
  };
  // A fresh chip per case keeps counts from carrying over. The ASSERT then proves bring-up is
  // clean, so the single violation must come from act.
  for (const auto& c : cases) {
    Pan312xModel chip;
    ChipBus bus(chip);
    bus.bringUp();
    ASSERT_EQ(chip.violationCount(), 0u) << c.name << chip.violationReport();
    c.act(bus);
    EXPECT_EQ(chip.violationCount(), 1u) << c.name << "\n" << chip.violationReport();
    // This guard keeps violations()[0] from being indexed when nothing was counted.
    if (chip.violationCount() > 0) {
      EXPECT_NE(chip.violations()[0].what.find(c.expect), std::string::npos)
          << c.name << ": " << chip.violations()[0].what;
    }
  }
}

}  // namespace
}  // namespace rfkit::sim
