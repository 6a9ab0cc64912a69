// Priority grouping, IPR bytes, enable bits, EXTI trigger/mask and pending.
#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::peek;
using rfkit::regtest::writesTo;

// Group 2 sets PRIGROUP to 5, and the single AIRCR write must carry both the key and that field. A
// configuration call that writes twice, or reads AIRCR back and ORs into it, fails the size check.
TEST_F(RegsTest, PriorityGroupWritesKeyAndGroupOnly) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  const auto w = writesTo(kScbAircr);
  // Exactly one write is allowed, so setting the group cannot first clear the register and then
  // set it.
  ASSERT_EQ(w.size(), 1U);
  EXPECT_EQ(w[0].value, 0x05FA0500U);  // VECTKEY, PRIGROUP = 5, no reset request
}

// The last field, ipr, is the expected priority byte. Its top four bits hold pre-emption above
// sub-priority, split the way the group says. With group 2, pre-emption 1 and sub 0 give (1 << 2 |
// 0) << 4 = 0x40.
struct PrioCase {
  uint32_t group;
  uint8_t irq;
  uint8_t preemption;
  uint8_t sub;
  uint8_t ipr;
};

class NvicPriorityTest : public RegsTest, public ::testing::WithParamInterface<PrioCase> {};

TEST_P(NvicPriorityTest, IprByteAndEnableBit) {
  const PrioCase& c = GetParam();
  // The group is set first, because NVIC_Init reads it to split the two priorities.
  NVIC_PriorityGroupConfig(c.group);
  const NVIC_InitTypeDef init = {c.irq, c.preemption, c.sub, ENABLE};
  NVIC_Init(&init);

  // Each interrupt owns one byte of IPR, so the byte sits at the base plus the IRQ number.
  EXPECT_EQ(peek(kNvicIpr + c.irq, 1), c.ipr);
  // ISER is a bank of 32-bit words. Interrupt n lands in word n / 32 at bit n % 32, and the write
  // sets only that bit.
  const auto iser = writesTo(kNvicIser + 4U * (c.irq / 32U));
  ASSERT_EQ(iser.size(), 1U);
  EXPECT_EQ(iser[0].value, 1U << (c.irq % 32U));
}

// Worked cases. USART3 with 7 and 7 under group 2 keeps only two bits of each, so it reads as 3
// and 3, giving 0xF0. Group 4 gives all four bits to pre-emption: 9 << 4 = 0x90, and the sub value
// 3 is dropped. Group 0 gives all four to sub-priority. Group 1 packs (1 << 3 | 5) << 4 = 0xD0.
INSTANTIATE_TEST_SUITE_P(
    Groups, NvicPriorityTest,
    ::testing::Values(PrioCase{NVIC_PriorityGroup_2, EXTI0_IRQn, 1, 0, 0x40},    // radio IRQ
                      PrioCase{NVIC_PriorityGroup_2, USART1_IRQn, 3, 3, 0xF0},   // UART1
                      PrioCase{NVIC_PriorityGroup_2, TIM1_UP_IRQn, 0, 0, 0x00},  // tick
                      PrioCase{NVIC_PriorityGroup_2, TIM2_IRQn, 0, 1, 0x10},     // capture
                      PrioCase{NVIC_PriorityGroup_2, USART3_IRQn, 7, 7, 0xF0},   // fields masked
                      PrioCase{NVIC_PriorityGroup_4, EXTI1_IRQn, 9, 3, 0x90},    // all pre-emption
                      PrioCase{NVIC_PriorityGroup_0, EXTI1_IRQn, 3, 9, 0x90},    // all sub
                      PrioCase{NVIC_PriorityGroup_1, TIM3_IRQn, 1, 5, 0xD0}));   // 1 + 3 bits

// A disabling init goes through ICER, because writing zero to ISER has no effect.
TEST_F(RegsTest, DisablingAnInterruptUsesClearEnableAndKeepsPriority) {
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  NVIC_InitTypeDef init = {USART1_IRQn, 3, 3, ENABLE};
  NVIC_Init(&init);
  init.NVIC_IRQChannelCmd = DISABLE;
  NVIC_Init(&init);
  // USART1 sits in the second word at bit 5 (37 = 32 + 5), which is why the offset is 4.
  const auto icer = writesTo(kNvicIcer + 4);
  ASSERT_EQ(icer.size(), 1U);
  EXPECT_EQ(icer[0].value, 1U << 5);
  // The disabling call must leave the priority byte from the first call unchanged.
  EXPECT_EQ(peek(kNvicIpr + USART1_IRQn, 1), 0xF0U);
}

