// Interrupt priorities and enables (NVIC, SCB_AIRCR) and EXTI line set-up.
#include "stm32f103_regs.h"

void NVIC_PriorityGroupConfig(uint32_t group) {
  // The reset/clear bits read as 0 but must never be written as 1 here.
  uint32_t aircr = SCB->AIRCR;
  aircr &= ~(SCB_AIRCR_VECTKEY_Msk | SCB_AIRCR_PRIGROUP_Msk | SCB_AIRCR_WO_Msk);
  aircr |= SCB_AIRCR_VECTKEY | (group & SCB_AIRCR_PRIGROUP_Msk);
  SCB->AIRCR = aircr;
}

// Priority byte for IPR: pre-emption in the upper bits, sub-priority below,
// split as PRIGROUP says; only the upper nibble is implemented.
static uint8_t priorityByte(uint32_t preemption, uint32_t sub) {
  const uint32_t prigroup = (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) >> 8;
  // PRIGROUP 3 leaves all 4 implemented bits to pre-emption, 7 leaves none.
  uint32_t preBits = prigroup >= 3U ? 7U - prigroup : NVIC_PRIO_BITS;
  const uint32_t subBits = NVIC_PRIO_BITS - preBits;
  const uint32_t pre = preemption & ((1U << preBits) - 1U);
  const uint32_t sb = sub & ((1U << subBits) - 1U);
  return static_cast<uint8_t>(((pre << subBits) | sb) << (8U - NVIC_PRIO_BITS));
}

void NVIC_Init(const NVIC_InitTypeDef* init) {
  if (init == nullptr || init->NVIC_IRQChannel >= NVIC_IRQ_COUNT) {
    return;
  }
  const uint32_t irq = init->NVIC_IRQChannel;
  const uint32_t bit = 1U << (irq & 31U);
  if (init->NVIC_IRQChannelCmd != DISABLE) {
    NVIC->IPR[irq] =
        priorityByte(init->NVIC_IRQChannelPreemptionPriority, init->NVIC_IRQChannelSubPriority);
    NVIC->ISER[irq >> 5] = bit;
  } else {
    NVIC->ICER[irq >> 5] = bit;
  }
}

void EXTI_Init(const EXTI_InitTypeDef* init) {
  if (init == nullptr) {
    return;
  }
  const uint32_t lines = init->EXTI_Line & EXTI_LINES_Msk;
  const bool event = init->EXTI_Mode == EXTI_Mode_Event;
  if (init->EXTI_LineCmd == DISABLE) {
    if (event) {
      EXTI->EMR &= ~lines;
    } else {
      EXTI->IMR &= ~lines;
    }
    return;
  }

  EXTI->IMR &= ~lines;
  EXTI->EMR &= ~lines;
  if (event) {
    EXTI->EMR |= lines;
  } else {
    EXTI->IMR |= lines;
  }

  EXTI->RTSR &= ~lines;
  EXTI->FTSR &= ~lines;
  switch (init->EXTI_Trigger) {
    case EXTI_Trigger_Rising:
      EXTI->RTSR |= lines;
      break;
    case EXTI_Trigger_Falling:
      EXTI->FTSR |= lines;
      break;
    case EXTI_Trigger_Rising_Falling:
      EXTI->RTSR |= lines;
      EXTI->FTSR |= lines;
      break;
  }
}

ITStatus EXTI_GetITStatus(uint32_t line) {
  return ((EXTI->PR & line) != 0U && (EXTI->IMR & line) != 0U) ? SET : RESET;
}

void EXTI_ClearITPendingBit(uint32_t line) {
  EXTI->PR = line & EXTI_LINES_Msk;
}
