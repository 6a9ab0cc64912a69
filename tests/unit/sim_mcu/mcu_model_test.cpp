// The simulated MCU behaves like the part where the firmware can tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mcu.h"
#include "sim/mcu/costs.h"
#include "sim/mcu/sim_mcu.h"

namespace rfkit::sim {
namespace {

// Handlers of this test program; they record what ran and in which order.
std::vector<std::string> g_trace;
Mcu* g_mcu = nullptr;

// The handler clears its pending bit before doing its work, so the line is no longer pending when
// the handler returns. The 2000 pin reads make the model charge simulated time; the tick test
// states this comes to about 400 us, or roughly 200 ns per read.
void exti0Handler() {
  g_trace.push_back("exti0 in");
  EXTI_ClearITPendingBit(EXTI_Line0);
  // Work long enough for the tick to come due inside this handler.
  for (int i = 0; i < 2000; ++i) (void)GPIO_ReadInputDataBit(GPIOB, GPIO_Pin_0);
  g_trace.push_back("exti0 out");
}

void exti1Handler() {
  g_trace.push_back("exti1");
  EXTI_ClearITPendingBit(EXTI_Line1);
}

// The update flag is checked before it is cleared, so the trace records only real timer updates.
void tim1Handler() {
  if (TIM_GetITStatus(TIM1, TIM_IT_Update) == SET) {
    TIM_ClearITPendingBit(TIM1, TIM_IT_Update);
    g_trace.push_back("tim1");
  }
}

// Every library call in these tests acts on whichever Mcu was installed last. SetUp therefore
// installs this fixture's model first, hooks the three handlers into it and enables the clocks
// most tests rely on. TIM2, SPI1 and ADC1 stay off until a test enables them.
class McuModel : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    mcu.install();
    vectors.irq[EXTI0_IRQn] = exti0Handler;
    vectors.irq[EXTI1_IRQn] = exti1Handler;
    vectors.irq[TIM1_UP_IRQn] = tim1Handler;
    mcu.setVectors(&vectors);
    g_mcu = &mcu;
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO |
                               RCC_APB2Periph_USART1 | RCC_APB2Periph_TIM1,
                           ENABLE);
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, ENABLE);
    // Priority group 2 gives two bits to preemption priority. With it, the tick at preemption 0
    // can interrupt EXTI0 at preemption 1.
    NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  }

  // TIM2 counting at the timer clock (prescaler 1, full 16 bits), channel
  // 3 capturing falling edges of its pin.
  void armTim2Ch3Capture(bool remap) {
    // TIM2's clock is not enabled in SetUp, so it is turned on here. The remap needs the AFIO
    // clock, which SetUp enabled.
    RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM2, ENABLE);
    if (remap) GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, ENABLE);
    TIM_ICInitTypeDef ic{TIM_Channel_3, TIM_ICPolarity_Falling, TIM_ICSelection_DirectTI,
                         TIM_ICPSC_DIV1, 0};
    TIM_ICInit(TIM2, &ic);
    TIM_Cmd(TIM2, ENABLE);
  }

  void armExti0OnPb0() {
    GPIO_InitTypeDef g{GPIO_Pin_0, GPIO_Speed_50MHz, GPIO_Mode_IPU};
    GPIO_Init(GPIOB, &g);
    EXTI_InitTypeDef e{EXTI_Line0, EXTI_Mode_Interrupt, EXTI_Trigger_Rising, ENABLE};
    EXTI_Init(&e);
    GPIO_EXTILineConfig(GPIO_PortSourceGPIOB, GPIO_PinSource0);
    NVIC_InitTypeDef n{EXTI0_IRQn, 1, 0, ENABLE};
    NVIC_Init(&n);
  }

  void startTick() {
    NVIC_InitTypeDef n{TIM1_UP_IRQn, 0, 0, ENABLE};
    NVIC_Init(&n);
    // Prescaler 71 divides the 72 MHz timer clock down to 1 MHz. Period 200 makes the counter wrap
    // every 201 counts, so an update comes every 201 us.
    TIM_TimeBaseInitTypeDef t{71, TIM_CounterMode_Up, 200, TIM_CKD_DIV1, 0};
    TIM_TimeBaseInit(TIM1, &t);
    TIM_ITConfig(TIM1, TIM_IT_Update, ENABLE);
    TIM_Cmd(TIM1, ENABLE);
  }

  void usart1(std::uint16_t mode) {
    USART_InitTypeDef u{115200, USART_WordLength_8b,           USART_StopBits_1, USART_Parity_No,
                        mode,   USART_HardwareFlowControl_None};
    USART_Init(USART1, &u);
    USART_Cmd(USART1, ENABLE);
  }

  Mcu mcu;
  HostVectors vectors{};
};