// The number 60 is past the last interrupt handled, so the call must return without writing any
// register, not even IPR.
TEST_F(RegsTest, InterruptNumberBeyondTheDeviceIsIgnored) {
  const NVIC_InitTypeDef init = {60, 0, 0, ENABLE};
  NVIC_Init(&init);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

// rtsr and ftsr are the expected bit-0 values of the rising and falling trigger registers after
// EXTI_Init.
struct TriggerCase {
  EXTITrigger_TypeDef trigger;
  uint32_t rtsr;
  uint32_t ftsr;
};

class ExtiTriggerTest : public RegsTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(ExtiTriggerTest, EdgeSelectionAndMask) {
  const TriggerCase& c = GetParam();
  // Stale settings of the line from an earlier configuration.
  rfkit::regtest::poke(kExtiRtsr, 0x3);
  rfkit::regtest::poke(kExtiFtsr, 0x3);
  rfkit::regtest::poke(kExtiEmr, 0x1);
  const EXTI_InitTypeDef init = {EXTI_Line0, EXTI_Mode_Interrupt, c.trigger, ENABLE};
  EXTI_Init(&init);
  // Interrupt mode must set IMR and also drop the line's stale EMR bit, so the line does not raise
  // both.
  EXPECT_EQ(peek(kExtiImr) & 0x1, 1U);
  EXPECT_EQ(peek(kExtiEmr) & 0x1, 0U);
  EXPECT_EQ(peek(kExtiRtsr), c.rtsr | 0x2);  // line 1 untouched
  EXPECT_EQ(peek(kExtiFtsr), c.ftsr | 0x2);
}

INSTANTIATE_TEST_SUITE_P(Triggers, ExtiTriggerTest,
                         ::testing::Values(TriggerCase{EXTI_Trigger_Rising, 1, 0},
                                           TriggerCase{EXTI_Trigger_Falling, 0, 1},
                                           TriggerCase{EXTI_Trigger_Rising_Falling, 1, 1}));

TEST_F(RegsTest, ExtiEventModeAndDisable) {
  EXTI_InitTypeDef init = {EXTI_Line1, EXTI_Mode_Event, EXTI_Trigger_Falling, ENABLE};
  EXTI_Init(&init);
  // Disabling clears the bit in the register of the chosen mode.
  EXPECT_EQ(peek(kExtiEmr), 0x2U);
  EXPECT_EQ(peek(kExtiImr), 0x0U);
  init.EXTI_LineCmd = DISABLE;
  EXTI_Init(&init);
  EXPECT_EQ(peek(kExtiEmr), 0x0U);
}

// EXTI_GetITStatus reports SET only when the PR bit and the IMR bit of the line are both set.
TEST_F(RegsTest, ExtiPendingCountsOnlyWhenUnmaskedAndClearsByWritingOne) {
  rfkit::regtest::poke(kExtiPr, 0x1);
  // Straight after reset IMR is clear, so the pending bit alone reads as RESET.
  EXPECT_EQ(EXTI_GetITStatus(EXTI_Line0), RESET);  // masked
  const EXTI_InitTypeDef init = {EXTI_Line0, EXTI_Mode_Interrupt, EXTI_Trigger_Rising, ENABLE};
  EXTI_Init(&init);
  EXPECT_EQ(EXTI_GetITStatus(EXTI_Line0), SET);

  rfkit::regtest::poke(kExtiPr, 0x3);
  EXTI_ClearITPendingBit(EXTI_Line0);
  const auto w = writesTo(kExtiPr);
  ASSERT_EQ(w.size(), 1U);
  EXPECT_EQ(w[0].value, 0x1U);
  EXPECT_EQ(peek(kExtiPr), 0x2U);  // line 1 still pending
  EXPECT_EQ(EXTI_GetITStatus(EXTI_Line0), RESET);
}

}  // namespace
}  // namespace regs
