// Simulated STM32F103. ADC1: single conversions, calibration, the internal reference.
#include <mcu.h>  // the contract constants (platform/include)

#include <algorithm>
#include <cmath>

#include "sim/mcu/costs.h"
#include "sim/mcu/mcu_units.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {

using namespace mcu_units;

namespace {

// Returns the whole conversion time in half ADC cycles: the table gives the sample phase for each
// 3-bit code and 25 more half cycles cover the conversion, so code 0 gives 3 + 25 = 28 half
// cycles, that is 14 cycles.
Nanos adcSampleCycles2(std::uint8_t code) {
  // Sample time in half ADC cycles, plus 12.5 cycles of conversion.
  static constexpr Nanos kHalfCycles[8] = {3, 15, 27, 57, 83, 111, 143, 479};
  return kHalfCycles[code & 7] + 25;
}

}  // namespace

void Mcu::setAnalogInput(int channel, double volts) {
  // A channel outside analog_ is dropped silently, yet the touch counter still counts the call.
  if (channel >= 0 && channel < static_cast<int>(analog_.size())) analog_[channel] = volts;
  ++inputsTouched_;
}

bool Mcu::adcClocked() const {
  return (apb2_ & RCC_APB2Periph_ADC1) != 0;
}

// The channel mask is ignored; the call only checks that the converter's clock is on.
void Mcu::adcInit(std::uint8_t channels) {
  (void)channels;
  beginEffect(cost::kConfigCall);
  if (!adcClocked()) {
    violation("ADC1 set up with its clock off");
    boundary();
    return;
  }
  boundary();
}

void Mcu::adcChannel(std::uint8_t channel, std::uint8_t rank, std::uint8_t sampleTime) {
  beginEffect(cost::kConfigCall);
  if (!adcClocked()) {
    violation("ADC1 channel set with its clock off");
    boundary();
    return;
  }
  // Only rank 1 is stored, the single channel adcStart converts; other ranks change nothing.
  if (rank == 1) {
    adcChannel_ = channel;
    adcSample_ = sampleTime;
  }
  boundary();
}

void Mcu::adcEnable(bool on) {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 enabled with its clock off");
    boundary();
    return;
  }
  adcOn_ = on;
  boundary();
}

void Mcu::adcVrefint(bool on) {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 reference switched with its clock off");
    boundary();
    return;
  }
  vrefOn_ = on;
  boundary();
}

void Mcu::adcResetCalibration() {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 calibration reset with its clock off");
    boundary();
    return;
  }
  // Calibration only runs on a powered converter; otherwise it stays busy.
  adcResetCalDone_ = adcOn_ ? now_ + cost::kAdcCalibrationReset : kNever;
  boundary();
}

bool Mcu::adcResetCalibrationBusy() {
  charge(cost::kFlagRead);
  // Stays true while the done time lies ahead, and with kNever (converter off when started) it
  // never clears; the poll note gets the done time only while busy.
  const bool busy = now_ < adcResetCalDone_;
  notePollMiss(kPollAdcResetCal, busy ? adcResetCalDone_ : kNever);
  boundary();
  return busy;
}

void Mcu::adcStartCalibration() {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 calibration started with its clock off");
    boundary();
    return;
  }
  // As with the calibration reset, starting with the converter off leaves the calibration busy for
  // good.
  adcCalDone_ = adcOn_ ? now_ + cost::kAdcCalibration : kNever;
  boundary();
}

bool Mcu::adcCalibrationBusy() {
  charge(cost::kFlagRead);
  const bool busy = now_ < adcCalDone_;
  notePollMiss(kPollAdcCal, busy ? adcCalDone_ : kNever);
  boundary();
  return busy;
}

void Mcu::adcStart() {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 conversion started with its clock off");
    boundary();
    return;
  }
  // With the converter off a start does nothing and raises no violation.
  if (adcOn_) {
    // Vrefint reads 1.2 V only while enabled; other channels index analog_ modulo 18.
    const double volts =
        adcChannel_ == ADC_Channel_Vrefint ? (vrefOn_ ? 1.2 : 0.0) : analog_[adcChannel_ % 18];
    // The reading scales against VDDA to 12 bits and rounds: 1.65 V of 3.3 V gives 0.5 × 4095 =
    // 2047.5, rounded to 2048; a zero VDDA reads 0 and anything above VDDA clamps to 4095.
    const double ratio = vdda_ > 0 ? volts / vdda_ : 0.0;
    adcPending_ = static_cast<std::uint16_t>(std::clamp(std::lround(ratio * 4095.0), 0L, 4095L));
    // Any prescaler setting other than 4, 6 or 8 divides by 2.
    Nanos div = 2;
    if (adcPrescaler_ == RCC_PCLK2_Div4) div = 4;
    if (adcPrescaler_ == RCC_PCLK2_Div6) div = 6;
    if (adcPrescaler_ == RCC_PCLK2_Div8) div = 8;
    // Half ADC cycles at 72 MHz / div.
    // EOC stays as it is: only a read of DR or software clears it.
    adcEocAt_ = now_ + adcSampleCycles2(adcSample_) * div * 1000 / 72 / 2;
    adcStrt_ = true;  // SR.STRT, only the register front reads it
  }
  // Zero keeps the next syncTo off its fast path, so the new end-of-conversion time is taken into
  // account.
  nextDue_ = 0;
  boundary();
}

bool Mcu::adcFlag(std::uint8_t flag) {
  charge(cost::kFlagRead);
  // Processes due events first so a conversion whose time has come shows as EOC on this read.
  if (now_ >= adcEocAt_) processDue();
  if (!adcClocked()) violation("ADC1 status read with its clock off");
  // Only the EOC flag can read true; any other flag reads false.
  const bool v = flag == ADC_FLAG_EOC && adcEoc_ && adcClocked();
  // Each flag polls under its own key, offset by its low four bits.
  notePollMiss(kPollAdcFlag + (flag & 0xF), v ? kNever : adcEocAt_);
  boundary();
  return v;
}

std::uint16_t Mcu::adcRead() {
  beginEffect(cost::kDataAccess);
  if (!adcClocked()) {
    violation("ADC1 read with its clock off");
    boundary();
    return 0;
  }
  // The value returned is adcData_, not adcPending_ set by the last start.
  adcEoc_ = false;
  const std::uint16_t v = adcData_;
  boundary();
  return v;
}

}  // namespace rfkit::sim
