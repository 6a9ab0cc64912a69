// Interrupt handlers: acknowledge the source, then hand it to its chain.
// No application work happens here.
#include "irq_chains.h"
#include "mcu.h"
#include "mcu_handlers.h"

// A fault stops the board until reset; the volatile read keeps the loop a
// real one for the compiler.
static void irq_halt(void) {
  static volatile bool halted = true;
  while (halted) {
  }
}

static void usart_serve(USART_TypeDef* usart, irqCallback_ts* volatile* first) {
  // A byte lost while interrupts were masked (a long chip exchange) leaves a
  // hole in its burst; the data read below clears the flag. The overrun is
  // read last: the data read clears what the status read before it saw, so
  // an overrun flagged after an earlier read would go unnoticed, while one
  // flagged after this read stays set for the next entry.
  const bool idle = USART_GetITStatus(usart, USART_IT_IDLE) == SET;
  const bool byteWaiting = USART_GetITStatus(usart, USART_IT_RXNE) == SET;
  const bool overrun = USART_GetFlagStatus(usart, USART_FLAG_ORE) == SET;
  if (overrun) {
    irqChain_walk(*first, IRQ_STATUS_USART_OVERRUN, 0);
  }
  if (idle) {
    // Status read then data read clears the idle flag. A byte still waiting
    // then is either the frame's last one, read late, or the next frame's
    // first one, come after the idle while interrupts were held off: the
    // flags look the same either way. So neither the frame this idle ends
    // nor the burst after it is known whole, and both are dropped; the same
    // holds for a byte lost to an overrun.
    uint16_t dr = USART_ReceiveData(usart);
    if (byteWaiting) {
      irqChain_walk(*first, IRQ_STATUS_USART_OVERRUN, 0);
    }
    irqChain_walk(*first, IRQ_STATUS_USART_IDLE, dr);
    if (byteWaiting || overrun) {
      irqChain_walk(*first, IRQ_STATUS_USART_OVERRUN, 0);
    }
  } else if (byteWaiting) {
    uint8_t byte = (uint8_t)USART_ReceiveData(usart);
    irqChain_walk(*first, IRQ_STATUS_USART_BYTE, byte);
  }
}

extern "C" {

void NMI_Handler(void) {}
void HardFault_Handler(void) {
  irq_halt();
}
void MemManage_Handler(void) {
  irq_halt();
}
void BusFault_Handler(void) {
  irq_halt();
}
void UsageFault_Handler(void) {
  irq_halt();
}
void SVC_Handler(void) {}
void DebugMon_Handler(void) {}
void PendSV_Handler(void) {}
void SysTick_Handler(void) {}

void TIM1_UP_IRQHandler(void) {
  if (TIM_GetITStatus(TIM1, TIM_IT_Update) == SET) {
    TIM_ClearITPendingBit(TIM1, TIM_IT_Update);
    irqChain_walk(firstIrqCallback_tim1, 0, 0);
  }
}

void TIM2_IRQHandler(void) {
  if (TIM_GetITStatus(TIM2, TIM_IT_CC3) == SET) {
    TIM_ClearITPendingBit(TIM2, TIM_IT_CC3);
    irqChain_walk(firstIrqCallback_tim2cc3, 0, 0);
  }
  if (TIM_GetITStatus(TIM2, TIM_IT_CC2) == SET) {
    TIM_ClearITPendingBit(TIM2, TIM_IT_CC2);
    irqChain_walk(firstIrqCallback_tim2cc2, 0, 0);
  }
}

void TIM3_IRQHandler(void) {
  if (TIM_GetITStatus(TIM3, TIM_IT_CC4) == SET) {
    TIM_ClearITPendingBit(TIM3, TIM_IT_CC4);
    irqChain_walk(firstIrqCallback_tim3cc4, 0, 0);
  }
  if (TIM_GetITStatus(TIM3, TIM_IT_Update) == SET) {
    TIM_ClearITPendingBit(TIM3, TIM_IT_Update);
    irqChain_walk(firstIrqCallback_tim3, 0, 0);
  }
}

void USART1_IRQHandler(void) {
  usart_serve(USART1, &firstIrqCallback_uart1);
}

void USART3_IRQHandler(void) {
  usart_serve(USART3, &firstIrqCallback_uart3);
}

void EXTI1_IRQHandler(void) {
  if (EXTI_GetITStatus(EXTI_Line1) == SET) {
    EXTI_ClearITPendingBit(EXTI_Line1);
    irqChain_walk(firstIrqCallback_extiLine1, 0, 0);
  }
}

}  // extern "C"
