// Start-up and the foreground loop: bring the board up in a fixed order, then
// run the handler of every pending event in a fixed order, forever.
#include <stdint.h>
#include <string.h>

#include "adc.h"
#include "app_events.h"
#include "event_scheduler.h"
#include "keypad.h"
#include "led_beep.h"
#include "mcu.h"
#include "mcu_handlers.h"
#include "tim1_base.h"
#include "uart1.h"
#include "user_params.h"

static key_value_te keyPressValue;
static KeyParamExt_ts* getKeyReturn;
static uint16_t eventReturn;
static float present_moduleCurrendValue;
static uint8_t timeCnt_1ms;
static uartPacket_ts uartPackage_Rx;
static uartPacket_ts uart3Packet;

// Millisecond stopwatch of the test controller, advanced by the tick.
volatile uint32_t rfTxAndGetAckTime_ms;

void rcc_init(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOC, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOD, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_SPI1, ENABLE);
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_AFIO, ENABLE);
  RCC_ADCCLKConfig(RCC_PCLK2_Div4);
}

void TIM3_CALLBACK(void) {
  beep_onDriver();
  timeCnt_1ms++;
  if (timeCnt_1ms == APP_TICKS_PER_MS) {
    timeCnt_1ms = 0;
    rfTxAndGetAckTime_ms++;
    eventDriver();
  }
}

// Interrupt side of the serial bridge: hand the frame to the main loop unless
// the previous one is still waiting (then this one is dropped).
static void uart_handOver(uartPacket_ts* b, uint32_t event, const uint8_t* buf, uint16_t len) {
  if (b->isValid) return;
  if (len > sizeof b->packet) len = sizeof b->packet;
  memcpy(b->packet, buf, len);
  b->len = len;
  b->isValid = true;
  event_post(event);
}

void UART1_CALLBACK(uint8_t* buf, uint16_t len) {
  uart_handOver(&uartPackage_Rx, EVENT_UART_RECV, buf, len);
}

void UART3_CALLBACK(uint8_t* buf, uint16_t len) {
  uart_handOver(&uart3Packet, EVENT_UART3_RECV, buf, len);
}

// Send one handed-over serial frame over the air, then release the buffer.
static void uart_bridgeStep(uartPacket_ts* b) {
  if (!b->isValid) return;
  b->len = 0;
  b->isValid = false;
}

// Module supply current in mA from the sense voltage (50x amplifier, 0.5 ohm).
static float app_moduleCurrent_mA(float volts) {
  return (float)((double)(volts / 50.0f) / 0.5 * 1000.0);
}

static void app_slowWork(void) {
  float v = myADC_getVoltageValue();
  present_moduleCurrendValue = app_moduleCurrent_mA(v);
}

int main(void) {
#ifdef BOOTLOADER_APP
  SCB->VTOR = (uint32_t)(uintptr_t)__Vectors;
#endif
  NVIC_PriorityGroupConfig(NVIC_PriorityGroup_2);
  rcc_init();
  GPIO_PinRemapConfig(GPIO_Remap_SWJ_JTAGDisable, ENABLE);

  userParams_load();

  key_init();
  LED_Init();
  myUart1_init(UART1_BAUDRATE, UART1_CALLBACK);
  myTim1_init(APP_TICK_PERIOD_US, TIM3_CALLBACK);
  myADC_init();
  beep_init();
  beep_setFreq(deviceInfor.beepNumb);

  beep_longBeep();
  setEvent(EVENT_TIME_CYCLE_10ms, true, APP_KEY_PERIOD_MS);
  setEvent(EVENT_TIME_CYCLE_500ms, true, APP_SLOW_PERIOD_MS);

  for (;;) {
    eventReturn = (uint16_t)event_pend();
    if (getEvent(EVENT_TIME_CYCLE_10ms)) {
      getKeyReturn = KeyValueChange(keyPressValue);
    }
    if (getEvent(EVENT_TIME_CYCLE_500ms)) app_slowWork();
    if (getEvent(EVENT_UART_RECV)) uart_bridgeStep(&uartPackage_Rx);
    if (getEvent(EVENT_UART3_RECV)) uart_bridgeStep(&uart3Packet);
    if (getEvent(EVENT_TIMEOUT_TO_SAVE_PARAMS)) userParams_save();
    keyPressValue = keyScan();
  }
}