// One 8N1 character is 10 bits (start, 8 data, stop). At 115200 baud that is about 86.8 us.
constexpr Nanos kChar = 10 * kSecond / 115200;

TEST_F(McuModel, RisingEdgeOnTheRoutedPortOnlyRaisesExti0) {
  armExti0OnPb0();
  mcu.driveInput(PB, 0, false);
  mcu.driveInput(PA, 0, true);  // line 0 of another port: not routed
  mcu.advance(10 * kMicro);
  EXPECT_TRUE(g_trace.empty());
  mcu.driveInput(PB, 0, true);
  mcu.advance(10 * kMicro);
  // Two entries are expected because the handler runs to completion inside advance, recording both
  // "exti0 in" and "exti0 out".
  ASSERT_EQ(g_trace.size(), 2u);
  EXPECT_EQ(g_trace[0], "exti0 in");
  mcu.driveInput(PB, 0, false);  // falling edge: not armed
  mcu.advance(10 * kMicro);
  EXPECT_EQ(g_trace.size(), 2u);
}

TEST_F(McuModel, TickPreemptsALowerPriorityHandler) {
  armExti0OnPb0();
  startTick();
  // The tick runs for a while first, then the trace is cleared, so the trace starts at the EXTI
  // edge.
  mcu.advance(50 * kMicro);
  g_trace.clear();
  mcu.driveInput(PB, 0, false);
  mcu.driveInput(PB, 0, true);
  // 1 us is enough to enter the handler. The handler then runs its full length, with the tick
  // inside it, before advance returns.
  mcu.advance(1 * kMicro);
  // The EXTI handler runs 400 us; the 201 us tick interrupts it in between.
  ASSERT_GE(g_trace.size(), 3u);
  EXPECT_EQ(g_trace.front(), "exti0 in");
  // The first entry after "exti0 in" is the tick: the higher-priority interrupt entered while the
  // EXTI handler was still running.
  EXPECT_EQ(g_trace[1], "tim1");
  const auto out = std::find(g_trace.begin(), g_trace.end(), "exti0 out");
  ASSERT_NE(out, g_trace.end());
  EXPECT_GT(out - g_trace.begin(), 1);  // the tick ran before the handler finished
}

TEST_F(McuModel, PrimaskHoldsInterruptsUntilCleared) {
  startTick();
  __set_PRIMASK(1);
  // Over 1 ms about 4.97 ticks (1000 / 201) come due, but none may enter while PRIMASK is set.
  mcu.advance(1 * kMilli);
  EXPECT_TRUE(g_trace.empty());
  __set_PRIMASK(0);               // the pending tick enters at this call
  EXPECT_EQ(g_trace.size(), 1u);  // missed updates collapse into one flag
  mcu.advance(1 * kMilli);
  // The collapsed tick counts as 1; the second millisecond adds about 1000 / 201 ≈ 5 more, so
  // about 6 in total, within a tolerance of 1.
  EXPECT_NEAR(static_cast<double>(g_trace.size()), 1 + 1000.0 / 201, 1.0);
}

