// User interface pages: the seven-page table with its items, cursor, value
// editing and navigation, and the drawing of every page and live field.
//
// Two numberings, never mixed: the page index (uiPageIndex_te, 0..6) selects a
// record of the table and is what the page functions record as drawn; the page
// number (index + 1) is what the links, the current page and the first
// argument of the enter callback carry. Page number 0 in a link: no link.
#pragma once

#include <stdint.h>

#define UI_PAGE_ITEMS 10
#define UI_ITEM_TEXT_SIZE 30  // 29 characters and the terminator

typedef enum {
  UI_PAGE_ID_FIRST_UI = 0,
  UI_PAGE_ID_ITEM_MODE = 1,
  UI_PAGE_ID_TX_PACKET = 2,
  UI_PAGE_ID_RX_PACKET = 3,
  UI_PAGE_ID_RF_CONTINUOUS = 4,
  UI_PAGE_ID_SETTING = 5,
  UI_PAGE_ID_DEVICE_INFOR = 6,
  UI_PAGE_ID_MAX = 7,
} uiPageIndex_te;

typedef enum : uint8_t {
  TYPE_GERNERL_TEXT = 0,  // plain text, OK does nothing
  TYPE_WRITE_TEXT = 1,    // OK toggles the edit state
  TYPE_NEXT_LINK = 2,     // OK opens the linked page
} itemType_te;

// Argument of myDisplay_enter; only the first two act.
typedef enum {
  ENTER_NEXT_PAGE = 0,
  ENTER_LAST_PAGE = 1,
  ENTER_CURRENT_PAGE = 2,
  ENTER_RELEASE_PAGE = 3,
} enter_te;

typedef enum {
  MD_ITEM_INDX_TX_PACKET = 0,
  MD_ITEM_INDX_RX_PACKET = 1,
  MD_ITEM_INDX_CONTINUOUS = 2,
  MD_ITEM_INDX_SETTING = 3,
  MD_ITEM_INDX_MAX = 4,  // also the device-information item
} modeItemIndex_te;

typedef enum {
  CNT_ITEM_INDEX_TX = 0,
  CNT_ITEM_INDEX_RX = 1,
  CNT_ITEM_INDEX_TX_MD = 2,
  CNT_ITEM_INDEX_MAX_COUNT = 3,
} continuesItemIndex_te;

typedef enum {
  SET_ITEM_INDEX_TYPE = 0,
  SET_ITEM_INDEX_FREQ = 1,
  SET_ITEM_INDEX_STEP = 2,
  SET_ITEM_INDEX_TXPOWER = 3,
  SET_ITEM_INDEX_RFBAUDRATE = 4,
  SET_ITEM_INDEX_SF = 5,
  SET_ITEM_INDEX_BW = 6,
  SET_ITEM_INDEX_CR = 7,
  SET_ITEM_INDEX_RGM = 8,
  SET_ITEM_INDEX_PACKET_LEN = 9,
  SET_ITEM_INDEX_MAX_COUNT = 10,
} setting_item_index_te;

// Draws a page: highlight phase, cursor index, the page's value table and the
// cursor item's text (the page functions use only the first two).
typedef void (*uiFuntion)(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);

// The application's hook: page number, item index, edit state of the item
// after the action (0/1), item value, item text.
typedef void (*enterCallback)(int pageId, int cursorCount, int status, int value, const char* text);

// What a page is: fixed when the image is built, so it stays in flash.
typedef struct {
  uiFuntion uiDriver;
  int8_t cursorCount;                   // items on the page, 0 = no cursor
  int8_t lastPageId;                    // page number to return to, 0 = none
  int8_t nextPageIdTab[UI_PAGE_ITEMS];  // page number a link item opens
  itemType_te itemTypeTab[UI_PAGE_ITEMS];
} uiPageDef_ts;

// What changes on a page while the board runs. Item texts and value ranges
// belong to the settings page alone (uiSettingItems_ts).
typedef struct {
  int32_t cursorCounting;  // item under the cursor, kept while the page is away
  int32_t itemValueTab[UI_PAGE_ITEMS];
  uint8_t writeStaTab[UI_PAGE_ITEMS];     // 1 while editing or its test runs
  uint8_t writeStatusTab[UI_PAGE_ITEMS];  // blink phase while editing
} uiPageUnit_ts;

// The settings page's item texts and value ranges.
typedef struct {
  char itemStringTab[UI_PAGE_ITEMS][UI_ITEM_TEXT_SIZE];
  int32_t itemStepValueTab[UI_PAGE_ITEMS];
  int32_t itemMinValueTab[UI_PAGE_ITEMS];
  int32_t itemMaxValueTab[UI_PAGE_ITEMS];  // exclusive
} uiSettingItems_ts;

