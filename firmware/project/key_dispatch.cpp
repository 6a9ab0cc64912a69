/*
 * Turns key events and page-item actions into work. dealKeyPressProccess takes the key result left
 * in getKeyReturn, steps the key machine's repeat, release and long-press states, and moves the
 * display's cursor or pages. uiEnterCallback receives the page model's item actions and routes
 * them by page number to handlers. These post radio test events, set rfCtrlMode and restart the
 * packet counters, or store a setting in deviceInfor, apply it to the radio, refresh its text and
 * schedule the save. keyDispatch_loadSettingItems gives the settings items their ranges and texts
 * from deviceInfor.
 */
#include "key_dispatch.h"

#include "app_events.h"
#include "app_main.h"
#include "display.h"
#include "event_scheduler.h"
#include "fixed_text.h"
#include "led_beep.h"
#include "radio_service.h"
#include "rf_tables.h"
#include "rf_test_ctrl.h"
#include "user_params.h"

// Page numbers the callback gets (page index + 1).
#define PAGE_NUMBER_TX_PACKET (UI_PAGE_ID_TX_PACKET + 1)
#define PAGE_NUMBER_RX_PACKET (UI_PAGE_ID_RX_PACKET + 1)
#define PAGE_NUMBER_CONTINUOUS (UI_PAGE_ID_RF_CONTINUOUS + 1)
#define PAGE_NUMBER_SETTING (UI_PAGE_ID_SETTING + 1)

// Text of a frequency in MHz: as long as a whole settings item, so it is
// never cut where its item would not be.
#define RF_MHZ_TEXT_SIZE UI_ITEM_TEXT_SIZE

// ---- keys ---------------------------------------------------------------------------

// Up and down: one step per stroke with a beep on release; held, a step
// every 30 ms after 300 ms, without beeps.
static void key_upDown(uint8_t direct) {
  // A first press is neither repeating nor released, so it arms both the release and a 300 ms
  // repeat. If the release is reported next, the key beeps and steps once. If the repeat is
  // reported instead, it steps without a beep and re-arms itself at 30 ms.
  if (getCyclicKeySt()) {
    EnableCyclicKey(KEY_REPEAT_PERIOD_MS);
    myDisplay_change(direct);
  } else if (getReleaseKeySt()) {
    beep_shortBeep();
    myDisplay_change(direct);
  } else {
    EnableReleaseKey();
    EnableCyclicKey(KEY_REPEAT_DELAY_MS);
  }
}

// Left, right and OK act once the key is still down at the next step.
static bool key_longPress(void) {
  // The first call arms a 5 ms long-press timer. The next call finds it reported, clears it, arms
  // the release and reports the press. A call in the released state arms nothing, so letting go
  // does not start another press.
  if (getLongKeySt()) {
    clearLongKey();
    EnableReleaseKey();
    return true;
  }
  if (!getReleaseKeySt()) EnableLongKey(KEY_LONG_PRESS_MS);
  return false;
}

void dealKeyPressProccess(void) {
  KeyParamExt_ts* key = getKeyReturn;
  if (key == nullptr || !key->haveKey) return;
  // Cleared before dispatch so each key result is acted on once.
  key->haveKey = false;
  switch (key->value) {
    case TOP_KEY:
      key_upDown(1);
      break;
    case BOTTOM_KEY:
      key_upDown(0);
      break;
    case LEFT_KEY:
      if (key_longPress()) myDisplay_enter(ENTER_LAST_PAGE);
      break;
    case RIGHT_KEY:
      (void)key_longPress();  // no function
      break;
    case OK_KEY:
      if (key_longPress()) {
        beep_shortBeep();
        myDisplay_enter(ENTER_NEXT_PAGE);
      }
      break;
    default:
      break;
  }
}

// ---- settings texts -------------------------------------------------------------------