TEST_F(McuModel, UsartReceivesAtLineSpeedAndFlagsIdleOneCharacterLater) {
  // The second member is the model's serial index: 0 is USART1 and 1 is USART3. The same index is
  // used for serialInject and serialOutput.
  const std::pair<USART_TypeDef*, int> usarts[] = {{USART1, 0}, {USART3, 1}};
  for (const auto& [usart, index] : usarts) {
    SCOPED_TRACE(index == 0 ? "USART1" : "USART3");
    USART_InitTypeDef u{
        115200,          USART_WordLength_8b,           USART_StopBits_1,
        USART_Parity_No, USART_Mode_Rx | USART_Mode_Tx, USART_HardwareFlowControl_None};
    USART_Init(usart, &u);
    USART_Cmd(usart, ENABLE);
    const Nanos ch = 10 * kSecond / 115200;
    const Nanos t0 = mcu.now();
    // Both bytes are injected at t0. The first finishes at t0 + ch and the second at t0 + 2ch.
    mcu.serialInject(index, {0x41, 0x42});
    // 500 ns before the first character ends, RXNE must still be clear.
    mcu.advanceTo(t0 + ch - 500);
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_RXNE), RESET);
    mcu.advanceTo(t0 + ch + 10);
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_RXNE), SET);
    EXPECT_EQ(USART_ReceiveData(usart), 0x41);
    mcu.advanceTo(t0 + 2 * ch + 10);
    EXPECT_EQ(USART_ReceiveData(usart), 0x42);
    // IDLE must not be set yet: it sets only one character time after the last byte, at t0 + 3ch.
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_IDLE), RESET);
    mcu.advanceTo(t0 + 3 * ch - 500);
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_IDLE), RESET);
    mcu.advanceTo(t0 + 3 * ch + 10);
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_IDLE), SET);
    (void)USART_ReceiveData(usart);  // SR then DR read clears it
    EXPECT_EQ(USART_GetFlagStatus(usart, USART_FLAG_IDLE), RESET);
  }
  // With clocks enabled and proper setup, neither port may record an issue.
  EXPECT_TRUE(mcu.issues().empty());
}

TEST_F(McuModel, PeripheralsWithTheirClockOffIgnoreTheirSetUpAndSaySo) {
  RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, DISABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_AFIO, DISABLE);
  USART_InitTypeDef u{115200,          USART_WordLength_8b, USART_StopBits_1,
                      USART_Parity_No, USART_Mode_Rx,       USART_HardwareFlowControl_None};
  USART_Init(USART3, &u);
  USART_Cmd(USART3, ENABLE);
  // The byte arrives on the line for USART3 (index 1), but the peripheral with its clock off never
  // receives it.
  mcu.serialInject(1, {0x55});
  mcu.advance(1 * kMilli);
  EXPECT_EQ(USART_GetFlagStatus(USART3, USART_FLAG_RXNE), RESET);
  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, ENABLE);
  // The remap write is ignored because the AFIO clock is off, so the register keeps its reset
  // value of 0.
  EXPECT_EQ(mcu.afioMapr(), 0u);
  TIM_Cmd(TIM2, ENABLE);  // TIM2 clock never enabled
  // Exactly four issues must be logged for the misuses in this test.
  EXPECT_EQ(mcu.issues().size(), 4u);
}

TEST_F(McuModel, PartialRemap2RoutesTim2Channel3ToPb10AndOnlyThen) {
  GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);
  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, ENABLE);
  EXPECT_EQ(mcu.afioMapr(), 0x02000200u);  // SWJ_CFG = 010, TIM2_REMAP = 10
  // Clearing only the TIM2 field leaves the SWJ bits set earlier in place.
  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, DISABLE);
  EXPECT_EQ(mcu.afioMapr(), 0x02000000u);

  // false leaves the remap state alone, and it is currently off, so channel 3 listens on PA2.
  armTim2Ch3Capture(false);
  // Driving high then low makes one falling edge on PB10.
  mcu.driveInput(PB, 10, true);
  mcu.driveInput(PB, 10, false);
  // timerStatus(1) is the status of the timer armed above.
  EXPECT_EQ(mcu.timerStatus(1) & TIM_IT_CC3, 0);  // PB10 is no timer input
  mcu.driveInput(PA, 2, true);
  mcu.driveInput(PA, 2, false);
  EXPECT_EQ(mcu.timerStatus(1) & TIM_IT_CC3, TIM_IT_CC3);  // PA2 is, unremapped
  (void)TIM_GetCapture3(TIM2);
  // The remap is changed while TIM2 is running, and the same PB10 edge now captures.
  GPIO_PinRemapConfig(GPIO_PartialRemap2_TIM2, ENABLE);
  mcu.driveInput(PB, 10, true);
  mcu.driveInput(PB, 10, false);
  EXPECT_EQ(mcu.timerStatus(1) & TIM_IT_CC3, TIM_IT_CC3);
  EXPECT_TRUE(mcu.issues().empty());
}

