// GPIO mode fields, pull direction, pin access, AFIO remap and EXTI routing.
#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::peek;
using rfkit::regtest::writesTo;

// Each case pairs a mode and speed with the 4-bit field the pin should get and the pull it
// implies.
struct ModeCase {
  GPIOMode_TypeDef mode;
  GPIOSpeed_TypeDef speed;
  uint32_t field;    // CNF[1:0]:MODE[1:0]
  const char* pull;  // "up", "down" or ""
};

class GpioModeTest : public RegsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GpioModeTest, FieldLandsInBothHalvesAndOthersKeepTheirs) {
  const ModeCase& c = GetParam();
  // Pin 3 sits in CRL, pin 12 in CRH.
  const GPIO_InitTypeDef init = {static_cast<uint16_t>(GPIO_Pin_3 | GPIO_Pin_12), c.speed, c.mode};
  GPIO_Init(GPIOB, &init);

  const uint32_t crl = peek(kGpioB + kCRL);
  const uint32_t crh = peek(kGpioB + kCRH);
  // Pin 3's nibble starts at bit 12 of CRL (3 * 4); pin 12's starts at bit 16 of CRH ((12 - 8) *
  // 4).
  EXPECT_EQ((crl >> 12) & 0xF, c.field);
  EXPECT_EQ((crh >> 16) & 0xF, c.field);
  // Every other pin keeps its reset configuration (floating input).
  EXPECT_EQ(crl & ~0x0000F000U, 0x44444444U & ~0x0000F000U);
  EXPECT_EQ(crh & ~0x000F0000U, 0x44444444U & ~0x000F0000U);

  const auto bsrr = writesTo(kGpioB + kBSRR);
  const auto brr = writesTo(kGpioB + kBRR);
  const std::string pull = c.pull;
  // Pull direction is set through the output latch: BSRR for up, BRR for down. 0x1008 carries both
  // pins, bit 12 and bit 3. No other mode writes either register.
  if (pull == "up") {
    ASSERT_EQ(bsrr.size(), 1U);
    EXPECT_EQ(bsrr[0].value, 0x1008U);
    EXPECT_TRUE(brr.empty());
  } else if (pull == "down") {
    ASSERT_EQ(brr.size(), 1U);
    EXPECT_EQ(brr[0].value, 0x1008U);
    EXPECT_TRUE(bsrr.empty());
  } else {
    EXPECT_TRUE(bsrr.empty());
    EXPECT_TRUE(brr.empty());
  }
}

// IPD and IPU share field 0x8, so only the BSRR or BRR write tells them apart. For outputs, MODE
// is 3 at 50 MHz, 2 at 2 MHz and 1 at 10 MHz; Out_OD at 10 MHz is 0x5 from CNF 01 and MODE 01.
INSTANTIATE_TEST_SUITE_P(AllModes, GpioModeTest,
                         ::testing::Values(ModeCase{GPIO_Mode_AIN, GPIO_Speed_50MHz, 0x0, ""},
                                           ModeCase{GPIO_Mode_IN_FLOATING, GPIO_Speed_50MHz, 0x4,
                                                    ""},
                                           ModeCase{GPIO_Mode_IPD, GPIO_Speed_2MHz, 0x8, "down"},
                                           ModeCase{GPIO_Mode_IPU, GPIO_Speed_2MHz, 0x8, "up"},
                                           ModeCase{GPIO_Mode_Out_OD, GPIO_Speed_10MHz, 0x5, ""},
                                           ModeCase{GPIO_Mode_Out_PP, GPIO_Speed_50MHz, 0x3, ""},
                                           ModeCase{GPIO_Mode_Out_PP, GPIO_Speed_2MHz, 0x2, ""},
                                           ModeCase{GPIO_Mode_AF_OD, GPIO_Speed_50MHz, 0xF, ""},
                                           ModeCase{GPIO_Mode_AF_PP, GPIO_Speed_50MHz, 0xB, ""}));

