// Current-sense voltage from the simulated PA1 input, and the SysTick delays
// measured in board time.
#include <gtest/gtest.h>

#include <cmath>

#include "adc.h"
#include "delay.h"
#include "sim/mcu/sim_mcu.h"

namespace {

using rfkit::sim::kMicro;
using rfkit::sim::kMilli;
using rfkit::sim::Mcu;
using rfkit::sim::Nanos;

class Adc : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu_.install();
    myADC_init();
  }
  Mcu mcu_;
};

TEST_F(Adc, VoltageOfPa1IndependentOfSupply) {
  struct Case {
    double volts, supply;
  };
  // One count of the 12-bit converter at 3.6 V, against a 1.2 V reference of
  // about 1365 counts, is within 2 mV.
  for (const Case& c : {Case{0.0, 3.3}, Case{0.5, 3.3}, Case{0.5, 3.0}, Case{0.5, 3.6},
                        Case{1.0, 3.3}, Case{2.5, 2.7}}) {
    mcu_.setSupplyVoltage(c.supply);
    mcu_.setAnalogInput(ADC_INPUT_CHANNEL, c.volts);
    const float v = myADC_getVoltageValue();
    EXPECT_NEAR(v, c.volts, 0.002) << c.volts << " V at " << c.supply << " V supply";
  }
}

// The set-up's own conversion must not leave a result behind that the first
// measurement would take for its reference reading.
TEST_F(Adc, FirstReadingAfterSetUpIsFresh) {
  mcu_.setAnalogInput(ADC_INPUT_CHANNEL, 1.0);
  myADC_init();
  EXPECT_NEAR(myADC_getVoltageValue(), 1.0, 0.002);
}

TEST_F(Adc, UnpoweredReferenceGivesZeroNotADivisionByZero) {
  mcu_.setAnalogInput(ADC_INPUT_CHANNEL, 0.8);
  ASSERT_GT(myADC_getVoltageValue(), 0.7f);
  ADC_TempSensorVrefintCmd(DISABLE);
  ASSERT_EQ(myADC_getADC(ADC_REF_CHANNEL), 0);
  const float v = myADC_getVoltageValue();
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(v, 0.0f);
}

TEST(Delay, LastsItsTimeWithinOnePercent) {
  Mcu mcu;
  mcu.install();
  SystemInit();
  ASSERT_EQ(SystemCoreClock, 72000000u);
  struct Case {
    void (*fn)(uint32_t);
    uint32_t count;
    Nanos want;
    double tolerance;  // a single 10 us step also carries the counter set-up
  };
  for (const Case& c : {Case{delay10us, 1, 10 * kMicro, 0.05}, Case{delay10us, 100, kMilli, 0.01},
                        Case{delay1ms, 1, kMilli, 0.01}, Case{delay1ms, 50, 50 * kMilli, 0.01},
                        // longer than one counter period (2^24 cycles, 233 ms)
                        Case{delay1ms, 500, 500 * kMilli, 0.01}}) {
    const Nanos t0 = mcu.now();
    c.fn(c.count);
    const double took = double(mcu.now() - t0);
    EXPECT_GE(took, double(c.want)) << c.count;
    EXPECT_LE(took, double(c.want) * (1.0 + c.tolerance)) << c.count;
  }
  const Nanos t0 = mcu.now();
  delay1ms(0);
  EXPECT_LT(mcu.now() - t0, 2 * kMicro) << "a count of 0 returns at once";
}

}  // namespace
