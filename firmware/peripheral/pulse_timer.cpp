/*
 * Measures the period of a pulse train with 16-bit timer input capture on falling edges. Each init
 * puts a chain node on its channel's capture chain, enables the timer clock and arms the capture.
 * The node's chain callback hands the captured count to pulseTimer_edge. Edges alternate between
 * the start and the end of a pair, and each pair gives a count difference and a frequency that go
 * to the one stored callback. All three channels share the pair state and the callback, so the
 * last init decides where results go.
 */
#include "pulse_timer.h"

#include "board_wiring.h"
#include "irq_chains.h"
#include "mcu.h"

#define PULSE_COUNTER_TURN 0x10000u  // the counter runs over its full 16 bits

static volatile uint16_t CaptureNumber;
static volatile uint16_t captureStartValue;
static volatile uint16_t captureEndValue;
static volatile uint32_t Capture;
static volatile uint32_t capturePLuseFrq;
static volatile CaptureCallback inputCaptureCb;
static irqCallback_ts irqCallback_tim2ch2;
static irqCallback_ts irqCallback_tim2ch3;
static irqCallback_ts irqCallback_tim3ch4;

uint32_t pulseTimer_counts(uint16_t start, uint16_t end) {
  // The cast takes the difference modulo 65536, so a counter overflow between the two edges is
  // absorbed: start 65000 and end 500 give 1036 counts.
  const uint32_t counts = (uint16_t)(end - start);
  // A zero difference counts as one whole turn, so pulseTimer_edge never divides by zero.
  return counts != 0u ? counts : PULSE_COUNTER_TURN;
}

// Input capture on `channel` of `tim`, falling edges, every edge, no filter;
// the time base stays at reset: prescaler 1, full 16-bit period.
static void pulseTimer_arm(TIM_TypeDef* tim, uint16_t channel, uint16_t it, uint8_t irq) {
  NVIC_InitTypeDef nvic = {};
  nvic.NVIC_IRQChannel = irq;
  nvic.NVIC_IRQChannelPreemptionPriority = BOARD_CAPTURE_IRQ_PREEMPTION;
  nvic.NVIC_IRQChannelSubPriority = BOARD_CAPTURE_IRQ_SUB;
  nvic.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&nvic);

  TIM_ICInitTypeDef ic = {};
  ic.TIM_Channel = channel;
  ic.TIM_ICPolarity = TIM_ICPolarity_Falling;
  ic.TIM_ICSelection = TIM_ICSelection_DirectTI;
  ic.TIM_ICPrescaler = TIM_ICPSC_DIV1;
  ic.TIM_ICFilter = 0;
  TIM_ICInit(tim, &ic);
  TIM_Cmd(tim, ENABLE);
  TIM_ITConfig(tim, it, ENABLE);
}

void pulseTimerTIM2_CH2_init(CaptureCallback cb) {
  irqCallback_tim2ch2.thisCb = tim2ch2_callback;
  TIM2CC2_callbackRegiste(&irqCallback_tim2ch2);
  RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM2, ENABLE);
  pulseTimer_arm(TIM2, TIM_Channel_2, TIM_IT_CC2, TIM2_IRQn);
  inputCaptureCb = cb;
}

void pulseTimerTIM2_CH3_init(CaptureCallback cb) {
  irqCallback_tim2ch3.thisCb = tim2ch3_callback;
  TIM2CC3_callbackRegiste(&irqCallback_tim2ch3);
  GPIO_InitTypeDef pin = {};
  pin.GPIO_Pin = BOARD_CAPTURE_PIN;
  pin.GPIO_Mode = GPIO_Mode_IPU;
  pin.GPIO_Speed = GPIO_Speed_2MHz;
  GPIO_Init(BOARD_CAPTURE_PORT, &pin);
  GPIO_PinRemapConfig(BOARD_CAPTURE_REMAP, ENABLE);
  RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM2, ENABLE);
  pulseTimer_arm(TIM2, TIM_Channel_3, TIM_IT_CC3, TIM2_IRQn);
  inputCaptureCb = cb;
}

void pulseTimerTIM3_CH4_init(CaptureCallback cb) {
  irqCallback_tim3ch4.thisCb = tim3ch4_callback;
  TIM3CC4_callbackRegiste(&irqCallback_tim3ch4);
  RCC_APB1PeriphClockCmd(RCC_APB1Periph_TIM3, ENABLE);
  pulseTimer_arm(TIM3, TIM_Channel_4, TIM_IT_CC4, TIM3_IRQn);
  inputCaptureCb = cb;
}

void pulseTimerTIM2_CH3_disable(void) {
  TIM_ITConfig(TIM2, TIM_IT_CC3, DISABLE);
}

static void pulseTimer_edge(uint16_t captured) {
  // The first edge of a pair only stores its count. The second edge completes the measurement and
  // resets the pair before the callback runs, so the next edge starts a new pair.
  if (CaptureNumber == 0u) {
    captureStartValue = captured;
    CaptureNumber = 1;
    return;
  }
  captureEndValue = captured;
  Capture = pulseTimer_counts(captureStartValue, captureEndValue);
  capturePLuseFrq = SystemCoreClock / Capture;
  CaptureNumber = 0;
  CaptureCallback cb = inputCaptureCb;
  if (cb != nullptr) cb(captureStartValue, captureEndValue, capturePLuseFrq);
}

void tim2ch2_callback(uint8_t status, uint32_t param) {
  (void)status, (void)param;
  pulseTimer_edge(TIM_GetCapture2(TIM2));
}

void tim2ch3_callback(uint8_t status, uint32_t param) {
  (void)status, (void)param;
  pulseTimer_edge(TIM_GetCapture3(TIM2));
}

void tim3ch4_callback(uint8_t status, uint32_t param) {
  (void)status, (void)param;
  pulseTimer_edge(TIM_GetCapture4(TIM3));
}
