// SystemInit: 72 MHz from the crystal, HSI fallback, bounded waits, and a
// clock tree handed over by a bootloader.
#include <vector>

#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::peek;
using rfkit::regtest::poke;
using rfkit::regtest::writes;
using rfkit::regtest::writesTo;

constexpr uint32_t HSION = 1u << 0, HSIRDY = 1u << 1, HSEON = 1u << 16, HSERDY = 1u << 17,
                   PLLON = 1u << 24, PLLRDY = 1u << 25;
constexpr uint32_t SW = 0x3, SWS = 0xC, PLL_CONFIG = 0x003F0000;  // PLLSRC, PLLXTPRE, PLLMUL

// Oscillators and the clock switch as the RCC shows them to software.
class ClockTest : public RegsTest {
 protected:
  void SetUp() override {
    RegsTest::SetUp();
    rfkit::regtest::onWrite([this](const Access& a) { react(a); });
  }

  void react(const Access& a) {
    if (a.address == kRccCr) {
      uint32_t cr = peek(kRccCr) & ~(HSIRDY | HSERDY | PLLRDY);
      if (cr & HSION) cr |= HSIRDY;
      if ((cr & HSEON) && crystal) cr |= HSERDY;
      if ((cr & PLLON) && pllLocks) cr |= PLLRDY;
      poke(kRccCr, cr);
    } else if (a.address == kRccCfgr) {
      const uint32_t cfgr = peek(kRccCfgr);
      if ((cfgr & PLL_CONFIG) != (lastCfgr & PLL_CONFIG) && (peek(kRccCr) & PLLON)) {
        ++pllChangedWhileOn;
      }
      uint32_t sw = cfgr & SW;
      if (sw == 2 && !(peek(kRccCr) & PLLRDY)) {
        sw = (cfgr & SWS) >> 2;  // the switch refuses a PLL that is not ready
      }
      if (switchFollows) {
        poke(kRccCfgr, (cfgr & ~SWS) | (sw << 2));
      }
      lastCfgr = peek(kRccCfgr);
    }
  }

  bool crystal = true;
  bool pllLocks = true;
  bool switchFollows = true;
  uint32_t lastCfgr = 0;
  int pllChangedWhileOn = 0;
};

TEST_F(ClockTest, CrystalGives72MHzWithTheBusDividers) {
  SystemInit();
  EXPECT_EQ(SystemCoreClock, 72000000U);
  const uint32_t cfgr = peek(kRccCfgr);
  EXPECT_EQ(cfgr & PLL_CONFIG, (1u << 16) | (7u << 18));  // HSE, x9
  EXPECT_EQ(cfgr & 0xF0, 0U);                             // AHB /1
  EXPECT_EQ(cfgr & 0x700, 0x400U);                        // APB1 /2
  EXPECT_EQ(cfgr & 0x3800, 0U);                           // APB2 /1
  EXPECT_EQ(cfgr & SWS, 0x8U);                            // running on the PLL
  EXPECT_EQ(peek(kFlashAcr) & 0x17, 0x12U);               // 2 wait states, prefetch
  EXPECT_EQ(pllChangedWhileOn, 0);

  // Wait states are set before the clock goes up.
  const auto& w = rfkit::regtest::writes();
  size_t acr = w.size(), toPll = w.size();
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i].address == kFlashAcr && acr == w.size()) acr = i;
    if (w[i].address == kRccCfgr && (w[i].value & SW) == 2 && toPll == w.size()) toPll = i;
  }
  ASSERT_LT(toPll, w.size());
  EXPECT_LT(acr, toPll);
}