TEST_F(McuModel, CaptureLatchesTheCounterAtEachFallingEdgeAndFlagsOvercapture) {
  armTim2Ch3Capture(true);
  const Nanos t0 = mcu.now();
  // Rising edges capture nothing.
  mcu.driveInputAt(PB, 10, true, t0);
  EXPECT_EQ(mcu.timerStatus(1) & TIM_IT_CC3, 0);
  // The edge's own time counts, not the time the part reported it.
  mcu.advance(500 * kMicro);
  mcu.driveInputAt(PB, 10, false, t0 + 100 * kMicro);
  const std::uint16_t first = TIM_GetCapture3(TIM2);
  EXPECT_EQ(mcu.timerStatus(1) & TIM_IT_CC3, 0);  // reading CCR3 clears CC3IF
  mcu.driveInput(PB, 10, true);
  mcu.advance(200 * kMicro);
  // This falling edge captures at t0 + 700 us. The next one, 1000 us later, captures at t0 + 1700
  // us without any read in between.
  mcu.driveInput(PB, 10, false);
  mcu.driveInput(PB, 10, true);
  // The 16-bit counter at 72 MHz wraps every 65536 / 72 ≈ 910 us.
  mcu.advance(1000 * kMicro);  // more than one counter turn (910 us)
  mcu.driveInput(PB, 10, false);
  // Two captures without a read between them: the first is lost, CC3OF says so.
  EXPECT_EQ(mcu.timerStatus(1) & (TIM_IT_CC3 << 8), TIM_IT_CC3 << 8);
  const std::uint16_t last = TIM_GetCapture3(TIM2);
  // The unsigned 16-bit subtraction wraps, so between is the count difference modulo 65536. 1700 −
  // 100 = 1600 us gives 115200 counts, which is 49664 after the wrap.
  const auto between = static_cast<std::uint16_t>(last - first);
  // 1600 us at 72 MHz is 115200 counts: the 16-bit counter turned once.
  EXPECT_NEAR(between, (1600 * 72) % 65536, 20);
  EXPECT_NEAR(first, 100 * 72, 20);
}
TEST_F(McuModel, UnreadByteIsOverrunAndLost) {
  USART_InitTypeDef u{115200,          USART_WordLength_8b, USART_StopBits_1,
                      USART_Parity_No, USART_Mode_Rx,       USART_HardwareFlowControl_None};
  USART_Init(USART1, &u);
  USART_Cmd(USART1, ENABLE);
  // Three bytes take about 260 us, all inside 1 ms, and none is read. Each arrival after the first
  // finds RXNE still set.
  mcu.serialInject(0, {1, 2, 3});
  mcu.advance(1 * kMilli);
  EXPECT_EQ(USART1->SR & 0x08u, 0x08u);  // ORE
  // The data register still holds the first byte; the later bytes were lost.
  EXPECT_EQ(USART_ReceiveData(USART1), 1);
}

