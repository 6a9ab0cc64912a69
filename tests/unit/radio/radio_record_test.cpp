// The radio configuration record is applied in one fixed order.
#include <gtest/gtest.h>

#include "pan312x_radio.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

using RadioRecord = FakeChipTest;

// The log index of each first write fixes the order. Receive deviation comes after rate because
// that setter reads the programmed rate back from the chip. Power comes after frequency because
// its table depends on the carrier with its channel offset.
TEST_F(RadioRecord, ReadyModulationFrequencyDeviationRateDeviationPower) {
  const PAN312xRadioInit r{433920000,      0,          0, MOD_2FSK, 10000, 5000, 5000,
                           POWER_LDO_0603, POWER_20dBm};
  PAN312x_RadioInit(&r);
  const int ready = chip.find("cmd 19");
  const int modulation = chip.find("set 0500");
  const int frequency = chip.find("set 050F");
  const int txDeviation = chip.find("set 043C");
  const int rate = chip.find("set 0501");
  const int rxDeviation = chip.find("set 0440");
  const int power = chip.find("set 072C");
  // The ready command must be the very first logged operation.
  EXPECT_EQ(ready, 0);
  EXPECT_LT(ready, modulation);
  EXPECT_LT(modulation, frequency);
  EXPECT_LT(frequency, txDeviation);
  EXPECT_LT(txDeviation, rate);
  EXPECT_LT(rate, rxDeviation);
  EXPECT_LT(rxDeviation, power);
  // The chip is left in ready: no transmit or receive start.
  EXPECT_EQ(chip.count("tx "), 0);
  EXPECT_EQ(chip.count("rx "), 0);
}

// 0x072C >> 3 = 15 is the trim of the 0 dBm entry in the 420-445 MHz table, and the channel word
// holds 1.
TEST_F(RadioRecord, PowerTablesFollowTheProgrammedCarrierWithItsChannel) {
  // 419 MHz + 1 MHz * 1: the 420-445 MHz tables apply.
  const PAN312xRadioInit r{419000000, 1000000,        1,         MOD_2FSK, 10000, 5000,
                           5000,      POWER_LDO_0603, POWER_0dBm};
  PAN312x_RadioInit(&r);
  EXPECT_EQ(chip.propAt(0x072C) >> 3, 15);
  EXPECT_EQ(chip.propLe(0x050D, 2), 1u);
}

// Cuts each log entry at '=', keeping the operation and address but not the data bytes.
std::vector<std::string> operations(const std::vector<std::string>& log) {
  std::vector<std::string> ops;
  for (const auto& e : log) ops.push_back(e.substr(0, e.find('=')));
  return ops;
}

// Applying the record twice repeats the same operations in the same order and leaves identical
// registers, so the result does not depend on state left by the first pass.
TEST_F(RadioRecord, SecondApplicationProgramsTheSameConfigurationAgain) {
  const PAN312xRadioInit r{868000000,      0,         0, MOD_2GFSK, 2400, 1200, 1200,
                           POWER_LDO_0402, POWER_5dBm};
  PAN312x_RadioInit(&r);
  const auto firstOps = operations(chip.log());
  const auto firstState = chip.props();
  chip.clearLog();
  PAN312x_RadioInit(&r);
  EXPECT_EQ(operations(chip.log()), firstOps);
  EXPECT_EQ(chip.props(), firstState);
}

}  // namespace
}  // namespace radio_test
