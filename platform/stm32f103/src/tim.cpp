// General-purpose/advanced timer time base, input capture and interrupts.
#include "stm32f103_regs.h"

void TIM_TimeBaseInit(TIM_TypeDef* tim, const TIM_TimeBaseInitTypeDef* init) {
  if (tim == nullptr || init == nullptr) {
    return;
  }
  uint32_t cr1 = tim->CR1;
  cr1 &= ~(TIM_CR1_DIR_CMS_Msk | TIM_CR1_CKD_Msk);
  cr1 |=
      (init->TIM_CounterMode & TIM_CR1_DIR_CMS_Msk) | (init->TIM_ClockDivision & TIM_CR1_CKD_Msk);
  tim->CR1 = cr1;
  tim->ARR = init->TIM_Period;
  tim->PSC = init->TIM_Prescaler;
  if (tim == TIM1) {
    tim->RCR = init->TIM_RepetitionCounter;
  }
  // Load PSC/RCR now rather than at the first overflow. The forced update
  // raises UIF; clear it so no tick fires before a period has elapsed.
  tim->EGR = TIM_EGR_UG;
  tim->SR = static_cast<uint16_t>(~TIM_SR_UIF);
}

void TIM_ICInit(TIM_TypeDef* tim, const TIM_ICInitTypeDef* init) {
  if (tim == nullptr || init == nullptr || init->TIM_Channel > TIM_Channel_4 ||
      (init->TIM_Channel & 3U) != 0U) {
    return;
  }
  const uint32_t ccerShift = init->TIM_Channel;   // 4 CCER bits per channel
  const uint32_t index = init->TIM_Channel / 4U;  // 0..3
  const uint32_t ccmrShift = (index & 1U) * 8U;   // channels 2 and 4 in the upper byte
  const uint32_t ccmrField = 0xFFU << ccmrShift;
  const uint32_t ccmrValue =
      (init->TIM_ICSelection & TIM_CCMR_CCS_Msk) | (init->TIM_ICPrescaler & TIM_CCMR_ICPSC_Msk) |
      ((static_cast<uint32_t>(init->TIM_ICFilter) << TIM_CCMR_ICF_Pos) & TIM_CCMR_ICF_Msk);

  // The channel must be off while its direction is changed.
  tim->CCER &= ~(TIM_CCER_CC1E << ccerShift);
  rfkit_reg32_t& ccmr = index < 2U ? tim->CCMR1 : tim->CCMR2;
  ccmr = (ccmr & ~ccmrField) | (ccmrValue << ccmrShift);
  uint32_t ccer = tim->CCER;
  ccer &= ~(TIM_CCER_CC1P << ccerShift);
  ccer |= ((init->TIM_ICPolarity & TIM_CCER_CC1P) | TIM_CCER_CC1E) << ccerShift;
  tim->CCER = ccer;
}

void TIM_ITConfig(TIM_TypeDef* tim, uint16_t it, FunctionalState state) {
  if (state != DISABLE) {
    tim->DIER |= it & TIM_IT_Msk;
  } else {
    tim->DIER &= ~(it & TIM_IT_Msk);
  }
}

void TIM_Cmd(TIM_TypeDef* tim, FunctionalState state) {
  if (state != DISABLE) {
    tim->CR1 |= TIM_CR1_CEN;
  } else {
    tim->CR1 &= ~TIM_CR1_CEN;
  }
}

ITStatus TIM_GetITStatus(TIM_TypeDef* tim, uint16_t it) {
  return ((tim->SR & it) != 0U && (tim->DIER & it) != 0U) ? SET : RESET;
}

// SR flags clear on writing 0; writing 1 leaves the others untouched.
void TIM_ClearITPendingBit(TIM_TypeDef* tim, uint16_t it) {
  tim->SR = static_cast<uint16_t>(~it);
}

uint16_t TIM_GetCapture2(TIM_TypeDef* tim) {
  return static_cast<uint16_t>(tim->CCR2);
}
uint16_t TIM_GetCapture3(TIM_TypeDef* tim) {
  return static_cast<uint16_t>(tim->CCR3);
}
uint16_t TIM_GetCapture4(TIM_TypeDef* tim) {
  return static_cast<uint16_t>(tim->CCR4);
}
