// Timer time base and capture channels, SPI master set-up, ADC sequence.
#include "regs_fixture.h"

namespace regs {
namespace {

using rfkit::regtest::peek;
using rfkit::regtest::poke;
using rfkit::regtest::writesTo;

// Offsets of timer registers from the timer's base address, shared by TIM1, TIM2 and TIM3.
constexpr uint32_t kTimCr1 = 0x00, kTimDier = 0x0C, kTimSr = 0x10, kTimEgr = 0x14, kTimCcmr1 = 0x18,
                   kTimCcmr2 = 0x1C, kTimCcer = 0x20, kTimPsc = 0x28, kTimArr = 0x2C,
                   kTimRcr = 0x30;

// Prescaler 71 and period 200 are written as given, with no minus-one adjustment, and the
// repetition counter is set to 0.
TEST_F(RegsTest, TickTimeBaseLoadsAtOnceWithoutASpuriousUpdate) {
  const TIM_TimeBaseInitTypeDef init = {71, TIM_CounterMode_Up, 200, TIM_CKD_DIV1, 0};
  TIM_TimeBaseInit(TIM1, &init);
  EXPECT_EQ(peek(kTim1 + kTimPsc), 71U);
  EXPECT_EQ(peek(kTim1 + kTimArr), 200U);
  EXPECT_EQ(peek(kTim1 + kTimRcr), 0U);
  // A single EGR write with UG reloads the prescaler at once, so it does not wait for the first
  // overflow.
  const auto egr = writesTo(kTim1 + kTimEgr);
  ASSERT_EQ(egr.size(), 1U);
  EXPECT_EQ(egr[0].value, 1U);  // UG

  // The forced update would leave UIF set; it must not survive the set-up.
  poke(kTim1 + kTimSr, 0x0001);
  // The second init runs with UIF already set, as the forced update would leave it.
  // TIM_TimeBaseInit has to clear it after UG, otherwise the update interrupt enabled next would
  // fire at once.
  TIM_TimeBaseInit(TIM1, &init);
  TIM_ITConfig(TIM1, TIM_IT_Update, ENABLE);
  EXPECT_EQ(TIM_GetITStatus(TIM1, TIM_IT_Update), RESET);

  TIM_Cmd(TIM1, ENABLE);
  // CEN is bit 0 of CR1, and TIM_Cmd is expected to set it.
  EXPECT_EQ(peek(kTim1 + kTimCr1) & 1U, 1U);  // CEN
}

// TIM_GetITStatus needs both the DIER enable bit and the SR flag. TIM_ClearITPendingBit clears
// only the flag it is given.
TEST_F(RegsTest, TimerFlagsNeedEnableAndClearOneAtATime) {
  TIM_ITConfig(TIM2, static_cast<uint16_t>(TIM_IT_CC2 | TIM_IT_CC3), ENABLE);
  // CC2IE is bit 2 (0x4) and CC3IE is bit 3 (0x8), and they are ORed in a single call: 0x000C.
  EXPECT_EQ(peek(kTim2 + kTimDier), 0x000CU);
  poke(kTim2 + kTimSr, 0x000C | 0x0010);  // CC2IF, CC3IF, CC4IF
  EXPECT_EQ(TIM_GetITStatus(TIM2, TIM_IT_CC3), SET);
  EXPECT_EQ(TIM_GetITStatus(TIM2, TIM_IT_CC4), RESET);  // not enabled

  TIM_ClearITPendingBit(TIM2, TIM_IT_CC3);
  // 0x1C minus CC3IF (0x08) leaves 0x14, so the clear writes only the inverted bit. It does not
  // zero SR.
  EXPECT_EQ(peek(kTim2 + kTimSr), 0x0014U);  // only CC3IF cleared
  EXPECT_EQ(TIM_GetITStatus(TIM2, TIM_IT_CC3), RESET);
  EXPECT_EQ(TIM_GetITStatus(TIM2, TIM_IT_CC2), SET);
}

// Each channel uses one byte of CCMR1 or CCMR2 and four bits of CCER. Channel n's CCER pair sits
// at bit 4 * (n - 1), so channel 3 gives 0x3 << 8 = 0x300.
struct CaptureCase {
  uint16_t channel;
  uint32_t ccmrOffset;
  uint32_t ccmr;  // CCxS = 01 (direct input) in its byte
  uint32_t ccer;  // CCxE | CCxP (falling)
};

class TimCaptureTest : public RegsTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(TimCaptureTest, ChannelInputAndPolarity) {
  const CaptureCase& c = GetParam();
  // Both CCMR registers start from zero, so the expected value shows exactly the byte the channel
  // owns.
  poke(kTim2 + kTimCcmr1, 0x0000);
  poke(kTim2 + kTimCcmr2, 0x0000);
  const TIM_ICInitTypeDef init = {c.channel, TIM_ICPolarity_Falling, TIM_ICSelection_DirectTI,
                                  TIM_ICPSC_DIV1, 0};
  TIM_ICInit(TIM2, &init);
  EXPECT_EQ(peek(kTim2 + c.ccmrOffset), c.ccmr);
  EXPECT_EQ(peek(kTim2 + kTimCcer), c.ccer);
  // The channel is switched off before its direction changes.
  const auto ccer = writesTo(kTim2 + kTimCcer);
  // Two writes are expected: zero first, which turns the channel off, then the final enable and
  // polarity.
  ASSERT_EQ(ccer.size(), 2U);
  EXPECT_EQ(ccer[0].value, 0U);
}

// Channel 2 uses the high byte of CCMR1, channel 3 the low byte of CCMR2 and channel 4 its high
// byte, which gives the 0x0100, 0x0001 and 0x0100 values.
INSTANTIATE_TEST_SUITE_P(Channels, TimCaptureTest,
                         ::testing::Values(CaptureCase{TIM_Channel_2, kTimCcmr1, 0x0100, 0x0030},
                                           CaptureCase{TIM_Channel_3, kTimCcmr2, 0x0001, 0x0300},
                                           CaptureCase{TIM_Channel_4, kTimCcmr2, 0x0100, 0x3000}));

TEST_F(RegsTest, CaptureFilterAndRegistersReadBack) {
  const TIM_ICInitTypeDef init = {TIM_Channel_1, TIM_ICPolarity_Rising, TIM_ICSelection_DirectTI,
                                  TIM_ICPSC_DIV1, 0x3};
  TIM_ICInit(TIM3, &init);
  // TIM3's base is written out here. The filter value 3 lands at bits 4 to 7 (0x30) beside CC1S =
  // 1.
  EXPECT_EQ(peek(0x40000400 + kTimCcmr1), 0x0031U);  // IC1F = 3, CC1S = 01
  EXPECT_EQ(peek(0x40000400 + kTimCcer), 0x0001U);
  // CCR4 sits at offset 0x40, and TIM_GetCapture4 is expected to return it unchanged.
  poke(0x40000400 + 0x40, 0xBEEF);  // CCR4
  EXPECT_EQ(TIM_GetCapture4(TIM3), 0xBEEF);
}

TEST_F(RegsTest, SpiMasterConfigurationOfTheRadioLink) {
  // SPI_Init must clear this leftover I2S mode bit, otherwise the peripheral would not work as
  // SPI.
  poke(kSpi1 + 0x1C, 0x0800);  // I2SCFGR: I2S mode left over
  const SPI_InitTypeDef init = {SPI_Direction_2Lines_FullDuplex,
                                SPI_Mode_Master,
                                SPI_DataSize_8b,
                                SPI_CPOL_Low,
                                SPI_CPHA_1Edge,
                                SPI_NSS_Soft,
                                SPI_BaudRatePrescaler_16,
                                SPI_FirstBit_MSB,
                                7};
  SPI_Init(SPI1, &init);
  // MSTR, SSI, SSM, BR = 011 (fPCLK/16), mode 0, MSB first.
  EXPECT_EQ(peek(kSpi1), 0x031CU);
  // The I2S configuration register reads zero after SPI_Init.
  EXPECT_EQ(peek(kSpi1 + 0x1C), 0x0000U);
  EXPECT_EQ(peek(kSpi1 + 0x10), 7U);  // CRCPR

  // SPE is bit 6 (0x40).
  SPI_Cmd(SPI1, ENABLE);
  EXPECT_EQ(peek(kSpi1), 0x035CU);  // + SPE
  // A second SPI_Init must keep SPE as it is, so it may not rebuild CR1 from zero.
  SPI_Init(SPI1, &init);
  EXPECT_EQ(peek(kSpi1), 0x035CU);  // re-init keeps SPE

  // The status values come from the fixture's reset state, with no poke.
  EXPECT_EQ(SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_TXE), SET);
  EXPECT_EQ(SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_RXNE), RESET);
  SPI_I2S_SendData(SPI1, 0xA5);
  // The data register is at offset 0x0C, and SendData writes the byte there unchanged.
  EXPECT_EQ(peek(kSpi1 + 0x0C), 0xA5U);
}

