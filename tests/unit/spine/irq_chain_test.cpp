// Interrupt callback chains: registration order, and nodes registered twice
// (on the same chain or on another one) must not loop or splice chains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "irq_chains.h"

namespace {

std::vector<std::string> calls;

void record(const char* who, uint8_t status, uint32_t param) {
  calls.push_back(std::string(who) + ":" + std::to_string(status) + "/" + std::to_string(param));
  if (calls.size() > 1000) std::abort();  // a looping chain never ends
}

void cbA(uint8_t s, uint32_t p) {
  record("A", s, p);
}
void cbB(uint8_t s, uint32_t p) {
  record("B", s, p);
}
void cbC(uint8_t s, uint32_t p) {
  record("C", s, p);
}

irqCallback_ts nodeA{cbA, nullptr};
irqCallback_ts nodeB{cbB, nullptr};
irqCallback_ts nodeC{cbC, nullptr};

std::vector<std::string> walk(irqCallback_ts* first, uint8_t status, uint32_t param) {
  calls.clear();
  irqChain_walk(first, status, param);
  return calls;
}

using V = std::vector<std::string>;

TEST(IrqChains, CallsEveryNodeInRegistrationOrder) {
  EXPECT_TRUE(walk(firstIrqCallback_uart1, 0, 0).empty());
  USART1_callbackRegiste(&nodeB);
  USART1_callbackRegiste(&nodeA);
  USART1_callbackRegiste(&nodeC);
  EXPECT_EQ(walk(firstIrqCallback_uart1, 1, 0x5A), (V{"B:1/90", "A:1/90", "C:1/90"}));
  EXPECT_EQ(irqCallback_uart1, &nodeC);
  EXPECT_TRUE(walk(firstIrqCallback_tim1, 0, 0).empty()) << "other chains untouched";
}

TEST(IrqChains, SecondRegistrationOnTheSameChainIsIgnored) {
  TIM1_callbackRegiste(&nodeA);
  TIM1_callbackRegiste(&nodeA);  // alone: would link A to itself
  EXPECT_EQ(walk(firstIrqCallback_tim1, 0, 0), (V{"A:0/0"}));
  TIM1_callbackRegiste(&nodeB);
  TIM1_callbackRegiste(&nodeA);  // first of two
  TIM1_callbackRegiste(&nodeB);  // the last one
  EXPECT_EQ(walk(firstIrqCallback_tim1, 0, 0), (V{"A:0/0", "B:0/0"}));
}

TEST(IrqChains, NodeOfOneChainIsNotTakenByAnother) {
  TIM2CC2_callbackRegiste(&nodeA);
  TIM2CC2_callbackRegiste(&nodeB);
  // B is the last node of tim2cc2; A is inside it. Linking either into
  // tim3cc4 would make the chains share nodes; A then B would form a loop.
  TIM3CC4_callbackRegiste(&nodeB);
  TIM3CC4_callbackRegiste(&nodeA);
  TIM3CC4_callbackRegiste(&nodeC);
  EXPECT_EQ(walk(firstIrqCallback_tim2cc2, 0, 0), (V{"A:0/0", "B:0/0"}));
  EXPECT_EQ(walk(firstIrqCallback_tim3cc4, 0, 0), (V{"C:0/0"}));
  TIM2CC2_callbackRegiste(nullptr);
  EXPECT_EQ(irqCallback_tim2cc2, &nodeB);
}

TEST(IrqChains, ChainsWithoutANamedUserCanBeRegistered) {
  TIM3_callbackRegiste(&nodeC);
  EXTI1_callbackRegiste(&nodeA);
  EXPECT_EQ(walk(firstIrqCallback_tim3, 0, 0), (V{"C:0/0"}));
  EXPECT_EQ(walk(firstIrqCallback_extiLine1, 0, 0), (V{"A:0/0"}));
}

}  // namespace
