#include "adc.h"

#include "board_wiring.h"

#define ADC_INPUT_PORT BOARD_CURRENT_SENSE_PORT
#define ADC_INPUT_PIN BOARD_CURRENT_SENSE_PIN
#define ADC_SEQUENCE_RANK1 1u
#define ADC_SEQUENCE_RANK2 2u

// Polls of a status flag before giving up on it. A conversion takes 14 us and
// a calibration a few us; this many status reads take far longer.
#define ADC_WAIT_POLLS 10000u

ADC_InitTypeDef ADC_InitStructure;

// Wait (bounded) until status() reads `until`; true if it did.
static bool adc_waitFor(FlagStatus (*status)(ADC_TypeDef*), FlagStatus until) {
  for (uint32_t polls = 0; polls < ADC_WAIT_POLLS; polls++) {
    if (status(ADC1) == until) {
      return true;
    }
  }
  return false;
}

static FlagStatus adc_eoc(ADC_TypeDef* adc) {
  return ADC_GetFlagStatus(adc, ADC_FLAG_EOC);
}

void myADC_init(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);

  GPIO_InitTypeDef pin = {};
  pin.GPIO_Pin = ADC_INPUT_PIN;
  pin.GPIO_Mode = GPIO_Mode_AIN;
  GPIO_Init(ADC_INPUT_PORT, &pin);

  ADC_InitStructure.ADC_Mode = ADC_Mode_Independent;
  ADC_InitStructure.ADC_ScanConvMode = DISABLE;
  ADC_InitStructure.ADC_ContinuousConvMode = DISABLE;
  ADC_InitStructure.ADC_ExternalTrigConv = ADC_ExternalTrigConv_None;
  ADC_InitStructure.ADC_DataAlign = ADC_DataAlign_Right;
  ADC_InitStructure.ADC_NbrOfChannel = 1;
  ADC_Init(ADC1, &ADC_InitStructure);

  ADC_RegularChannelConfig(ADC1, ADC_INPUT_CHANNEL, ADC_SEQUENCE_RANK1, ADC_SampleTime_55Cycles5);
  ADC_RegularChannelConfig(ADC1, ADC_REF_CHANNEL, ADC_SEQUENCE_RANK2, ADC_SampleTime_55Cycles5);

  ADC_Cmd(ADC1, ENABLE);
  ADC_TempSensorVrefintCmd(ENABLE);

  ADC_ResetCalibration(ADC1);
  (void)adc_waitFor(ADC_GetResetCalibrationStatus, RESET);
  ADC_StartCalibration(ADC1);
  (void)adc_waitFor(ADC_GetCalibrationStatus, RESET);

  // A first conversion, read away: left unread, its end-of-conversion flag
  // would make the next measurement return this stale result at once.
  ADC_SoftwareStartConvCmd(ADC1, ENABLE);
  if (adc_waitFor(adc_eoc, SET)) {
    (void)ADC_GetConversionValue(ADC1);
  }
}

uint16_t myADC_getADC(uint8_t chl) {
  ADC_RegularChannelConfig(ADC1, chl, ADC_SEQUENCE_RANK1, ADC_SampleTime_239Cycles5);
  ADC_SoftwareStartConvCmd(ADC1, ENABLE);
  if (!adc_waitFor(adc_eoc, SET)) {
    return 0;
  }
  return ADC_GetConversionValue(ADC1);
}

float myADC_getVoltageValue(void) {
  uint16_t getRefAdcValue = myADC_getADC(ADC_REF_CHANNEL);
  uint16_t getAdcValue = myADC_getADC(ADC_INPUT_CHANNEL);
  if (getRefAdcValue == 0) {
    return 0.0f;  // reference unpowered or broken: no measurement
  }
  float input = (float)getAdcValue;
  double voltage = (double)input * ADC_REF_VOLTAGE / getRefAdcValue;
  return (float)voltage;
}
