// The chip model's states, IRQ pin and calibrations, and what its registers
// mean for the radio (carrier, rate, deviation, power, packet format).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "unit/pan312x_model/chip_test.h"

namespace rfkit::sim {
namespace {

TEST_F(ChipTest, IrqPinFollowsEnabledEventsAndStatusClearing) {
  bus.bringUp();
  bus.setPropertyLe(0x0101, 0x000002, 3);  // RX_DONE only
  bus.setProperty(0x032D, {2, 2, 2});      // stay in receive after a packet
  testing::listen(bus);
  ASSERT_EQ(chip.state(), State::Rx);
  ASSERT_FALSE(bus.host.irq);

  ASSERT_TRUE(chip.injectReceived({1, 2, 3}, -70));
  EXPECT_TRUE(bus.host.irq);
  const std::uint32_t st = bus.status();
  EXPECT_EQ(st & 0xFF, 0x02u);
  EXPECT_EQ(bus.getProperty(0x0207, 2), 3u);
  EXPECT_EQ(bus.readFifo(3), (Bytes{1, 2, 3}));

  bus.clearStatus(0x00200008);  // CRC error + RX FIFO: RX_DONE stays
  EXPECT_TRUE(bus.host.irq);
  bus.clearStatus(0x00200002);
  EXPECT_FALSE(bus.host.irq);
  EXPECT_EQ(bus.status() & 0xFF, 0u);

  // A CRC error alone does not drive the pin until its event is enabled.
  ASSERT_TRUE(chip.injectReceived({9}, -70, false));
  EXPECT_EQ(bus.status() & 0x0A, 0x08u);
  EXPECT_FALSE(bus.host.irq);
  bus.setPropertyLe(0x0101, 0x00000A, 3);
  EXPECT_TRUE(bus.host.irq);

  // Clearing everything leaves the state bits: they are not events.
  bus.clearStatus(0xFFFFFFFF);
  EXPECT_FALSE(bus.host.irq);
  EXPECT_EQ(bus.status(), 0x300u) << "status bits 8-10: receive";
  bus.readFifo(1);
}

TEST_F(ChipTest, StateCommandsAndRegisterTriggeredStates) {
  bus.bringUp();
  bus.startRx();
  EXPECT_EQ(chip.state(), State::Rx);
  bus.goReady();
  EXPECT_EQ(chip.state(), State::Ready);

  // Deep sleep waking into receive: no CTS after the sleep frame, and no
  // answer until the SPI wake-up trigger.
  bus.window({0x17, 0x0A});
  EXPECT_EQ(chip.state(), State::Sleep);
  EXPECT_EQ(bus.poll(), 0x00);
  bus.writeReg(0x05, {0x60});
  const std::uint8_t wk = bus.readReg(0x07);
  bus.writeReg(0x07, {static_cast<std::uint8_t>(wk | 0x03)});
  bus.wait(kMilli);
  bus.writeReg(0x07, {static_cast<std::uint8_t>((wk | 0x03) & ~0x01)});
  bus.writeReg(0x05, {0x00});
  EXPECT_EQ(chip.state(), State::Rx);
  EXPECT_EQ(bus.status() & 0x1000, 0x1000u) << "wake-up event";
  bus.goReady();

  // Continuous carrier: state machine to TX with TX config mode and FIFO-full set.
  bus.setXdata(0x003, {0x20});
  bus.setField(0x044D, 0x40, 0x40);
  EXPECT_EQ(chip.state(), State::Ready);
  bus.setField(0x051E, 0x40, 0x40);
  EXPECT_EQ(chip.state(), State::Carrier);
  bus.goReady();
  EXPECT_EQ(chip.state(), State::Ready);

  // Direct receive for the sensitivity test, and duty-cycled receive.
  bus.setField(0x0401, 0x80, 0x80);
  bus.startRx();
  EXPECT_EQ(chip.state(), State::DirectRx);
  bus.goReady();
  bus.setField(0x0401, 0x80, 0x00);
  bus.command({0x27, 0x00});
  EXPECT_EQ(chip.state(), State::DutyCycle);
  bus.goReady();
  EXPECT_EQ(chip.state(), State::Ready);
}

TEST_F(ChipTest, CarrierFrequencyDecodesFromDividerWordStepAndChannel) {
  bus.bringUp();
  bus.setField(0x052D, 0x07, 1);  // divider 4
  bus.setField(0x074C, 0x38, 3 << 3);
  bus.setPropertyLe(0x050F, 0x363D70A3, 4);
  bus.setPropertyLe(0x050B, 0, 2);
  bus.setPropertyLe(0x050D, 0, 2);
  RadioTerms t = chip.terms();
  EXPECT_EQ(t.divider, 4);
  EXPECT_NEAR(t.carrierHz, 433.92e6, 1.0);
  EXPECT_TRUE(t.synthesizerLocks);

  // 25 kHz step in band D: integer step 0xCCCC per channel, the lost
  // fraction (10 x 0.8) carried in the base word.
  bus.setPropertyLe(0x050F, 0x363D70A3 + 8, 4);
  bus.setPropertyLe(0x050B, 0xCCCC, 2);
  bus.setPropertyLe(0x050D, 10, 2);
  t = chip.terms();
  EXPECT_NEAR(t.carrierHz, 433.92e6 + 250e3, 1.0);

  // An undefined divider code gives no carrier at all.
  bus.setField(0x052D, 0x07, 5);
  EXPECT_EQ(chip.terms().divider, 0);
  EXPECT_FALSE(chip.terms().synthesizerLocks);
}

TEST_F(ChipTest, RateDeviationModulationAndPacketTermsDecode) {
  bus.bringUp();
  struct RateCase {
    std::uint8_t r186, r187, r188;
    std::uint32_t bitRate;
  };
  for (const auto& c :
       {RateCase{0x00, 24, 0, 2400}, RateCase{0x00, 0x90, 1, 40000}, RateCase{0x51, 0, 0, 200000},
        RateCase{0xA1, 0, 0, 2000000}, RateCase{0xC1, 0, 0, 0}}) {
    bus.setProperty(0x0500, {c.r186, c.r187, c.r188});
    EXPECT_EQ(chip.terms().bitRate, c.bitRate) << std::hex << int{c.r186};
  }
  bus.setProperty(0x0500, {0x08, 100, 0});  // 2GFSK, 10 kbit/s
  testing::programLink(bus, {});
  bus.setField(0x0500, 0x0C, 0x08);
  const RadioTerms t = chip.terms();
  EXPECT_EQ(t.modulation, Modulation::Gfsk2);
  EXPECT_EQ(t.bitRate, 10000u);
  EXPECT_NEAR(t.txDeviationHz, 2 * 500000.0 / 256, 1e-6);
  EXPECT_NEAR(t.rxDeviationHz, 5000, 1e-6);
  EXPECT_EQ(t.rxBandwidthHz, 25000u);
  EXPECT_EQ(t.txFormat.preambleBytes, 8u);
  EXPECT_EQ(t.txFormat.sync, (SyncWord{0x2DD42DD4, 4}));
  EXPECT_EQ(t.txFormat.type, PacketType::Variable);
  EXPECT_TRUE(t.txFormat.crc.enabled);
  EXPECT_EQ(t.txFormat.crc.widthBits, 16);
  EXPECT_EQ(t.txFormat.crc.polynomial, 0x8005u);
  EXPECT_EQ(t.txFormat.crc.seed, 0xFFFFu);
  EXPECT_TRUE(t.rxFormat.crc.enabled);
}

TEST(ChipPower, OutputPowerComesFromTheModulesOwnTableForTheBand) {
  using pan312x::ModuleVariant;
  struct PowerCase {
    ModuleVariant variant;
    double carrierHz;
    std::uint32_t entry;  // bit 21 DC-DC, 20:16 trim, 15:0 PA fields
    std::optional<int> exact;
    std::optional<int> estimate;
  };
  constexpr auto M0603 = ModuleVariant::M0603;
  constexpr auto M0402 = ModuleVariant::M0402;
  const PowerCase cases[] = {
      {M0603, 433.92e6, 0xFF98, 20, 20},
      {M0603, 433.92e6, 0x7859, 0, 0},
      {M0603, 433.92e6, 0x01C1, -20, -20},
      {M0603, 433.92e6, 0xFFF9, 13, 13},
      {M0402, 868e6, 0x18B9, 0, 0},
      {M0402, 915e6, 0x3ADFF9, 13, 13},
      {M0603, 150e6, 0xFF98, 20, 20},  // band A uses the 420-445 MHz tables
      // The 0402 table's 0 dBm on a 0603 module: no calibrated power.
      {M0603, 868e6, 0x18B9, std::nullopt, 0},
      // +8 dBm of the 0603 860-870 MHz table programmed at 433.92 MHz.
      {M0603, 433.92e6, 0x5599, std::nullopt, 8},
      // In no table at all.
      {M0603, 433.92e6, 0x1234, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Pan312xModel chip(Pan312xModel::Options{.variant = c.variant});
    ChipBus bus(chip);
    bus.bringUp();
    testing::LinkSetup s;
    s.carrierHz = c.carrierHz < 200e6 ? 433.92e6 : c.carrierHz;
    s.paEntry = static_cast<std::uint16_t>(c.entry);
    testing::programLink(bus, s);
    if (c.carrierHz < 200e6) {  // a band D word first, then band A
      bus.setField(0x052D, 0x07, 4);
      bus.setPropertyLe(0x050F, static_cast<std::uint32_t>(c.carrierHz * 12 / 32e6 * 16777216.0),
                        4);
    }
    const bool dcdc = c.entry & 0x200000;
    bus.setXdata(0x006, {static_cast<std::uint8_t>(dcdc ? 0x80 : 0x00)});
    bus.setField(0x072E, 0x1F, static_cast<std::uint8_t>((c.entry >> 16) & 0x1F));
    const RadioTerms t = chip.terms();
    EXPECT_NEAR(t.carrierHz, c.carrierHz, 100.0);
    EXPECT_EQ(t.powerDbm, c.exact) << std::hex << c.entry << " at " << c.carrierHz;
    EXPECT_EQ(t.powerEstimateDbm, c.estimate) << std::hex << c.entry << " at " << c.carrierHz;
    EXPECT_EQ(chip.violationCount(), 0u) << chip.violationReport();
  }
}

TEST_F(ChipTest, CalibrationRegistersComplete) {
  bus.bringUp();
  // RC calibration: enable, then pulse the reset bit; done a little later.
  bus.setField(0x0753, 0x08, 0x08);
  bus.setField(0x0753, 0x02, 0x02);
  EXPECT_EQ(chip.xdata(0x2CF) & 0x40, 0);
  bus.wait(100 * kMicro);
  const auto rccal = bus.getProperty(0x0749);
  EXPECT_EQ(rccal & 0x40, 0x40u);
  EXPECT_EQ(rccal & 0x3F, 0x1Bu);

  // Two-point: transmit VCO code on the state machine step, automatic code
  // after the SPI trigger.
  bus.setField(0x051E, 0x01, 0x01);
  bus.setXdata(0x003, {0x10});
  bus.setXdata(0x003, {0x20});
  EXPECT_NE(bus.getProperty(0x045D) & 0x3F, 0u);
  bus.setXdata(0x003, {0x10});
  bus.setPropertyLe(0x0463, 410, 2);
  bus.setProperty(0x045E, {0x40});
  bus.setProperty(0x045E, {0xC0});
  bus.setProperty(0x045E, {0xD0});
  EXPECT_EQ(chip.xdata(0x15E), 0);
  bus.wait(2 * kMilli);
  EXPECT_NE(bus.getProperty(0x0458) & 0x1F, 0u);
}

}  // namespace
}  // namespace rfkit::sim
