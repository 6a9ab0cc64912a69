/*
 * Sets up TIM1 as an up-counting 1 MHz time base. Its update interrupt reaches tim1_callback
 * through the TIM1 interrupt chain, which then calls the single stored client callback.
 */
#include "tim1_base.h"

#include "board_wiring.h"
#include "irq_chains.h"
#include "mcu.h"

// The prescaler divides by its value plus one.
#define TIM1_PRESCALER_1MHZ 71u  // 72 MHz timer clock / 72 = 1 count per us
#define TIM1_PERIOD_MAX 0xFFFFu  // 16-bit auto-reload

static volatile TIM_CALLBACK timCallBack;
static irqCallback_ts myIrqCallback_tim1;

void myTim1_init(uint32_t period_us, TIM_CALLBACK cb) {
  myIrqCallback_tim1.thisCb = tim1_callback;
  // Registered on the chain before the interrupt is enabled, so the first update already finds its
  // node.
  TIM1_callbackRegiste(&myIrqCallback_tim1);

  RCC_APB2PeriphClockCmd(RCC_APB2Periph_TIM1, ENABLE);

  NVIC_InitTypeDef nvic = {};
  nvic.NVIC_IRQChannel = TIM1_UP_IRQn;
  nvic.NVIC_IRQChannelPreemptionPriority = BOARD_TIM1_IRQ_PREEMPTION;
  nvic.NVIC_IRQChannelSubPriority = BOARD_TIM1_IRQ_SUB;
  nvic.NVIC_IRQChannelCmd = ENABLE;
  NVIC_Init(&nvic);

  TIM_TimeBaseInitTypeDef base = {};
  base.TIM_Prescaler = TIM1_PRESCALER_1MHZ;
  base.TIM_CounterMode = TIM_CounterMode_Up;
  // Anything above 65535 is clamped, so the longest interval is 65536 us. A value of 199 gives 200
  // us.
  base.TIM_Period = (uint16_t)(period_us > TIM1_PERIOD_MAX ? TIM1_PERIOD_MAX : period_us);
  base.TIM_ClockDivision = TIM_CKD_DIV1;
  base.TIM_RepetitionCounter = 0;
  TIM_TimeBaseInit(TIM1, &base);

  TIM_ITConfig(TIM1, TIM_IT_Update, ENABLE);
  TIM_Cmd(TIM1, ENABLE);

  // Stored last: updates before this point call nothing.
  timCallBack = cb;
}

void tim1_callback(uint8_t status, uint32_t param) {
  (void)status;
  (void)param;
  // Read once so that the null test and the call use the same value.
  TIM_CALLBACK cb = timCallBack;
  if (cb != nullptr) {
    cb();
  }
}