static void text_freq(void) {
  const uint32_t f = app_frequencyHz();
  // Out of band, the item shows only the channel and the fixed out-of-band text. The display's
  // frequency field is updated in both cases.
  if (myRadio_isFrequencySupported(f)) {
    char mhz[RF_MHZ_TEXT_SIZE];
    fixedText_format(mhz, sizeof mhz, (double)(float)f / RF_HZ_PER_MHZ, 2, 6, FIXED_TEXT_RIGHT);
    myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%03u->%sMHz",
                                 (unsigned)deviceInfor.rfChannel, mhz);
  } else {
    myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%03u->" RF_OUT_OF_BAND_TEXT,
                                 (unsigned)deviceInfor.rfChannel);
  }
  myDisplay_ui_rf_setting_freq(f);
}

static void text_step(void) {
  // The step is shown in Hz, as the stored step times RF_STEP_UNIT_HZ.
  myDisplay_setting_loadParams(SET_ITEM_INDEX_STEP, "%luHz",
                               (unsigned long)(deviceInfor.channelStep * RF_STEP_UNIT_HZ));
}

static void text_type(void) {
  // chipType indexes the name table as it is; edits stay within 0..RF_DEVICE_TYPE_COUNT-1 through
  // the item's profile.
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TYPE, "%s", deviceNameList[deviceInfor.chipType]);
}

static void text_rate(void) {
  const uint32_t br = rfBaudrateList[deviceInfor.rfBaudrate];
  myDisplay_setting_loadParams(SET_ITEM_INDEX_RFBAUDRATE, "%lubps", (unsigned long)br);
  myDisplay_ui_rf_setting_rfBr(br);
}

static void text_power(void) {
  const int8_t dbm = rfTxPowerList[deviceInfor.txPower];
  myDisplay_setting_loadParams(SET_ITEM_INDEX_TXPOWER, "%ddBm", (int)dbm);
  myDisplay_ui_rf_setting_rfPower(dbm);
}

static void text_rgm(void) {
  myDisplay_setting_loadParams(SET_ITEM_INDEX_RGM, "%u->%s", (unsigned)deviceInfor.rf_regulatorMode,
                               rf_rgm_name[deviceInfor.rf_regulatorMode]);
}

static void text_length(void) {
  myDisplay_setting_loadParams(SET_ITEM_INDEX_PACKET_LEN, "%u Byte",
                               (unsigned)deviceInfor.packetLen);
}

static void power_range(void) {
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_TXPOWER, deviceInfor.txPower, 0,
                                    RF_TX_POWER_COUNT - 1, 1);
}

void keyDispatch_loadSettingItems(void) {
  const userParams_ts* p = &deviceInfor;
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_TYPE, p->chipType, 0, RF_DEVICE_TYPE_COUNT - 1,
                                    1);
  // The channel spans the full 8-bit range and the step runs 25..200 in steps of one. The texts
  // below are then built from the same deviceInfor values.
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_FREQ, p->rfChannel, 0, 255, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_STEP, (int)p->channelStep, 25, 200, 1);
  power_range();
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_RFBAUDRATE, p->rfBaudrate, 0,
                                    RF_BAUDRATE_COUNT - 1, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_PACKET_LEN, p->packetLen,
                                    USER_PARAMS_PACKET_LEN_MIN, 255, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_RGM, p->rf_regulatorMode, 0, RF_RGM_COUNT - 1,
                                    1);
  text_freq();
  text_step();
  text_type();
  text_rate();
  text_power();
  text_rgm();
  text_length();
}

// ---- the page model's callback ----------------------------------------------------------

static void enter_txPacket(int item, int status) {
  if (item < 0 || item > (int)RF_PACKET_TX_TXCC) return;
  if (status == 1) {
    // Starting sends the first packet RF_TEST_FIRST_PACKET_MS later, and stopping goes idle at
    // once. Either way the counters restart and packetTxMode records the chosen item.
    setEvent(EVENT_RF_PACKET_TX, true, RF_TEST_FIRST_PACKET_MS);
    rfCtrlMode = RF_CTRL_MODE_PACKET_TX;
  } else {
    setEvent(EVENT_RF_IDLE, false, 0);
    rfCtrlMode = RF_CTRL_MODE_IDLE;
  }
  rfTxCount = 0;
  rfRxCount = 0;
  packetTxMode = (uint8_t)item;
}

