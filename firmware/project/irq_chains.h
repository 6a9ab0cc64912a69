// Interrupt callback chains: a driver attaches a statically allocated node
// to an interrupt source once; the handler calls every node in order.
#pragma once

#include <stdint.h>

typedef void (*IRQCALLBACK)(uint8_t status, uint32_t param);

// Status codes the USART chains pass on: the line went idle (param: the data
// register read that cleared it), a byte (param: the byte), a byte was lost
// or its frame is not known (the burst is not whole).
#define IRQ_STATUS_USART_IDLE 0u
#define IRQ_STATUS_USART_BYTE 1u
#define IRQ_STATUS_USART_OVERRUN 2u

typedef struct __irqCallback {
  IRQCALLBACK thisCb;
  struct __irqCallback* nextStruct;  // null at the end of the chain
} irqCallback_ts;

// First and last node of each chain; null while the chain is empty.
extern irqCallback_ts* volatile firstIrqCallback_tim1;
extern irqCallback_ts* volatile irqCallback_tim1;
extern irqCallback_ts* volatile firstIrqCallback_tim2cc2;
extern irqCallback_ts* volatile irqCallback_tim2cc2;
extern irqCallback_ts* volatile firstIrqCallback_tim2cc3;
extern irqCallback_ts* volatile irqCallback_tim2cc3;
extern irqCallback_ts* volatile firstIrqCallback_tim3cc4;
extern irqCallback_ts* volatile irqCallback_tim3cc4;
extern irqCallback_ts* volatile firstIrqCallback_tim3;
extern irqCallback_ts* volatile irqCallback_tim3;
extern irqCallback_ts* volatile firstIrqCallback_uart1;
extern irqCallback_ts* volatile irqCallback_uart1;
extern irqCallback_ts* volatile firstIrqCallback_uart3;
extern irqCallback_ts* volatile irqCallback_uart3;
extern irqCallback_ts* volatile firstIrqCallback_extiLine1;
extern irqCallback_ts* volatile irqCallback_extiLine1;

// Append a node to a chain. A node lives on one chain only: a null node, or
// one already registered on any chain, is ignored (relinking it would loop or
// splice the chains).
void TIM1_callbackRegiste(irqCallback_ts* cbStruct);
void TIM2CC2_callbackRegiste(irqCallback_ts* cbStruct);
void TIM2CC3_callbackRegiste(irqCallback_ts* cbStruct);
void TIM3CC4_callbackRegiste(irqCallback_ts* cbStruct);
void TIM3_callbackRegiste(irqCallback_ts* cbStruct);
void USART1_callbackRegiste(irqCallback_ts* cbStruct);
void USART3_callbackRegiste(irqCallback_ts* cbStruct);
void EXTI1_callbackRegiste(irqCallback_ts* cbStruct);

// Call every node of the chain starting at `first`, in registration order.
void irqChain_walk(irqCallback_ts* first, uint8_t status, uint32_t param);
