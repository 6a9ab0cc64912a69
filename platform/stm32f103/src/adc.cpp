// ADC1 regular conversions by software start, calibration and VREFINT.
#include "stm32f103_regs.h"

// Read-modify-write of CR1, CR2 and SQR1, so bits outside the configured fields, such as ADON, are
// kept; a null argument returns before any access.
void ADC_Init(ADC_TypeDef* adc, const ADC_InitTypeDef* init) {
  if (adc == nullptr || init == nullptr) {
    return;
  }
  uint32_t cr1 = adc->CR1;
  cr1 &= ~(ADC_CR1_DUALMOD_Msk | ADC_CR1_SCAN);
  cr1 |= init->ADC_Mode & ADC_CR1_DUALMOD_Msk;
  if (init->ADC_ScanConvMode != DISABLE) {
    cr1 |= ADC_CR1_SCAN;
  }
  adc->CR1 = cr1;

  uint32_t cr2 = adc->CR2;
  cr2 &= ~(ADC_CR2_CONT | ADC_CR2_ALIGN | ADC_CR2_EXTSEL_Msk);
  cr2 |= (init->ADC_DataAlign & ADC_CR2_ALIGN) | (init->ADC_ExternalTrigConv & ADC_CR2_EXTSEL_Msk);
  if (init->ADC_ContinuousConvMode != DISABLE) {
    cr2 |= ADC_CR2_CONT;
  }
  adc->CR2 = cr2;

  // L holds length - 1; a length of 0 is taken as 1.
  uint32_t length = init->ADC_NbrOfChannel;
  if (length < 1U) {
    length = 1U;
  } else if (length > ADC_RANK_MAX) {
    length = ADC_RANK_MAX;
  }
  uint32_t sqr1 = adc->SQR1;
  sqr1 &= ~ADC_SQR1_L_Msk;
  // A length of 3 puts 2 in L; a length above ADC_RANK_MAX is clamped to it.
  sqr1 |= (length - 1U) << ADC_SQR1_L_Pos;
  adc->SQR1 = sqr1;
}

void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime) {
  // Any out-of-range argument returns without touching a register.
  if (adc == nullptr || channel > ADC_CHANNEL_MAX || rank < 1U || rank > ADC_RANK_MAX) {
    return;
  }
  const uint32_t smp = sampleTime & ADC_SMP_Msk;
  // Channels 10 and up go to SMPR1, 3 bits each: channel 12 lands at bit 6 of SMPR1, channel 5 at
  // bit 15 of SMPR2.
  if (channel >= 10U) {
    const uint32_t shift = 3U * (channel - 10U);
    adc->SMPR1 = (adc->SMPR1 & ~(ADC_SMP_Msk << shift)) | (smp << shift);
  } else {
    const uint32_t shift = 3U * channel;
    adc->SMPR2 = (adc->SMPR2 & ~(ADC_SMP_Msk << shift)) | (smp << shift);
  }

  // Ranks 1-6 in SQR3, 7-12 in SQR2, 13-16 in SQR1, five bits each.
  const uint32_t slot = rank - 1U;
  // Rank 8 is slot 7, in SQR2 at bit 5; rank 13 is slot 12, in SQR1 at bit 0, where the L field is
  // left untouched.
  rfkit_reg32_t& sqr = slot < 6U ? adc->SQR3 : (slot < 12U ? adc->SQR2 : adc->SQR1);
  const uint32_t shift = 5U * (slot % 6U);
  sqr = (sqr & ~(ADC_SQ_Msk << shift)) | (static_cast<uint32_t>(channel) << shift);
}

void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state) {
  if (state != DISABLE) {
    adc->CR2 |= ADC_CR2_ADON;
  } else {
    adc->CR2 &= ~ADC_CR2_ADON;
  }
}

void ADC_TempSensorVrefintCmd(FunctionalState state) {
  // Rewriting CR2 unchanged while ADON is set starts a conversion, so only
  // write when the bit actually changes.
  const uint32_t cr2 = ADC1->CR2;
  const uint32_t wanted = state != DISABLE ? (cr2 | ADC_CR2_TSVREFE) : (cr2 & ~ADC_CR2_TSVREFE);
  if (wanted != cr2) {
    ADC1->CR2 = wanted;
  }
}

// The same bit is read back by ADC_GetResetCalibrationStatus, so callers poll until it reads
// RESET.
void ADC_ResetCalibration(ADC_TypeDef* adc) {
  adc->CR2 |= ADC_CR2_RSTCAL;
}

FlagStatus ADC_GetResetCalibrationStatus(ADC_TypeDef* adc) {
  return (adc->CR2 & ADC_CR2_RSTCAL) != 0U ? SET : RESET;
}

// Polled through ADC_GetCalibrationStatus in the same way.
void ADC_StartCalibration(ADC_TypeDef* adc) {
  adc->CR2 |= ADC_CR2_CAL;
}

FlagStatus ADC_GetCalibrationStatus(ADC_TypeDef* adc) {
  return (adc->CR2 & ADC_CR2_CAL) != 0U ? SET : RESET;
}

// EXTTRIG is set with SWSTART, and disabling clears both.
void ADC_SoftwareStartConvCmd(ADC_TypeDef* adc, FunctionalState state) {
  if (state != DISABLE) {
    adc->CR2 |= ADC_CR2_EXTTRIG | ADC_CR2_SWSTART;
  } else {
    adc->CR2 &= ~(ADC_CR2_EXTTRIG | ADC_CR2_SWSTART);
  }
}

// flag is a uint8_t, so only SR bits 0 to 7 can be tested.
FlagStatus ADC_GetFlagStatus(ADC_TypeDef* adc, uint8_t flag) {
  return (adc->SR & flag) != 0U ? SET : RESET;
}

uint16_t ADC_GetConversionValue(ADC_TypeDef* adc) {
  // The cast keeps only the low 16 bits of DR.
  return static_cast<uint16_t>(adc->DR);
}