// Offsets of ADC registers from ADC1's base.
constexpr uint32_t kAdcCr2 = 0x08, kAdcSmpr1 = 0x0C, kAdcSmpr2 = 0x10, kAdcSqr1 = 0x2C,
                   kAdcSqr3 = 0x34;

TEST_F(RegsTest, AdcSingleSoftwareConversionSetUp) {
  const ADC_InitTypeDef init = {ADC_Mode_Independent, DISABLE, DISABLE, ADC_ExternalTrigConv_None,
                                ADC_DataAlign_Right,  1};
  ADC_Init(ADC1, &init);
  // EXTSEL in bits 17 to 19 is set to all ones, while ADON and the other CR2 bits stay clear.
  EXPECT_EQ(peek(kAdc1 + kAdcCr2), 0x000E0000U);  // EXTSEL = SWSTART
  // SQR1's length field holds the count minus one, so 1 conversion is stored as 0.
  EXPECT_EQ(peek(kAdc1 + kAdcSqr1), 0U);          // L = 0: one conversion

  ADC_RegularChannelConfig(ADC1, ADC_Channel_1, 1, ADC_SampleTime_55Cycles5);
  ADC_RegularChannelConfig(ADC1, ADC_Channel_Vrefint, 2, ADC_SampleTime_55Cycles5);
  // Ranks 1 to 6 take five bits each in SQR3. Rank 1 is channel 1 at bits 0 to 4, and rank 2 is
  // channel 17 at bits 5 to 9.
  EXPECT_EQ(peek(kAdc1 + kAdcSqr3), 1U | (17U << 5));
  // Channels 0 to 9 use SMPR2 at 3 * channel, so channel 1's code 5 sits at bit 3. Channels 10 to
  // 17 use SMPR1 at 3 * (channel - 10), so channel 17 sits at bit 21.
  EXPECT_EQ(peek(kAdc1 + kAdcSmpr2), 5U << 3);   // SMP1
  EXPECT_EQ(peek(kAdc1 + kAdcSmpr1), 5U << 21);  // SMP17

  ADC_RegularChannelConfig(ADC1, ADC_Channel_17, 1, ADC_SampleTime_239Cycles5);
  // Rank 1's five bits are replaced and rank 2 stays as it was.
  EXPECT_EQ(peek(kAdc1 + kAdcSqr3), 17U | (17U << 5));
  EXPECT_EQ(peek(kAdc1 + kAdcSmpr1), 7U << 21);
}