// ---- page model ------------------------------------------------------------

// LCD start-up, page table, callback; then draws the current page.
void myDisplay_init(enterCallback cb);
// Up (non-zero) or down (0): move the cursor, or change the edited value.
void myDisplay_change(uint8_t direct);
// ENTER_NEXT_PAGE (OK) or ENTER_LAST_PAGE (return); other values do nothing.
void myDisplay_enter(uint8_t direct);
// Every 500 ms: blink the item being edited.
void uiTimerFlash_callBack(void);
// Settings item range; `max` is the largest allowed value.
void myDisplay_setSettingParamsProfile(uint8_t index, int value, int min, int max, int step);
// Settings item text, formatted and cut to 29 characters.
void myDisplay_setting_loadParams(int index, const char* fmt, ...)
    __attribute__((__format__(__printf__, 2, 3)));
// Index of the page drawn last, -1 before any.
int8_t myDisplay_getPageId(void);

// ---- page functions (uiFuntion) ---------------------------------------------

void myDisplay_ui_firstUi(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_selectMode(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_rf_tx_packet(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_rf_rx_packet(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_rf_continuos(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_rf_setting(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
void myDisplay_ui_device_infor(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr);
// Two stand-alone pages outside the table (they do not record a page index).
void myDisplay_ui_rf_tx(uint8_t mode);
void myDisplay_ui_rf_rx(uint8_t mode);

// ---- setters: drawn at once (first screen) or stored for a page ----------------

void myDisplay_ui_firstUi_setDeviceName(const char* name);
void myDisplay_ui_firstUi_setFreq(uint32_t freq);
// In place of the frequency when there is none to show.
void myDisplay_ui_firstUi_setFreqText(const char* text);
void myDisplay_ui_firstUi_setRfPower(int power);
void myDisplay_ui_firstUi_setRfRgm(const char* mode);
void myDisplay_ui_firstUi_setRfBr(uint32_t br);
void myDisplay_ui_firstUi_setRfparams(unsigned sf, const char* bw, unsigned cr);
void myDisplay_ui_deviceInfor_setVer(uint8_t ver);
// The text is kept by reference and must stay valid.
void myDisplay_ui_deviceInfor_setModule(const char* moduleName);
void myDisplay_ui_rf_setting_freq(uint32_t freq);
void myDisplay_ui_rf_setting_rfBr(uint32_t br);
void myDisplay_ui_rf_setting_rfPower(int8_t rfPower);
void myDisplay_ui_rf_setting_channelStep(uint32_t channelStep);
void myDisplay_ui_rf_setting_type(const char* type);

// ---- field updaters: draw only while their page is on screen -----------------

// All bits set means no answer came: shows "   OUT".
#define UI_CONSUME_TIME_OUT 0xFFFFFFFFUL

void myDisplay_ui_rf_tx_packet_consumeTime(uint32_t time);
void myDisplay_ui_rf_tx_packet_counts(uint32_t count);
void myDisplay_ui_rf_tx_packet_rate(float rate);
void myDisplay_ui_rf_tx_packet_buffer(const char* buffer);
void myDisplay_ui_rf_tx_packet_ackRssi(int16_t rssi);
void myDisplay_ui_rf_rxPacket_rxCurrent(float current);
void myDisplay_ui_rf_rxPacket_rssi(int16_t rssi);
void myDisplay_ui_rf_rxPacket_count(uint32_t count);
void myDisplay_ui_rf_rxPacket_rate(float rate);
// len 0: buf is text; otherwise the first bytes of buf in hexadecimal.
void myDisplay_ui_rf_rxPacket_buffer(const uint8_t* buf, uint16_t len);
void myDisplay_ui_rf_rxPacket_scroll_buffer(const uint8_t* buf, uint16_t len);
void myDisplay_ui_rf_continuos_txCurrent(float Current);
void myDisplay_ui_rf_continuos_rxRssi(int16_t rssi);
void myDisplay_ui_rf_continuos_rxLen(float rate, uint16_t len);
void myDisplay_ui_rf_continuos_rxErrorRate(float rate);
void myDisplay_ui_rf_continuos_rxContinuousFreq(uint32_t freq);
void myDisplay_ui_rf_rxContinue_scroll_buffer(const uint8_t* buf, uint16_t len);
void myDisplay_ui_rf_continuos_rxPacket(const uint8_t* buf, uint16_t len);
void myDisplay_ui_rf_continuos_rxPacketCount(int status, int count);
void myDisplay_ui_rf_continuos_rxPacketGetCount(int count);