static void enter_rxPacket(int item, int status) {
  if (item < 0 || item > (int)RF_PACKET_RX_RXAA) return;
  // Unlike on the transmit page, both start and stop are posted at once.
  event_post(status == 1 ? EVENT_RF_PACKET_RX : EVENT_RF_IDLE);
  rfCtrlMode = status == 1 ? RF_CTRL_MODE_PACKET_RX : RF_CTRL_MODE_IDLE;
  rfTxCount = 0;
  rfRxCount = 0;
  packetRxMode = (uint8_t)item;
}

static void enter_continuous(int item, int status) {
  switch (item) {
    case CNT_ITEM_INDEX_TX:
      // Switching the carrier off leaves the radio in the sensitivity mode.
      event_post(status == 1 ? EVENT_RF_CONTINUOUS_TX : EVENT_RF_CONTINUOUS_RX);
      rfCtrlMode = status == 1 ? RF_CTRL_MODE_CONTINUOUS : RF_CTRL_MODE_IDLE;
      break;
    case CNT_ITEM_INDEX_RX:
      // These two items change only the posted event; rfCtrlMode keeps its value.
      event_post(status == 1 ? EVENT_RF_CONTINUOUS_RX : EVENT_RF_IDLE);
      break;
    case CNT_ITEM_INDEX_TX_MD:
      event_post(status == 1 ? EVENT_RF_CONTINUOUS_TX_MD : EVENT_RF_IDLE);
      break;
    default:
      break;
  }
}

static void enter_setting(int item, int value) {
  userParams_ts* p = &deviceInfor;
  switch (item) {
    case SET_ITEM_INDEX_TYPE:
      // A new chip type re-applies the power, whose range stays the same, and sends the frequency,
      // recomputed from the settings, to the radio.
      p->chipType = (uint8_t)value;
      // The power index keeps its full range in every band.
      power_range();
      myRadio_setTxPower(p->txPower);
      text_power();
      text_type();
      text_freq();
      myRadio_setFrequency(app_frequencyHz());
      break;
    case SET_ITEM_INDEX_FREQ:
      p->rfChannel = (uint8_t)value;
      text_freq();
      myRadio_setFrequency(app_frequencyHz());
      break;
    case SET_ITEM_INDEX_STEP:
      p->channelStep = (uint32_t)value;
      text_step();
      text_freq();
      myRadio_setFrequency(app_frequencyHz());
      break;
    case SET_ITEM_INDEX_TXPOWER:
      p->txPower = (int8_t)value;
      myRadio_setTxPower(p->txPower);
      text_power();
      break;
    case SET_ITEM_INDEX_RFBAUDRATE:
      // The rate, the regulator mode and the packet length are stored and shown here but not sent
      // to the radio.
      p->rfBaudrate = (uint8_t)value;
      text_rate();
      break;
    case SET_ITEM_INDEX_RGM:
      p->rf_regulatorMode = (uint8_t)value;
      text_rgm();
      break;
    case SET_ITEM_INDEX_PACKET_LEN:
      p->packetLen = (uint8_t)value;
      text_length();
      break;
    default:
      // Returning here also skips the save below.
      return;  // items without a setting
  }
  // Every handled change schedules a save SETTINGS_SAVE_DELAY_MS later.
  setEvent(EVENT_TIMEOUT_TO_SAVE_PARAMS, false, SETTINGS_SAVE_DELAY_MS);
}

void uiEnterCallback(int pageId, int cursorCount, int status, int value, const char* text) {
  (void)text;
  switch (pageId) {
    case PAGE_NUMBER_TX_PACKET:
      enter_txPacket(cursorCount, status);
      break;
    case PAGE_NUMBER_RX_PACKET:
      enter_rxPacket(cursorCount, status);
      break;
    case PAGE_NUMBER_CONTINUOUS:
      enter_continuous(cursorCount, status);
      break;
    case PAGE_NUMBER_SETTING:
      // The settings page passes the item's value; the other pages pass its edit status.
      enter_setting(cursorCount, value);
      break;
    default:
      break;
  }
}