TEST_F(RegsTest, AdcRankBeyondTwelveGoesToSqr1AndBadRanksAreIgnored) {
  // Rank 13 is the first rank field of SQR1, at bits 0 to 4, so channel 5 reads back as 5.
  ADC_RegularChannelConfig(ADC1, 5, 13, ADC_SampleTime_55Cycles5);
  EXPECT_EQ(peek(kAdc1 + kAdcSqr1), 5U);
  // The write log is cleared here so that only the rejected calls below are checked.
  rfkit::regtest::clearWrites();
  // Rank 0, rank 17 and channel 18 are all out of range, and each must leave every register
  // unwritten.
  ADC_RegularChannelConfig(ADC1, 5, 0, ADC_SampleTime_55Cycles5);
  ADC_RegularChannelConfig(ADC1, 5, 17, ADC_SampleTime_55Cycles5);
  ADC_RegularChannelConfig(ADC1, 18, 1, ADC_SampleTime_55Cycles5);
  EXPECT_TRUE(rfkit::regtest::writes().empty());
}

TEST_F(RegsTest, AdcControlBitsAndConversion) {
  ADC_Cmd(ADC1, ENABLE);
  ADC_TempSensorVrefintCmd(ENABLE);
  // ADON is bit 0 and TSVREFE is bit 23.
  EXPECT_EQ(peek(kAdc1 + kAdcCr2), 0x00800001U);  // TSVREFE, ADON
  // Rewriting CR2 unchanged with ADON set would start a conversion.
  rfkit::regtest::clearWrites();
  ADC_TempSensorVrefintCmd(ENABLE);
  EXPECT_TRUE(rfkit::regtest::writes().empty());

  // ADC_GetResetCalibrationStatus reports the RSTCAL bit, so it stays SET until the poke below
  // clears it the way hardware would.
  ADC_ResetCalibration(ADC1);
  EXPECT_EQ(ADC_GetResetCalibrationStatus(ADC1), SET);
  poke(kAdc1 + kAdcCr2, 0x00800001);  // hardware finished
  EXPECT_EQ(ADC_GetResetCalibrationStatus(ADC1), RESET);
  // ADC_GetCalibrationStatus reports the CAL bit set by the start.
  ADC_StartCalibration(ADC1);
  EXPECT_EQ(ADC_GetCalibrationStatus(ADC1), SET);

  // The CAL bit is cleared again, as hardware does when it finishes.
  poke(kAdc1 + kAdcCr2, 0x00800001);
  ADC_SoftwareStartConvCmd(ADC1, ENABLE);
  // EXTTRIG (bit 20) and SWSTART (bit 22) are set by read-modify-write, so ADON and TSVREFE stay
  // set.
  EXPECT_EQ(peek(kAdc1 + kAdcCr2), 0x00D00001U);  // + EXTTRIG, SWSTART
  // SR is at offset 0, where EOC is bit 1.
  poke(kAdc1, 0x02);                              // EOC
  // DR is at offset 0x4C.
  poke(kAdc1 + 0x4C, 0x0ABC);
  EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), SET);
  EXPECT_EQ(ADC_GetConversionValue(ADC1), 0x0ABC);
}

}  // namespace
}  // namespace regs
