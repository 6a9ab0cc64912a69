// Start-up and loop steps of the application, run one at a time on the
// simulated MCU with the LCD model: what a fresh board shows, and the
// module current the 500 ms work derives from the sense voltage.
#include <gtest/gtest.h>

#include <string>

#include "adc.h"
#include "app_events.h"
#include "app_main.h"
#include "display.h"
#include "event_scheduler.h"
#include "rf_test_ctrl.h"
#include "sim/lcd/lcd_model.h"
#include "sim/lcd/screen_text.h"
#include "sim/mcu/sim_mcu.h"
#include "user_params.h"

namespace rfkit::sim {
namespace {

class AppSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    mcu.install();
    mcu.attachDevice(&lcd);
    for (int pin : LcdModel::kPins) mcu.subscribePin(LcdModel::kPort, pin, &lcd);
    rcc_init();
    userParams_load();
    app_uiInit();
  }
  void TearDown() override { EXPECT_EQ(lcd.errors(), 0u) << lcd.issueLog(); }

  std::string rows() {
    std::string s;
    for (const auto& r : readScreenText(lcd.screen())) s += r.text() + "\n";
    return s;
  }
  // First screen -> mode page -> the page of mode item `item`.
  void openModeItem(int item) {
    myDisplay_enter(ENTER_NEXT_PAGE);
    for (int i = 0; i < item; ++i) myDisplay_change(0);
    myDisplay_enter(ENTER_NEXT_PAGE);
  }

  Mcu mcu;
  LcdModel lcd;
};

TEST_F(AppSteps, FreshBoardShowsTheDefaultSettings) {
  openModeItem(3);
  std::string seen = rows();
  // The window shows a few rows at a time; walk the cursor down through all.
  for (int i = 0; i < 10; ++i) {
    myDisplay_change(0);
    seen += rows();
  }
  for (const char* text : {"Chl:030->436.00MHz", "Step:100000Hz", "TxPower:20dBm", "RfBr:2400bps",
                           "RGMode:1->DCDC", "PkLen:12 Byte"}) {
    EXPECT_NE(seen.find(text), std::string::npos) << text << " missing from\n" << seen;
  }
}

TEST_F(AppSteps, SlowWorkShowsTheModuleCurrentFromTheSenseVoltage) {
  myADC_init();
  openModeItem(1);  // the packet-receive page shows the current
  mcu.setAnalogInput(1, 0.5);
  app_slowWork();
  // 0.5 V / 50 / 0.5 ohm = 20 mA.
  EXPECT_NEAR(app_moduleCurrent_mA(0.5f), 20.0f, 1e-4f);
  // At 3.3 V the converter reads 620 for PA1 and 1489 for the 1.2 V
  // reference: 620 * 1.2 / 1489 = 0.49966 V, shown as 19.99 mA.
  const std::string seen = rows();
  EXPECT_NE(seen.find("19.99 mA"), std::string::npos) << seen;
}

}  // namespace
}  // namespace rfkit::sim

namespace rfkit::sim {
namespace {

TEST(AppTick, StopwatchAndSchedulerAdvanceEveryFifthTick) {
  Mcu mcu;
  mcu.install();
  const std::uint32_t start = rfTxAndGetAckTime_ms;
  setEvent(EVENT_TIME_CYCLE_10ms, false, 2);
  for (int i = 0; i < 9; ++i) TIM3_CALLBACK();
  EXPECT_EQ(rfTxAndGetAckTime_ms - start, 1u);  // 9 ticks: one full millisecond
  (void)event_pend();
  EXPECT_EQ(getEvent(EVENT_TIME_CYCLE_10ms), 0u);
  TIM3_CALLBACK();  // the 10th tick: the second millisecond, the timer fires
  EXPECT_EQ(rfTxAndGetAckTime_ms - start, 2u);
  (void)event_pend();
  EXPECT_NE(getEvent(EVENT_TIME_CYCLE_10ms), 0u);
}

}  // namespace
}  // namespace rfkit::sim
