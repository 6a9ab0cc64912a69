// Fixtures: the real driver code on a simulated MCU, with either a strict
// SPI script or a register-file chip on SPI1 (chip select PA4).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app_main.h"
#include "fake_chip.h"
#include "rf_port_pins.h"
#include "scripted_spi.h"
#include "sim/mcu/sim_mcu.h"
#include "uart1.h"

namespace radio_test {

// Byte-exact: every chip-select window must match the script, and the script
// must be used up by the end of the test.
class SpiScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu.install();
    rcc_init();  // the port clocks, as start-up turns them on
    mcu.attachSpi(&spi);
    mcu.subscribePin(rfkit::sim::PA, 4, &spi);
    rfPortPins_init(nullptr);
  }
  void TearDown() override {
    for (const auto& e : spi.errors()) ADD_FAILURE() << e;
    EXPECT_TRUE(spi.usedUp()) << "script not used up, next: " << spi.remaining();
  }
  rfkit::sim::Mcu mcu;
  ScriptedSpi spi;
};

// Behaviour: a register file answers; tests read registers and the log.
class FakeChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu.install();
    rcc_init();
    mcu.attachSpi(&chip);
    mcu.subscribePin(rfkit::sim::PA, 4, &chip);
    myUart1_init(115200, nullptr);  // diagnostics reach the UART log
    rfPortPins_init(nullptr);
  }
  std::string uart() const {
    std::string s;
    for (const auto& b : mcu.serialOutput(0)) s.push_back(static_cast<char>(b.value));
    return s;
  }
  rfkit::sim::Mcu mcu;
  FakeChip chip;
};

}  // namespace radio_test