TEST_F(McuModel, AdcEndOfConversionIsClearedByReadingTheResultNotByAStart) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);
  ADC_InitTypeDef a{ADC_Mode_Independent, DISABLE, DISABLE, ADC_ExternalTrigConv_None,
                    ADC_DataAlign_Right,  1};
  ADC_Init(ADC1, &a);
  ADC_RegularChannelConfig(ADC1, ADC_Channel_1, 1, ADC_SampleTime_55Cycles5);
  ADC_Cmd(ADC1, ENABLE);
  // The expectations below assume 4095 counts per 3.3 V, so 1.0 V should read about 1241.
  mcu.setAnalogInput(ADC_Channel_1, 1.0);
  ADC_SoftwareStartConvCmd(ADC1, ENABLE);
  mcu.advance(100 * kMicro);
  ASSERT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), SET);
  mcu.setAnalogInput(ADC_Channel_1, 2.0);
  // A second conversion is started before the first result is read.
  ADC_SoftwareStartConvCmd(ADC1, ENABLE);
  // The unread result still flags the end of a conversion, and is what DR holds.
  EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), SET);
  // The read returns the 1.0 V result and clears EOC. The 2.0 V conversion then ends within the
  // next 100 us, at about 2482 counts.
  EXPECT_NEAR(ADC_GetConversionValue(ADC1), 4095 / 3.3, 2);
  EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), RESET);
  mcu.advance(100 * kMicro);
  EXPECT_EQ(ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC), SET);
  EXPECT_NEAR(ADC_GetConversionValue(ADC1), 2 * 4095 / 3.3, 2);
}

TEST_F(McuModel, TransmitCompletesOneCharacterTimeAfterTheWrite) {
  USART_InitTypeDef u{115200,          USART_WordLength_8b, USART_StopBits_1,
                      USART_Parity_No, USART_Mode_Tx,       USART_HardwareFlowControl_None};
  USART_Init(USART1, &u);
  USART_Cmd(USART1, ENABLE);
  const Nanos t0 = mcu.now();
  USART_SendData(USART1, 'x');
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_TC), RESET);
  // A polling loop: the model moves time to the moment TC sets.
  int polls = 0;
  while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET && polls < 100000) ++polls;
  EXPECT_LT(polls, 10);
  // 1e10 / 115200 ≈ 86805 ns is one character time after the write.
  EXPECT_NEAR(static_cast<double>(mcu.now() - t0), 1e10 / 115200, 500.0);
  ASSERT_EQ(mcu.serialOutput(0).size(), 1u);
  EXPECT_EQ(mcu.serialOutput(0)[0].value, 'x');
}

TEST_F(McuModel, SpiWithoutAPartReadsZeroAndTakesEightBitTimes) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_SPI1, ENABLE);
  SPI_InitTypeDef s{SPI_Direction_2Lines_FullDuplex,
                    SPI_Mode_Master,
                    SPI_DataSize_8b,
                    SPI_CPOL_Low,
                    SPI_CPHA_1Edge,
                    SPI_NSS_Soft,
                    SPI_BaudRatePrescaler_16,
                    SPI_FirstBit_MSB,
                    7};
  SPI_Init(SPI1, &s);
  // TXE reads clear until SPI_Cmd enables the peripheral.
  EXPECT_EQ(SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_TXE), RESET);  // not enabled yet
  SPI_Cmd(SPI1, ENABLE);
  const Nanos t0 = mcu.now();
  SPI_I2S_SendData(SPI1, 0xA5);
  while (SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_RXNE) == RESET) {
  }
  // Eight bit times of cost::kSpiBitAt4M5 each must pass before RXNE sets. With nothing attached
  // to the bus, the received byte is 0x00.
  EXPECT_GE(mcu.now() - t0, 8 * cost::kSpiBitAt4M5);
  EXPECT_EQ(SPI_I2S_ReceiveData(SPI1), 0x00);
}

TEST_F(McuModel, AWriteBeforeTxeSetsReplacesTheWaitingByte) {
  usart1(USART_Mode_Tx);
  const Nanos t0 = mcu.now();
  USART_SendData(USART1, 'a');  // straight into the shift register
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_TXE), SET);
  USART_SendData(USART1, 'b');  // waits in the data register
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_TXE), RESET);
  // Because 'b' never left the data register, 'c' overwrites it, and only 'a' and 'c' go out.
  USART_SendData(USART1, 'c');  // replaces 'b'
  while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
  }
  const auto& out = mcu.serialOutput(0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].value, 'a');
  EXPECT_EQ(out[1].value, 'c');
  // 'c' starts when 'a' ends, so its timestamp and the moment TC sets are both two character times
  // after t0.
  EXPECT_NEAR(static_cast<double>(out[1].t - t0), 2.0 * kChar, 500.0);
  EXPECT_NEAR(static_cast<double>(mcu.now() - t0), 2.0 * kChar, 500.0);
}

