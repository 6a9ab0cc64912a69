/*
 * Keeps one singly linked list of caller-owned callback nodes per interrupt source, with head and
 * tail pointers in globals that the interrupt handlers read. Each register function maps its
 * source to a chain through irqChains and appends the node at the tail. irqChain_walk then calls
 * the nodes from a given head in the order they were added. Nodes are never removed, and a node
 * already on any chain is refused.
 */
#include "irq_chains.h"

irqCallback_ts* volatile firstIrqCallback_tim1;
irqCallback_ts* volatile irqCallback_tim1;
irqCallback_ts* volatile firstIrqCallback_tim2cc2;
irqCallback_ts* volatile irqCallback_tim2cc2;
irqCallback_ts* volatile firstIrqCallback_tim2cc3;
irqCallback_ts* volatile irqCallback_tim2cc3;
irqCallback_ts* volatile firstIrqCallback_tim3cc4;
irqCallback_ts* volatile irqCallback_tim3cc4;
irqCallback_ts* volatile firstIrqCallback_tim3;
irqCallback_ts* volatile irqCallback_tim3;
irqCallback_ts* volatile firstIrqCallback_uart1;
irqCallback_ts* volatile irqCallback_uart1;
irqCallback_ts* volatile firstIrqCallback_uart3;
irqCallback_ts* volatile irqCallback_uart3;
irqCallback_ts* volatile firstIrqCallback_extiLine1;
irqCallback_ts* volatile irqCallback_extiLine1;

typedef enum {
  IRQ_CHAIN_TIM1,
  IRQ_CHAIN_TIM2CC2,
  IRQ_CHAIN_TIM2CC3,
  IRQ_CHAIN_TIM3CC4,
  IRQ_CHAIN_TIM3,
  IRQ_CHAIN_UART1,
  IRQ_CHAIN_UART3,
  IRQ_CHAIN_EXTI_LINE1,
  IRQ_CHAIN_COUNT,
} irqChainId_te;

typedef struct {
  irqCallback_ts* volatile* first;
  irqCallback_ts* volatile* last;
} irqChain_ts;

// The entries follow the order of irqChainId_te, which indexes this table.
static const irqChain_ts irqChains[IRQ_CHAIN_COUNT] = {
    {&firstIrqCallback_tim1, &irqCallback_tim1},
    {&firstIrqCallback_tim2cc2, &irqCallback_tim2cc2},
    {&firstIrqCallback_tim2cc3, &irqCallback_tim2cc3},
    {&firstIrqCallback_tim3cc4, &irqCallback_tim3cc4},
    {&firstIrqCallback_tim3, &irqCallback_tim3},
    {&firstIrqCallback_uart1, &irqCallback_uart1},
    {&firstIrqCallback_uart3, &irqCallback_uart3},
    {&firstIrqCallback_extiLine1, &irqCallback_extiLine1},
};

// Membership is found by walking every chain from its head, not from the node's own link field,
// which means nothing before the node is linked.
static bool irqChain_isLinked(const irqCallback_ts* node) {
  for (uint32_t c = 0; c < IRQ_CHAIN_COUNT; c++) {
    for (const irqCallback_ts* n = *irqChains[c].first; n != nullptr; n = n->nextStruct) {
      if (n == node) {
        return true;
      }
    }
  }
  return false;
}

static void irqChain_append(irqChainId_te id, irqCallback_ts* node) {
  if (node == nullptr || irqChain_isLinked(node)) {
    return;
  }
  const irqChain_ts& chain = irqChains[id];
  node->nextStruct = nullptr;  // not on any chain, so nothing can follow it yet
  // An empty chain is recognised by its null tail, and the first node becomes both head and tail.
  // Otherwise the node is linked behind the old tail before the tail moves, so a walk meets either
  // the old end or the new node with its null link.
  if (*chain.last == nullptr) {
    *chain.last = node;
    *chain.first = node;
  } else {
    (*chain.last)->nextStruct = node;
    *chain.last = node;
  }
}

void TIM1_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_TIM1, cbStruct);
}
void TIM2CC2_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_TIM2CC2, cbStruct);
}
void TIM2CC3_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_TIM2CC3, cbStruct);
}
void TIM3CC4_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_TIM3CC4, cbStruct);
}
void TIM3_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_TIM3, cbStruct);
}
void USART1_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_UART1, cbStruct);
}
void USART3_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_UART3, cbStruct);
}
void EXTI1_callbackRegiste(irqCallback_ts* cbStruct) {
  irqChain_append(IRQ_CHAIN_EXTI_LINE1, cbStruct);
}

// A null head calls nothing. A node whose thisCb is null is passed over but keeps its place in the
// chain.
void irqChain_walk(irqCallback_ts* first, uint8_t status, uint32_t param) {
  for (irqCallback_ts* n = first; n != nullptr; n = n->nextStruct) {
    IRQCALLBACK cb = n->thisCb;
    if (cb != nullptr) {
      cb(status, param);
    }
  }
}