TEST_F(ClockTest, NoCrystalFallsBackToHsiPllAt64MHz) {
  crystal = false;
  SystemInit();
  EXPECT_EQ(SystemCoreClock, 64000000U);
  EXPECT_EQ(peek(kRccCfgr) & PLL_CONFIG, 14u << 18);  // HSI/2, x16
  EXPECT_EQ(peek(kRccCfgr) & SWS, 0x8U);
  EXPECT_EQ(peek(kRccCr) & HSEON, 0U);  // the dead oscillator is switched off
  // The crystal wait gave up after a bounded number of polls.
  EXPECT_LT(rfkit::regtest::reads(kRccCr), 1000000U);

  // The UART divider follows the clock actually running.
  const USART_InitTypeDef init = {115200,
                                  USART_WordLength_8b,
                                  USART_StopBits_1,
                                  USART_Parity_No,
                                  static_cast<uint16_t>(USART_Mode_Rx | USART_Mode_Tx),
                                  USART_HardwareFlowControl_None};
  USART_Init(USART1, &init);
  EXPECT_EQ(peek(kUsart1 + kUsartBrr), 0x22CU);  // 64 MHz / 115200
  USART_Init(USART3, &init);
  EXPECT_EQ(peek(kUsart3 + kUsartBrr), 0x116U);  // 32 MHz / 115200
}

TEST_F(ClockTest, PllThatNeverLocksLeavesTheInternalClock) {
  pllLocks = false;
  SystemInit();
  EXPECT_EQ(SystemCoreClock, 8000000U);
  EXPECT_EQ(peek(kRccCfgr) & SWS, 0U);
  EXPECT_EQ(peek(kRccCr) & PLLON, 0U);
}

TEST_F(ClockTest, SwitchThatNeverHappensLeavesTheInternalClock) {
  switchFollows = false;
  SystemInit();
  EXPECT_EQ(SystemCoreClock, 8000000U);
  EXPECT_EQ(peek(kRccCfgr) & SW, 0U);
}

TEST_F(ClockTest, PllLeftRunningByABootloaderIsStoppedBeforeReconfiguring) {
  poke(kRccCr, HSION | HSIRDY | HSEON | HSERDY | PLLON | PLLRDY);
  poke(kRccCfgr, (1u << 16) | (7u << 18) | 0x400 | 0x8 | 0x2);
  lastCfgr = peek(kRccCfgr);

  SystemInit();
  EXPECT_EQ(pllChangedWhileOn, 0);
  EXPECT_EQ(SystemCoreClock, 72000000U);
  // First clock-tree move: back to HSI.
  const auto cfgr = rfkit::regtest::writesTo(kRccCfgr);
  ASSERT_FALSE(cfgr.empty());
  EXPECT_EQ(cfgr.front().value & SW, 0U);
}

// A bootloader left USART1 running with its transmit interrupt enabled:
// start-up masks every interrupt line and resets every peripheral before
// anything can be taken.
TEST_F(ClockTest, PeripheralsLeftRunningByABootloaderAreReset) {
  constexpr uint32_t kApb2rstr = 0x4002100C, kApb1rstr = 0x40021010, kNvicIcpr = 0xE000E280;
  poke(kNvicIser + 4, 1u << (37 - 32));  // USART1 enabled
  poke(kRccApb2enr, 1u << 14);
  SystemInit();
  for (uint32_t w = 0; w < 8; ++w) {
    EXPECT_EQ(writesTo(kNvicIcer + 4 * w), (std::vector<Access>{{kNvicIcer + 4 * w, ~0u, 4}}));
    EXPECT_EQ(writesTo(kNvicIcpr + 4 * w), (std::vector<Access>{{kNvicIcpr + 4 * w, ~0u, 4}}));
  }
  // Each bus's reset is pulsed: every peripheral bit set, then released.
  const auto apb2 = writesTo(kApb2rstr);
  ASSERT_EQ(apb2.size(), 2u);
  EXPECT_NE(apb2[0].value & (1u << 14), 0u);  // USART1
  EXPECT_EQ(apb2[1].value, 0u);
  const auto apb1 = writesTo(kApb1rstr);
  ASSERT_EQ(apb1.size(), 2u);
  EXPECT_NE(apb1[0].value & (1u << 18), 0u);  // USART3
  EXPECT_EQ(apb1[1].value, 0u);
  EXPECT_EQ(peek(kRccApb2enr), 0u);
  // All this before the clock tree is touched.
  const auto& all = writes();
  std::size_t lastReset = 0, firstClock = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].address == kApb1rstr) lastReset = i;
    if (all[i].address == kRccCr && firstClock == all.size()) firstClock = i;
  }
  EXPECT_LT(lastReset, firstClock);
}

}  // namespace
}  // namespace regs