// A board's sink keeps the output (its own log, across power cycles): the
// MCU then keeps no second copy, and the sink sees every byte in order.
TEST_F(McuModel, ASinkTakesEveryByteAndTheMcuKeepsNoSecondCopy) {
  usart1(USART_Mode_Tx);
  std::string sunk;
  // With a sink set for port 0, every transmitted byte goes to the callback and serialOutput(0)
  // stays empty.
  mcu.setSerialSink(0, [&](std::uint8_t b) { sunk.push_back(static_cast<char>(b)); });
  for (const char c : std::string("abc")) {
    // Waiting for TXE before each write keeps any byte from being replaced, unlike in the previous
    // test.
    while (USART_GetFlagStatus(USART1, USART_FLAG_TXE) == RESET) {
    }
    USART_SendData(USART1, static_cast<std::uint16_t>(c));
  }
  while (USART_GetFlagStatus(USART1, USART_FLAG_TC) == RESET) {
  }
  EXPECT_EQ(sunk, "abc");
  EXPECT_TRUE(mcu.serialOutput(0).empty());
}

TEST_F(McuModel, IdleIsClearedOnlyByAStatusReadThatSawItThenADataRead) {
  usart1(USART_Mode_Rx);
  mcu.serialInject(0, {0x41});
  // At kChar + 100 the byte is in, but the line has not yet been idle for a full character.
  mcu.advance(kChar + 100);
  ASSERT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_IDLE), RESET);  // the read sees no IDLE
  // This moves to 2 kChar + 100, past the idle point. No status read has seen IDLE yet, so the
  // data read on the next line does not clear it.
  mcu.advance(kChar);                                              // IDLE sets here
  EXPECT_EQ(USART_ReceiveData(USART1), 0x41);
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_IDLE), SET);  // still set, now seen
  (void)USART_ReceiveData(USART1);
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_IDLE), RESET);
  EXPECT_TRUE(mcu.issues().empty());
}

TEST_F(McuModel, ADataReadTakesTheByteThatArrivedAfterTheStatusRead) {
  usart1(USART_Mode_Rx);
  const Nanos t0 = mcu.now();
  mcu.serialInject(0, {0x41});
  // The status read ends just before the byte is in, the data read just after.
  mcu.advanceTo(t0 + kChar - cost::kFlagRead - cost::kDataAccess / 2);
  ASSERT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_RXNE), RESET);
  EXPECT_EQ(USART_ReceiveData(USART1), 0x41);
  // Taken by that read: nothing waits any more (an idle clear that reads
  // the data register loses such a byte on the board too).
  EXPECT_EQ(USART_GetFlagStatus(USART1, USART_FLAG_RXNE), RESET);
  EXPECT_TRUE(mcu.issues().empty());
}