TEST_F(RegsTest, GpioInitOfOneHalfLeavesTheOtherRegisterUnwritten) {
  const GPIO_InitTypeDef init = {GPIO_Pin_9, GPIO_Speed_50MHz, GPIO_Mode_AF_PP};
  GPIO_Init(GPIOA, &init);
  EXPECT_TRUE(writesTo(kGpioA + kCRL).empty());
  // Pin 9 is nibble 1 of CRH, so AF_PP at 50 MHz (0xB) sits among reset nibbles of 0x4.
  EXPECT_EQ(peek(kGpioA + kCRH), 0x444444B4U);
}

TEST_F(RegsTest, PinWritesUseSetAndResetRegisters) {
  GPIO_SetBits(GPIOA, GPIO_Pin_4);
  GPIO_ResetBits(GPIOA, GPIO_Pin_4);
  GPIO_WriteBit(GPIOA, GPIO_Pin_5, Bit_SET);
  GPIO_WriteBit(GPIOA, GPIO_Pin_5, Bit_RESET);
  // Each call is a single 32-bit store of the pin bit (pin 4 is 0x10, pin 5 is 0x20). Bit_RESET
  // goes to BRR, not to BSRR.
  const std::vector<Access> expected = {{kGpioA + kBSRR, 0x10, 4},
                                        {kGpioA + kBRR, 0x10, 4},
                                        {kGpioA + kBSRR, 0x20, 4},
                                        {kGpioA + kBRR, 0x20, 4}};
  EXPECT_EQ(rfkit::regtest::writes(), expected);
}

TEST_F(RegsTest, PinReadsLookAtOnePinOnly) {
  // Offset 0x08 is IDR. Setting a different pin in IDR and in ODR shows each read uses only its
  // own register and only the asked pin.
  rfkit::regtest::poke(kGpioB + 0x08, 0x0001);  // IDR: PB0 high
  rfkit::regtest::poke(kGpioB + kODR, 0x0002);  // ODR: PB1 latched high
  EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_0), 1);
  EXPECT_EQ(GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_1), 0);
  EXPECT_EQ(GPIO_ReadOutputDataBit(GPIOB, GPIO_Pin_1), 1);
  EXPECT_EQ(GPIO_ReadOutputDataBit(GPIOB, GPIO_Pin_0), 0);
}

TEST_F(RegsTest, JtagDisableSurvivesALaterRemap) {
  // SWJ_CFG is write-only and reads back as 0 on the device.
  rfkit::regtest::force(kAfioMapr, 0, 0x07000000);
  GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);
  EXPECT_EQ(peek(kAfioMapr), 0x02000000U);  // SWJ_CFG = 010: SW-DP only

  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, ENABLE);
  EXPECT_EQ(peek(kAfioMapr), 0x02000200U);  // TIM2_REMAP = 10, SWJ_CFG kept

  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, DISABLE);
  EXPECT_EQ(peek(kAfioMapr), 0x02000000U);
}

TEST_F(RegsTest, ExtiLineRoutingSelectsThePortInItsNibble) {
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOB, GPIO_PinSource0);
  EXPECT_EQ(peek(kAfioExticr1), 0x0001U);  // EXTI0 = PB
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOC, GPIO_PinSource1);
  EXPECT_EQ(peek(kAfioExticr1), 0x0021U);  // EXTI1 = PC, EXTI0 kept
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOA, GPIO_PinSource0);
  EXPECT_EQ(peek(kAfioExticr1), 0x0020U);
}

TEST_F(RegsTest, ExtiLineRoutingIgnoresAPinBeyondFifteen) {
  // Pin 16 has no nibble in any EXTICR register, so nothing is written.
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOB, 16);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

TEST_F(RegsTest, ClockGatesSetAndClearOnlyTheirBits) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_SPI1, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_AFIO, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA, DISABLE);
  // Only SPI1 (bit 12) and AFIO (bit 0) remain once GPIOA's bit is cleared.
  EXPECT_EQ(peek(kRccApb2enr), 0x1001U);
  RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, ENABLE);
  EXPECT_EQ(peek(kRccApb1enr), 0x40000U);
  RCC_ADCCLKConfig(RCC_PCLK2_Div6);
  RCC_ADCCLKConfig(RCC_PCLK2_Div4);
  // Div4 after Div6 must leave 01, so the ADCPRE field has to be cleared before the new value is
  // set.
  EXPECT_EQ(peek(kRccCfgr) & 0xC000U, 0x4000U);  // ADCPRE = 01
}

