// Start-up and the foreground loop: bring the board up in a fixed order, then
// run the handler of every pending event in a fixed order, forever.
#include <stdint.h>
#include <string.h>

#include "adc.h"
#include "app_events.h"
#include "app_main.h"
#include "board_wiring.h"
#include "display.h"
#include "event_scheduler.h"
#include "key_dispatch.h"
#include "keypad.h"
#include "led_beep.h"
#include "mcu.h"
#include "mcu_handlers.h"
#include "radio_service.h"
#include "rf_tables.h"
#include "rf_test_ctrl.h"
#include "tim1_base.h"
#include "uart1.h"
#include "user_params.h"

// Build variants that start one use of PB10 at power-up: TIM2 channel 3
// capture of the chip's demodulated data (the receive-sensitivity image),
// or UART3 as a second serial bridge. PB10 is also UART3's TX, so an image
// has one of them at most.
#if defined(RFKIT_VARIANT_CAPTURE) && defined(RFKIT_VARIANT_UART3)
#error "PB10 is the TIM2 CH3 capture input or the UART3 TX line, not both"
#endif
#if defined(RFKIT_VARIANT_CAPTURE)
#include "pulse_timer.h"
#elif defined(RFKIT_VARIANT_UART3)
#include "aux_serial.h"
#define UART3_BAUDRATE 115200u
#endif
// The second bridge: started by the UART3 image; the object module carries
// it for whoever links the console in, whatever its own start-up does.
#if defined(RFKIT_VARIANT_UART3) || !defined(BOOTLOADER_APP)
#define APP_UART3_BRIDGE 1
#endif

// Firmware version and module name shown on the device-information page.
#ifdef BOOTLOADER_APP
#define SOFT_VERSION 0x11
#else
#define SOFT_VERSION 0x10
#endif
#define MODULE_NAME "QXKitBoard_7105S"

static key_value_te keyPressValue;
KeyParamExt_ts* getKeyReturn;
static uint16_t eventReturn;
static float present_moduleCurrendValue;
static uint8_t timeCnt_1ms;
static volatile uartPacket_ts uartPackage_Rx;
#if defined(APP_UART3_BRIDGE)
// Only a build with the UART3 bridge has a second serial line; elsewhere this
// slot would be RAM that nothing ever fills.
static volatile uartPacket_ts uart3Packet;
#endif
// Free-running milliseconds, for the bridge's wait on the radio.
static volatile uint32_t appTime_ms;

// A serial frame that finds the radio still sending waits in its hand-over
// slot for that transmission to end, at most this long, so it never cuts a
// frame on the air.
#define BRIDGE_WAIT_MAX_MS RF_TEST_FALLBACK_MS

typedef struct {
  volatile uartPacket_ts* slot;
  uint32_t event;
  bool waiting;    // the frame in the slot waits for the radio
  uint32_t since;  // appTime_ms when it started waiting
} uartBridge_ts;

static uartBridge_ts uartBridges[] = {
    {&uartPackage_Rx, EVENT_UART_RECV, false, 0},
#if defined(APP_UART3_BRIDGE)
    {&uart3Packet, EVENT_UART3_RECV, false, 0},
#endif
};
#define BRIDGE_UART1 0
#define BRIDGE_UART3 1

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
    // Held where the packet ended: the loop may notice the end only after
    // a page draw.
    if (myRadio_isOnAir()) rfTxAirTime_ms = rfTxAndGetAckTime_ms;
    appTime_ms++;
    eventDriver();
  }
}

// Interrupt side of the serial bridge: hand the frame to the main loop unless
// the previous one is still waiting (then this one is dropped).
static void uart_handOver(volatile uartPacket_ts* b, uint32_t event, const uint8_t* buf,
                          uint16_t len) {
  if (b->isValid) return;
  if (len > sizeof b->packet) len = sizeof b->packet;
  for (uint16_t i = 0; i < len; i++) b->packet[i] = buf[i];
  b->len = len;
  b->isValid = true;
  event_post(event);
}

void UART1_CALLBACK(uint8_t* buf, uint16_t len) {
  uart_handOver(&uartPackage_Rx, EVENT_UART_RECV, buf, len);
}

#if defined(APP_UART3_BRIDGE)
void UART3_CALLBACK(uint8_t* buf, uint16_t len) {
  uart_handOver(&uart3Packet, EVENT_UART3_RECV, buf, len);
}
#endif

// Send one handed-over serial frame over the air, then release the slot.
static void uart_bridgeStep(uartBridge_ts* br) {
  volatile uartPacket_ts* b = br->slot;
  if (!b->isValid) return;
  if (myRadio_isTransmitting()) {
    if (!br->waiting) {
      br->waiting = true;
      br->since = appTime_ms;
    }
    const uint32_t waited = appTime_ms - br->since;
    if (waited < BRIDGE_WAIT_MAX_MS) {
      setEvent(br->event, false, BRIDGE_WAIT_MAX_MS - waited);  // or the done event
      return;
    }
  }
  br->waiting = false;
  event_clear(br->event);
  const uint8_t len = (uint8_t)b->len;
  for (uint8_t i = 0; i < len; i++) rfTxPacket.payload[i] = b->packet[i];
  rfTxPacket.len = len;
  // The frame's own bytes only: the slot still holds an older, longer one.
  myDisplay_ui_rf_rxPacket_buffer(rfTxPacket.payload,
                                  len < UART_FRAME_SHOWN_BYTES ? len : UART_FRAME_SHOWN_BYTES);
  myRadio_transmit(&rfTxPacket);
  b->len = 0;
  b->isValid = false;
}