TEST_F(McuModel, SpiAndAdcWithTheirClockOffDoNothingAndSaySo) {
  struct Case {
    const char* name;
    void (*use)();
    bool (*worked)();
  };
  const Case cases[] = {
      {"SPI1",
       [] {
         SPI_InitTypeDef s{SPI_Direction_2Lines_FullDuplex,
                           SPI_Mode_Master,
                           SPI_DataSize_8b,
                           SPI_CPOL_Low,
                           SPI_CPHA_1Edge,
                           SPI_NSS_Soft,
                           SPI_BaudRatePrescaler_16,
                           SPI_FirstBit_MSB,
                           7};
         SPI_Init(SPI1, &s);
         SPI_Cmd(SPI1, ENABLE);
         SPI_I2S_SendData(SPI1, 0xA5);
       },
       [] { return SPI_I2S_GetFlagStatus(SPI1, SPI_I2S_FLAG_RXNE) == SET; }},
      {"ADC1",
       [] {
         ADC_InitTypeDef a{ADC_Mode_Independent, DISABLE, DISABLE, ADC_ExternalTrigConv_None,
                           ADC_DataAlign_Right,  1};
         ADC_Init(ADC1, &a);
         ADC_RegularChannelConfig(ADC1, ADC_Channel_1, 1, ADC_SampleTime_55Cycles5);
         ADC_Cmd(ADC1, ENABLE);
         ADC_SoftwareStartConvCmd(ADC1, ENABLE);
       },
       [] { return ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC) == SET; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a new model whose clocks are all off. Installing it sends the library
    // calls in use() and worked() to it.
    Mcu fresh;
    fresh.install();
    c.use();
    fresh.advance(100 * kMicro);
    EXPECT_FALSE(c.worked());
    ASSERT_FALSE(fresh.issues().empty());
    // The first issue names the peripheral that was used with its clock off.
    EXPECT_NE(fresh.issues().front().what.find(c.name), std::string::npos);
  }
  // This reinstalls the fixture's model, so later library calls no longer reach the destroyed
  // local.
  mcu.install();
}

TEST_F(McuModel, DebugPinsAreGpioOnlyOnceTheSwjRemapFreesThem) {
  // SWJ_CFG codes in the library's remap form.
  constexpr std::uint32_t kNoJtrst = 0x00300100, kSwjOff = 0x00300400;
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB, ENABLE);
  struct Case {
    std::uint32_t remap;  // 0: reset state
    bool pb4, pb3, pa15, pa13;
  };
  const Case cases[] = {{0, false, false, false, false},
                        {kNoJtrst, true, false, false, false},
                        {GPIO_Remap_SWJ_JTAGDisable, true, true, true, false},
                        {kSwjOff, true, true, true, true}};
  struct PinCase {
    Port port;
    GPIO_TypeDef* gpio;
    int pin;
    // A pointer to member picks which Case field says whether this pin is freed.
    bool Case::*freed;
  };
  const PinCase pins[] = {{PB, GPIOB, 4, &Case::pb4},
                          {PB, GPIOB, 3, &Case::pb3},
                          {PA, GPIOA, 15, &Case::pa15},
                          {PA, GPIOA, 13, &Case::pa13}};
  for (const Case& c : cases) {
    for (const PinCase& p : pins) {
      SCOPED_TRACE(::testing::Message() << "remap " << std::hex << c.remap << " pin " << p.pin);
      // Each remap and pin pair gets a new model, so one pair's remap or issue cannot carry into
      // another.
      Mcu fresh;
      fresh.install();
      RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO,
                             ENABLE);
      if (c.remap != 0) fresh.afioRemap(c.remap, true);
      const auto bit = static_cast<std::uint16_t>(1u << p.pin);
      GPIO_InitTypeDef g{bit, GPIO_Speed_50MHz, GPIO_Mode_Out_PP};
      GPIO_Init(p.gpio, &g);
      GPIO_WriteBit(p.gpio, bit, Bit_RESET);
      const bool freed = c.*(p.freed);
      // Writing low to a pin that is still held by the debug port has no effect: the pin reads
      // high from the pull-up, and an issue is logged.
      EXPECT_EQ(fresh.outputLevel(p.port, p.pin), !freed);  // the debug port's pull-up
      EXPECT_EQ(fresh.issues().empty(), freed);
    }
  }
  mcu.install();
}

TEST_F(McuModel, SysTickCountsTheCoreClockOrAnEighthOfIt) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{SysTick_CTRL_CLKSOURCE_Msk, 72},
                                                           {0, 9}};  // counts per microsecond
  for (const auto& [source, perMicro] : cases) {
    SCOPED_TRACE(perMicro);
    SysTick->LOAD = 0xFFFFFF;
    // Writing VAL clears the counter, so counting starts from a reload of LOAD.
    SysTick->VAL = 0;
    SysTick->CTRL = source | 1u;
    const std::uint32_t first = SysTick->VAL;
    const Nanos t0 = mcu.now();
    mcu.advance(100 * kMicro);
    const std::uint32_t second = SysTick->VAL;
    const double expected = static_cast<double>(mcu.now() - t0) * perMicro / 1000.0;
    // SysTick counts down, so the count is first minus second. The 24-bit mask keeps the result
    // right if the counter wrapped.
    EXPECT_NEAR(static_cast<double>((first - second) & 0xFFFFFFu), expected, 2.0);
    // SysTick is stopped so the next case starts from a halted counter.
    SysTick->CTRL = 0;
  }
}