// The LCD driver's bit loop as it was before the frame became one platform
// call: the frame operation must make exactly its writes, in its order.
void bitBangedFrame(GPIO_TypeDef* port, uint16_t clock, uint16_t data,
                    const std::vector<uint8_t>& bytes) {
  // Every step is one GPIO_WriteBit, so each step is one recorded register write.
  const auto pin = [port](uint16_t p, bool high) {
    GPIO_WriteBit(port, p, high ? Bit_SET : Bit_RESET);
  };
  // Start: data falls from high to low while clock is high.
  pin(clock, true);
  pin(data, true);
  pin(data, false);
  for (const uint8_t byte : bytes) {
    // Each bit costs four writes, MSB first: clock low, data, clock high, clock low. That is 32
    // writes per byte, and the ninth clock with data low adds 3, making 35.
    for (int bit = 0; bit < 8; ++bit) {
      pin(clock, false);
      pin(data, (byte & (0x80U >> bit)) != 0U);
      pin(clock, true);
      pin(clock, false);
    }
    pin(data, false);
    pin(clock, true);
    pin(clock, false);
  }
  // Stop: data rises from low to high while clock is high. Start and stop together make the 6
  // fixed writes.
  pin(clock, true);
  pin(data, false);
  pin(data, true);
}

TEST_F(RegsTest, TwoWireFrameMakesTheBitLoopsWritesEachPacedFromTheOneBefore) {
  // The empty frame checks the 6-write start and stop with no byte writes.
  const std::vector<std::vector<uint8_t>> frames = {
      {0x78, 0x80, 0x30},              // a command
      {0x78, 0xC0, 0xA5},              // a data byte
      {0x78, 0xC0, 0x00}, {0xFF}, {},  // start and stop only
  };
  for (const auto& frame : frames) {
    rfkit::regtest::reset();
    bitBangedFrame(GPIOB, GPIO_Pin_6, GPIO_Pin_7, frame);
    const std::vector<Access> expected = rfkit::regtest::writes();
    // The reference loop never paces, so every pace recorded afterwards comes from
    // GPIO_TwoWireFrame.
    ASSERT_TRUE(rfkit::regtest::paces().empty());
    rfkit::regtest::clearWrites();

    GPIO_TwoWireFrame(GPIOB, GPIO_Pin_6, GPIO_Pin_7, frame.data(),
                      static_cast<uint8_t>(frame.size()));
    const auto& written = rfkit::regtest::writes();
    EXPECT_EQ(written, expected) << frame.size() << " bytes";
    EXPECT_EQ(written.size(), 6 + 35 * frame.size());
    // One delay between every two writes, none before the first or after the
    // last; passes of at least 3 cycles (the last 2) plus the 2-cycle store
    // make at least 200 ns (14.4 cycles at 72 MHz) from write to write.
    const auto& paces = rfkit::regtest::paces();
    ASSERT_EQ(paces.size(), written.size() - 1);
    for (std::size_t k = 0; k < paces.size(); ++k) {
      // afterWrites == k + 1 places delay k right after write k + 1.
      EXPECT_EQ(paces[k].afterWrites, k + 1);
      // 3p + 1 >= 15 needs p >= 5 passes: 5 passes give 16 cycles, while 4 give only 13.
      EXPECT_GE(3 * paces[k].passes - 1 + 2, 15U);
    }
  }
}

TEST_F(RegsTest, TwoWireFrameWithoutItsBytesWritesNothing) {
  // A null byte pointer writes nothing, not even the start condition, whatever the length.
  GPIO_TwoWireFrame(GPIOB, GPIO_Pin_6, GPIO_Pin_7, nullptr, 3);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

}  // namespace
}  // namespace regs
