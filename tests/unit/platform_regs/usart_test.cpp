// USART baud divider from the bus clock, line settings and interrupt codes.
#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::peek;
using rfkit::regtest::poke;

// Builds the 8N1 settings with receiver and transmitter on and the given baud rate.
USART_InitTypeDef line8N1(uint32_t baud) {
  return {baud,
          USART_WordLength_8b,
          USART_StopBits_1,
          USART_Parity_No,
          static_cast<uint16_t>(USART_Mode_Rx | USART_Mode_Tx),
          USART_HardwareFlowControl_None};
}

// cfgr is poked into RCC_CFGR so that USART_Init derives the bus clock from SystemCoreClock and
// the APB prescalers. brr is the expected divider.
struct BaudCase {
  uint32_t coreClock;
  uint32_t cfgr;  // APB prescalers
  bool usart1;
  uint32_t baud;
  uint32_t brr;
};

class UsartBaudTest : public RegsTest, public ::testing::WithParamInterface<BaudCase> {};

// USART1 runs from PCLK2, which is undivided in every case here. USART3 runs from PCLK1, which is
// halved under kApb1Div2.
TEST_P(UsartBaudTest, DividerFollowsTheBusClock) {
  const BaudCase& c = GetParam();
  SystemCoreClock = c.coreClock;
  poke(kRccCfgr, c.cfgr);
  const USART_InitTypeDef init = line8N1(c.baud);
  USART_Init(c.usart1 ? USART1 : USART3, &init);
  // The divider is the bus clock divided by the baud rate, rounded to the nearest value. For
  // example, 36 MHz / 115200 = 312.5 becomes 313 (0x139), and 64 MHz / 115200 = 555.6 becomes 556
  // (0x22C).
  EXPECT_EQ(peek((c.usart1 ? kUsart1 : kUsart3) + kUsartBrr), c.brr);
}

constexpr uint32_t kApb1Div2 = 0x400;  // PPRE1 = 100

// The last two cases are limits. 72 MHz / 100 = 720000 is clamped to 0xFFFF. 72 MHz / 9 MHz = 8 is
// raised to 0x10, the smallest value the test accepts.
INSTANTIATE_TEST_SUITE_P(
    Clocks, UsartBaudTest,
    ::testing::Values(BaudCase{72000000, kApb1Div2, true, 115200, 0x271},   // PCLK2 72 MHz
                      BaudCase{72000000, kApb1Div2, false, 115200, 0x139},  // PCLK1 36 MHz
                      BaudCase{72000000, kApb1Div2, true, 9600, 0x1D4C},
                      BaudCase{64000000, kApb1Div2, true, 115200, 0x22C},  // HSI fallback
                      BaudCase{64000000, kApb1Div2, false, 115200, 0x116},
                      BaudCase{8000000, 0, true, 115200, 0x45},          // no PLL
                      BaudCase{72000000, kApb1Div2, true, 100, 0xFFFF},  // clamped
                      BaudCase{72000000, kApb1Div2, true, 9000000, 0x10}));

// A zero baud rate must not divide by zero or write BRR, so the earlier divider stays.
TEST_F(RegsTest, UsartZeroBaudLeavesTheDividerAlone) {
  poke(kUsart1 + kUsartBrr, 0x271);
  const USART_InitTypeDef init = line8N1(0);
  USART_Init(USART1, &init);
  EXPECT_EQ(peek(kUsart1 + kUsartBrr), 0x271U);
}

TEST_F(RegsTest, UsartLineSettingsKeepEnableAndInterruptBits) {
  // UE, RXNEIE and IDLEIE set, and a 9-bit/parity setting to be replaced.
  poke(kUsart1 + kUsartCr1, 0x2000 | 0x0030 | 0x1000 | 0x0400);
  const USART_InitTypeDef init = line8N1(115200);
  USART_Init(USART1, &init);
  // The M (0x1000) and PCE (0x0400) bits are cleared. UE and the two interrupt enables are kept,
  // and TE | RE (0x000C) are added.
  EXPECT_EQ(peek(kUsart1 + kUsartCr1), 0x2000U | 0x0030U | 0x000CU);  // + TE, RE
}

// USART_GetITStatus needs both the enable bit in CR1 and the matching flag in SR.
TEST_F(RegsTest, UsartInterruptEnableAndStatus) {
  USART_ITConfig(USART1, USART_IT_RXNE, ENABLE);
  USART_ITConfig(USART1, USART_IT_IDLE, ENABLE);
  EXPECT_EQ(peek(kUsart1 + kUsartCr1), 0x0030U);  // RXNEIE, IDLEIE

  poke(kUsart1 + kUsartSr, 0x00C0 | 0x0010);  // TXE, TC, IDLE
  EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_IDLE), SET);
  EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_RXNE), RESET);  // enabled, not flagged
  EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_TC), RESET);    // flagged, not enabled
  // USART_GetFlagStatus reads SR alone, so TC is SET even though its interrupt is off.
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_TC), SET);

  USART_ITConfig(USART1, USART_IT_IDLE, DISABLE);
  EXPECT_EQ(USART_GetITStatus(USART1, USART_IT_IDLE), RESET);
  // Disabling IDLE clears only IDLEIE (0x10) and leaves RXNEIE.
  EXPECT_EQ(peek(kUsart1 + kUsartCr1), 0x0020U);
}

TEST_F(RegsTest, UsartDataRegisterCarriesNineBits) {
  // DR is at offset 0x04. SendData keeps nine bits, so 0x1A5 passes through whole.
  USART_SendData(USART3, 0x1A5);
  EXPECT_EQ(peek(kUsart3 + 0x04), 0x1A5U);
  poke(kUsart3 + 0x04, 0xFE41);
  // ReceiveData masks DR to nine bits: 0xFE41 & 0x1FF = 0x041.
  EXPECT_EQ(USART_ReceiveData(USART3), 0x041);
  USART_Cmd(USART3, ENABLE);
  EXPECT_EQ(peek(kUsart3 + kUsartCr1), 0x2000U);
}

}  // namespace
}  // namespace regs
