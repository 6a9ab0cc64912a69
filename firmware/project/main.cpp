// Start-up and the foreground loop: bring the board up in a fixed order, then
// run the handler of every pending event in a fixed order, forever.
#include <stdint.h>
#include <string.h>

#include "adc.h"
#include "app_events.h"
#include "app_main.h"
#include "display.h"
#include "event_scheduler.h"
#include "keypad.h"
#include "led_beep.h"
#include "mcu.h"
#include "mcu_handlers.h"
#include "radio_service.h"
#include "rf_tables.h"
#include "rf_test_callback.h"
#include "tim1_base.h"
#include "uart1.h"
#include "ui_enter_callback.h"
#include "user_params.h"

// Firmware version and module name shown on the device-information page.
#ifdef BOOTLOADER_APP
#define SOFT_VERSION 0x11
#else
#define SOFT_VERSION 0x10
#endif
#define MODULE_NAME "QXKitBoard_7105S"

static key_value_te keyPressValue;
static KeyParamExt_ts* getKeyReturn;
static uint16_t eventReturn;
static float present_moduleCurrendValue;
static uint8_t timeCnt_1ms;
static uartPacket_ts uartPackage_Rx;
static uartPacket_ts uart3Packet;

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
  myDisplay_ui_rf_rxPacket_buffer(b->packet, UART_FRAME_SHOWN_BYTES);
  rfTxPacket.len = (uint8_t)b->len;
  memcpy(rfTxPacket.payload, b->packet, rfTxPacket.len);
  myRadio_transmit(&rfTxPacket);
  b->len = 0;
  b->isValid = false;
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
}

// Carrier frequency of the stored settings.
static uint32_t app_frequencyHz(void) {
  return SET_RF_FREQ_HZ(rfBaseFreqList[deviceInfor.chipType], deviceInfor.rfChannel,
                        deviceInfor.channelStep);
}

// The pages, loaded with the stored settings: first screen, settings items
// (ranges and texts), device page.
void app_uiInit(void) {
  const userParams_ts* p = &deviceInfor;
  const uint32_t freq = app_frequencyHz();
  const double freqMHz = (double)(float)freq / 1000000.0;

  myDisplay_init(uiEnterCallback);
  myDisplay_ui_firstUi_setDeviceName(deviceNameList[p->chipType]);
  myDisplay_ui_firstUi_setFreq(freq);
  myDisplay_ui_firstUi_setRfPower(rfTxPowerList[p->txPower]);
#ifndef BOOTLOADER_APP
  myDisplay_ui_firstUi_setRfBr(rfBaudrateList[p->rfBaudrate]);
#endif
  myDisplay_ui_firstUi_setRfRgm(rf_rgm_name[p->rf_regulatorMode]);

  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_TYPE, p->chipType, 0, RF_DEVICE_TYPE_COUNT - 1,
                                    1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_FREQ, p->rfChannel, 0, 255, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_STEP, (int)p->channelStep, 25, 200, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_TXPOWER, p->txPower, 0, RF_TX_POWER_COUNT - 1,
                                    1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_RFBAUDRATE, p->rfBaudrate, 0,
                                    RF_BAUDRATE_COUNT - 1, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_PACKET_LEN, p->packetLen, 1, 255, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_RGM, p->rf_regulatorMode, 0, RF_RGM_COUNT - 1,
                                    1);

  myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%03u->%6.2fMHz", (unsigned)p->rfChannel,
                               freqMHz);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_STEP, "%luHz",
                               (unsigned long)(p->channelStep * RF_STEP_UNIT_HZ));
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TYPE, "%s", deviceNameList[p->chipType]);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_RFBAUDRATE, "%lubps",
                               (unsigned long)rfBaudrateList[p->rfBaudrate]);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TXPOWER, "%ddBm", rfTxPowerList[p->txPower]);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_RGM, "%u->%s", (unsigned)p->rf_regulatorMode,
                               rf_rgm_name[p->rf_regulatorMode]);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_PACKET_LEN, "%u Byte", (unsigned)p->packetLen);

  myDisplay_ui_deviceInfor_setVer(SOFT_VERSION);
  myDisplay_ui_deviceInfor_setModule(MODULE_NAME);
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

  myRadio_setChipType(deviceInfor.chipType);
#ifdef BOOTLOADER_APP
  myRadio_init(0, (void*)rfRx_callback);
#else
  myRadio_init(deviceInfor.rfBaudrate, (void*)rfRx_callback);
#endif
  myRadio_setFrequency(app_frequencyHz());
  myRadio_setTxPower((int8_t)deviceInfor.txPower);
  myRadio_receiver();

  app_uiInit();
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
    myRadio_process();
  }
}