TEST_F(McuModel, EqualPrioritiesEnterByIrqNumber) {
  // Pull-downs keep both pins low at first, so driving them high makes rising edges.
  GPIO_InitTypeDef g{GPIO_Pin_0 | GPIO_Pin_1, GPIO_Speed_50MHz, GPIO_Mode_IPD};
  GPIO_Init(GPIOB, &g);
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOB, GPIO_PinSource0);
  GPIO_EXTILineConfig(GPIO_PortSourceGPIOB, GPIO_PinSource1);
  EXTI_InitTypeDef e{EXTI_Line0 | EXTI_Line1, EXTI_Mode_Interrupt, EXTI_Trigger_Rising, ENABLE};
  EXTI_Init(&e);
  // Enabled in the opposite order of their numbers, same priority.
  for (IRQn_Type irq : {EXTI1_IRQn, EXTI0_IRQn}) {
    NVIC_InitTypeDef n{static_cast<std::uint8_t>(irq), 1, 1, ENABLE};
    NVIC_Init(&n);
  }
  // With PRIMASK set, both edges stay pending. When it clears, the two equal priorities are
  // resolved by IRQ number, and EXTI0 enters first even though it was enabled second.
  __set_PRIMASK(1);
  mcu.driveInput(PB, 1, true);
  mcu.driveInput(PB, 0, true);
  __set_PRIMASK(0);
  ASSERT_GE(g_trace.size(), 2u);
  EXPECT_EQ(g_trace[0], "exti0 in");
  EXPECT_EQ(g_trace.back(), "exti1");
  EXPECT_TRUE(mcu.issues().empty());
}

TEST_F(McuModel, FlashProgramsOnlyErasedHalfWordsAndOnlyWhenUnlocked) {
  constexpr std::uint32_t kAddr = 0x0803E000;
  // Before FLASH_Unlock, programming fails with FLASH_ERROR_PG.
  EXPECT_EQ(FLASH_ProgramHalfWord(kAddr, 0x1234), FLASH_ERROR_PG);  // locked
  FLASH_Unlock();
  EXPECT_EQ(FLASH_ProgramHalfWord(kAddr, 0x1234), FLASH_COMPLETE);
  EXPECT_EQ(FLASH_ProgramHalfWord(kAddr, 0x5678), FLASH_ERROR_PG);  // not erased
  EXPECT_EQ(FLASH_ReadHalfWord(kAddr), 0x1234);
  const Nanos t0 = mcu.now();
  // An address inside the page erases the whole page, and the call charges at least
  // cost::kFlashErase.
  EXPECT_EQ(FLASH_ErasePage(kAddr + 100), FLASH_COMPLETE);
  EXPECT_GE(mcu.now() - t0, cost::kFlashErase);
  EXPECT_EQ(FLASH_ReadHalfWord(kAddr), 0xFFFF);
  FLASH_Lock();
}

TEST_F(McuModel, PowerLossDuringAnEraseLeavesAPartlyErasedPageAndStopsTheBoard) {
  constexpr std::uint32_t kAddr = 0x0803E000;
  mcu.flash().load(kAddr, std::vector<std::uint8_t>(2048, 0x00));
  mcu.flash().armPowerLoss(0, 0.5);
  FLASH_Unlock();
  // Through the library, the cut-off erase halts the board by throwing BoardHalt instead of
  // returning a result.
  EXPECT_THROW(FLASH_ErasePage(kAddr), BoardHalt);
  EXPECT_EQ(mcu.flash().readByte(kAddr), 0xFF);
  // The first loaded byte is erased, while the last still holds 0x00.
  EXPECT_EQ(mcu.flash().readByte(kAddr + 2047), 0x00);
}

}  // namespace
}  // namespace rfkit::sim