void app_bridgeTxDone(void) {
  for (uartBridge_ts& br : uartBridges) {
    if (br.waiting) event_post(br.event);
  }
}

// Module supply current in mA from the sense voltage (50x amplifier, 0.5 ohm).
float app_moduleCurrent_mA(float volts) {
  return (float)((double)(volts / 50.0f) / 0.5 * 1000.0);
}

void app_slowWork(void) {
  float v = myADC_getVoltageValue();
  present_moduleCurrendValue = app_moduleCurrent_mA(v);
  myDisplay_ui_rf_continuos_txCurrent(present_moduleCurrendValue);
  myDisplay_ui_rf_rxPacket_rxCurrent(present_moduleCurrendValue);
  myDisplay_ui_rf_continuos_rxRssi(myRadio_getRssi());
  uiTimerFlash_callBack();
  rfTest_rxStatistics();
}

uint32_t app_frequencyHz(void) {
  return SET_RF_FREQ_HZ(rfBaseFreqList[deviceInfor.chipType], deviceInfor.rfChannel,
                        deviceInfor.channelStep);
}

// The pages, loaded with the stored settings: first screen, settings items
// (ranges and texts), device page.
void app_uiInit(void) {
  const userParams_ts* p = &deviceInfor;
  const uint32_t freq = app_frequencyHz();

  myDisplay_init(uiEnterCallback);
  myDisplay_ui_firstUi_setDeviceName(deviceNameList[p->chipType]);
  if (myRadio_isFrequencySupported(freq)) {
    myDisplay_ui_firstUi_setFreq(freq);
  } else {
    myDisplay_ui_firstUi_setFreqText(RF_OUT_OF_BAND_TEXT);
  }
  myDisplay_ui_firstUi_setRfPower(rfTxPowerList[p->txPower]);
#ifndef BOOTLOADER_APP
  myDisplay_ui_firstUi_setRfBr(rfBaudrateList[p->rfBaudrate]);
#endif
  myDisplay_ui_firstUi_setRfRgm(rf_rgm_name[p->rf_regulatorMode]);
  keyDispatch_loadSettingItems();
  myDisplay_ui_deviceInfor_setVer(SOFT_VERSION);
  myDisplay_ui_deviceInfor_setModule(MODULE_NAME);
}

int main(void) {
#ifdef BOOTLOADER_APP
  SCB->VTOR = (uint32_t)(uintptr_t)__Vectors;
#endif
  NVIC_PriorityGroupConfig(BOARD_NVIC_PRIORITY_GROUP);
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

  myRadio_setChipType(deviceInfor.chipType);
#ifdef BOOTLOADER_APP
  myRadio_init(0, (void*)rfRx_callback);
#else
  myRadio_init(deviceInfor.rfBaudrate, (void*)rfRx_callback);
#endif
  myRadio_setFrequency(app_frequencyHz());
  myRadio_setTxPower((int8_t)deviceInfor.txPower);
  myRadio_receiver();
  // After the radio's pin set-up, which leaves PB10 an input with pull-up.
#if defined(RFKIT_VARIANT_CAPTURE)
  pulseTimerTIM2_CH3_init(pulseTimerCallback);
#elif defined(RFKIT_VARIANT_UART3)
  auxSerial_init(UART3_BAUDRATE, UART3_CALLBACK);
#endif

  app_uiInit();
  beep_longBeep();
  setEvent(EVENT_TIME_CYCLE_10ms, true, APP_KEY_PERIOD_MS);
  setEvent(EVENT_TIME_CYCLE_500ms, true, APP_SLOW_PERIOD_MS);

  for (;;) app_loopPass();
}

void app_loopPass(void) {
  eventReturn = (uint16_t)event_pend();
  if (getEvent(EVENT_TIME_CYCLE_10ms)) {
    getKeyReturn = KeyValueChange(keyPressValue);
    dealKeyPressProccess();
  }
  if (getEvent(EVENT_TIME_CYCLE_500ms)) app_slowWork();
  if (getEvent(EVENT_RF_CONTINUOUS_RX)) rfTest_continuousRx();
  if (getEvent(EVENT_RF_CONTINUOUS_TX)) rfTest_continuousTx();
  if (getEvent(EVENT_RF_CONTINUOUS_TX_MD)) rfTest_continuousTxMd();
  if (getEvent(EVENT_RF_PACKET_TX)) rfTest_packetTx();
  if (getEvent(EVENT_RF_PACKET_RX)) rfTest_packetRx();
  if (getEvent(EVENT_RF_GET_RX_PACKET)) rfTest_gotPacket();
  if (getEvent(EVENT_RF_SHOW_RX_PACKET)) rfTest_showReceived();
  if (getEvent(EVENT_RF_RX_ERROR)) rfTest_rxError();
  if (getEvent(EVENT_RF_IDLE)) rfTest_idle();
  if (getEvent(EVENT_UART_RECV)) uart_bridgeStep(&uartBridges[BRIDGE_UART1]);
#if defined(APP_UART3_BRIDGE)
  if (getEvent(EVENT_UART3_RECV)) uart_bridgeStep(&uartBridges[BRIDGE_UART3]);
#endif
  if (getEvent(EVENT_TIMEOUT_TO_SAVE_PARAMS)) userParams_save();
  keyPressValue = keyScan();
  myRadio_process();
}
