// Drawing of the pages and their live fields. A page draws its frame once per
// visit and then only its items; a field updater draws only while its page is
// on screen, because every LCD byte costs a full bus frame.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "display.h"
#include "display_internal.h"
#include "fixed_text.h"
#include "lcd.h"
#include "lcd_glyphs.h"

// ---- layout -------------------------------------------------------------------

#define UI_TEXT_COLUMN 10    // items and most fields
#define UI_LABEL_COLUMN 5    // labels and fields at the left edge
#define UI_SCROLL_COLUMN 18  // scrolling text lines
#define UI_TITLE_ROW 1
#define UI_BAR_COLUMN 1

#define UI_FIRST_INFO_COLUMN 80   // device name and frequency on the start screen
#define UI_FIRST_VALUE_COLUMN 95  // power and rate on the start screen
#define UI_BANNER_COLUMN 10
#define UI_BANNER_PAGE 11  // the bottom 16 pixel rows
#define UI_LOGO_COLUMN 1
#define UI_LOGO_PAGE 1
#define UI_CONTINUOUS_TX_MD_COLUMN 113

// Blank fills and the settings window.
#define UI_ROW_BLANK_SETTING 22  // spaces that clear a settings row
#define UI_ROW_BLANK_PACKET 24   // spaces that clear a packet row
#define UI_SETTING_ROWS 5
#define UI_SETTING_FIRST_ROW 2
#define UI_SETTING_ROW_CHARS 19
#define UI_SETTING_LABEL_SIZE 20

// Scrolling text lines.
#define UI_SCROLL_LINES 3
#define UI_SCROLL_LINE_SIZE 20
#define UI_SCROLL_ROWS_RX 4          // first text row of the receive page's lines
#define UI_SCROLL_ROWS_CONTINUOUS 5  // first text row of the continuous page's lines
#define UI_SCROLL_LINES_CONTINUOUS 2

// Hexadecimal bytes after "packet=": as many as fit before column 185, the
// last cell marks that more followed.
#define UI_PACKET_PREFIX "packet="
#define UI_PACKET_HEX_BYTES 7
#define UI_PACKET_TEXT_CHARS 16  // visible characters after the prefix

// RSSI values outside (-150, 10) dBm are not measurements.
#define UI_RSSI_MIN_EXCLUSIVE (-150)
#define UI_RSSI_MAX_EXCLUSIVE 10

#define UI_HZ_PER_MHZ 1000000.0f
#define UI_BPS_PER_KBPS 1000.0f
// A number's text: as long as a whole LCD line, so a number is never cut
// where its line would not be.
#define UI_NUMBER_TEXT_SIZE 50

// `value` as printf's %f with `decimals` and `width` would print it.
static const char* uiFixed(char (&text)[UI_NUMBER_TEXT_SIZE], float value, uint8_t decimals,
                           uint8_t width, fixedTextAlign_te align) {
  fixedText_format(text, sizeof text, (double)value, decimals, width, align);
  return text;
}

// ---- state ----------------------------------------------------------------------

// Labels of the settings items; the item's display text follows each.
static const char settingDisplayBuffer[SET_ITEM_INDEX_MAX_COUNT][UI_SETTING_LABEL_SIZE] = {
    "Type:", "Chl:", "Step:", "TxPower:", "RfBr:", "SF:", "BW:", "CR:", "RGMode:", "PkLen:",
};
static char settingCuDisplayBuffer[UI_SETTING_ROWS][UI_SETTING_LABEL_SIZE];
static int oldIndex = 255;

static uint8_t displayBuffer[UI_SCROLL_LINES][UI_SCROLL_LINE_SIZE];

static uint8_t ver_buffer = 0;
static const char* mod_buffer = NULL;
static uint32_t buffer_freq = 0;
static uint32_t rfBr = 0;
static int8_t buffer_rfPower = 0;
static uint32_t buffer_channelStep = 0;
static const char* buffer_type = NULL;

// ---- helpers ----------------------------------------------------------------------

static inverseMode_te uiVideo(bool highlight) {
  return highlight ? IM_INVERSE : IM_NOMALE;
}

static bool uiOnPage(uiPageIndex_te index) {
  return uiPageIdAddress == (int8_t)index;
}

// Draws the frame when the page is newly shown and records it; true if it did.
static bool uiEnterPage(uiPageIndex_te index) {
  if (uiOnPage(index)) return false;
  uiPageIdAddress = (int8_t)index;
  return true;
}

static void uiLeftBar(void) {
  for (int page = 1; page <= MAX_PAGE_COUNT; ++page) myLCD_displayBlock(UI_BAR_COLUMN, page);
}

static void uiFrame(const char* title) {
  myLCD_clearFull();
  uiLeftBar();
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_CENTER, UI_TITLE_ROW, "%s", title);
}

// The items of an item page, each with its own highlight.
typedef struct {
  const char* text;
  int column;
  int row;
} uiItemPlace_ts;

static void uiDrawItems(const uiItemPlace_ts* items, int count, bool flashFlag, int cursor) {
  for (int k = 0; k < count; ++k)
    myLCD_str8x16(uiVideo(flashFlag && cursor == k), items[k].column, items[k].row, "%s",
                  items[k].text);
}

static bool uiRssiValid(int16_t rssi) {
  return rssi > UI_RSSI_MIN_EXCLUSIVE && rssi < UI_RSSI_MAX_EXCLUSIVE;
}

static const char* uiText(const char* text) {
  return text != NULL ? text : "";
}

// "packet=" then the frame on one row: as text (len 0) or in hexadecimal.
static void uiPacketRow(int row, const uint8_t* buf, uint16_t len, bool padText) {
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, row, "%*s", UI_ROW_BLANK_PACKET, "");
  if (buf == NULL) return;
  if (len == 0U) {
    const char* text = (const char*)buf;
    if (padText)
      myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, row, UI_PACKET_PREFIX "%-15.*s",
                    UI_PACKET_TEXT_CHARS, text);
    else
      myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, row, UI_PACKET_PREFIX "%.*s", UI_PACKET_TEXT_CHARS,
                    text);
    return;
  }
  // Two digits per byte on the same row; a '+' says the frame went on.
  char hex[UI_PACKET_HEX_BYTES * 2 + 2];
  const uint16_t shown = len < UI_PACKET_HEX_BYTES ? len : (uint16_t)UI_PACKET_HEX_BYTES;
  static const char digits[] = "0123456789ABCDEF";
  size_t n = 0;
  for (uint16_t i = 0; i < shown; ++i) {
    hex[n++] = digits[buf[i] >> 4];
    hex[n++] = digits[buf[i] & 0x0FU];
  }
  if (len > UI_PACKET_HEX_BYTES) hex[n++] = '+';
  hex[n] = '\0';
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, row, UI_PACKET_PREFIX "%s", hex);
}

// Push one line into the scroll of `lines` lines: up to 20 bytes of buf, up
// to its first zero byte (or `len` bytes when given).
static void uiScrollPush(int lines, const uint8_t* buf, uint16_t len) {
  for (int i = 0; i + 1 < lines; ++i)
    memcpy(displayBuffer[i], displayBuffer[i + 1], UI_SCROLL_LINE_SIZE);
  uint8_t* line = displayBuffer[lines - 1];
  memset(line, 0, UI_SCROLL_LINE_SIZE);
  if (buf == NULL) return;
  for (size_t i = 0; i < UI_SCROLL_LINE_SIZE; ++i) {
    if (len == 0U ? buf[i] == 0U : i >= len) break;
    line[i] = buf[i];
  }
}

static void uiScrollDraw(int lines, int firstRow) {
  for (int i = 0; i < lines; ++i)
    myLCD_str8x16(IM_NOMALE, UI_SCROLL_COLUMN, firstRow + i, "%-15.*s", UI_SCROLL_LINE_SIZE,
                  (const char*)displayBuffer[i]);
}

// ---- page functions ------------------------------------------------------------------

void myDisplay_ui_firstUi(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  if (uiEnterPage(UI_PAGE_ID_FIRST_UI)) {
    // No clear and no bar: the logo, banner and placeholders cover the screen.
    myLCD_16x16(IM_INVERSE, UI_BANNER_COLUMN, UI_BANNER_PAGE, makerBanner_16x16);
    myLCD_displayImage(IM_NOMALE, UI_LOGO_COLUMN, UI_LOGO_PAGE, IMG_SRC_TARNEK);
    myLCD_str8x16(IM_NOMALE, UI_FIRST_INFO_COLUMN, 1, "QX------------");
    myLCD_str8x16(IM_NOMALE, UI_FIRST_VALUE_COLUMN, 2, "Freq.***");
    myLCD_str8x16(IM_NOMALE, UI_FIRST_VALUE_COLUMN, 3, "Pwr.**");
    return;  // the entry mark first shows at the first blink tick
  }
  myLCD_str8x16(uiVideo(flashFlag && agr0 == 0), HORIZONTAL_RIGHT, 5, "ENTER");
}

void myDisplay_ui_selectMode(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  static const uiItemPlace_ts items[] = {
      {"Enter RF Transmiter", UI_TEXT_COLUMN, 1}, {"Enter RF Receiver", UI_TEXT_COLUMN, 2},
      {"Enter RF Continuous", UI_TEXT_COLUMN, 3}, {"Enter RF Setting", UI_TEXT_COLUMN, 4},
      {"Enter Device Infor", UI_TEXT_COLUMN, 5},
  };
  uiPageIdAddress = UI_PAGE_ID_ITEM_MODE;
  myLCD_clearFull();
  uiLeftBar();
  uiDrawItems(items, (int)(sizeof items / sizeof items[0]), flashFlag, agr0);
}

void myDisplay_ui_rf_tx_packet(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  static const uiItemPlace_ts items[] = {
      {"START", HORIZONTAL_RIGHT, 4}, {"TXWA", HORIZONTAL_RIGHT, 5}, {"TXCC", HORIZONTAL_RIGHT, 6}};
  if (uiEnterPage(UI_PAGE_ID_TX_PACKET)) {
    uiFrame("Packet TX");
    myLCD_str8x16(IM_NOMALE, UI_LABEL_COLUMN, 2, "Packet:");
  }
  uiDrawItems(items, (int)(sizeof items / sizeof items[0]), flashFlag, agr0);
}

void myDisplay_ui_rf_rx_packet(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  static const uiItemPlace_ts items[] = {{"START", HORIZONTAL_RIGHT, 5},
                                         {"RXAA", HORIZONTAL_RIGHT, 6}};
  if (uiEnterPage(UI_PAGE_ID_RX_PACKET)) {
    uiFrame("Packet RX");
    myLCD_str8x16(IM_NOMALE, UI_LABEL_COLUMN, 3, "Packet:");
  }
  uiDrawItems(items, (int)(sizeof items / sizeof items[0]), flashFlag, agr0);
}

void myDisplay_ui_rf_continuos(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  static const uiItemPlace_ts items[] = {{"TX", HORIZONTAL_CENTER, 2},
                                         {"RX", HORIZONTAL_CENTER, 3},
                                         {"TX_MD", UI_CONTINUOUS_TX_MD_COLUMN, 2}};
  if (uiEnterPage(UI_PAGE_ID_RF_CONTINUOUS)) {
    uiFrame("Continuous");
    char number[UI_NUMBER_TEXT_SIZE];
    myLCD_str8x16(IM_NOMALE, UI_LABEL_COLUMN, 2, "%sMHz",
                  uiFixed(number, (float)buffer_freq / UI_HZ_PER_MHZ, 2, 6, FIXED_TEXT_RIGHT));
    myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 3, "%skbps",
                  uiFixed(number, (float)rfBr / UI_BPS_PER_KBPS, 3, 7, FIXED_TEXT_RIGHT));
    myLCD_str8x16(IM_NOMALE, UI_LABEL_COLUMN, 3, "%ddBm", (int)buffer_rfPower);
  }
  uiDrawItems(items, (int)(sizeof items / sizeof items[0]), flashFlag, agr0);
}

// Label followed by the item text, cut to the row's 19 characters.
static void uiJoinRow(char* row, const char* label, const char* text) {
  size_t n = 0;
  for (const char* p = label; *p != '\0' && n < UI_SETTING_ROW_CHARS; ++p) row[n++] = *p;
  for (const char* p = text; *p != '\0' && n < UI_SETTING_ROW_CHARS; ++p) row[n++] = *p;
  row[n] = '\0';
}

// One settings row: label and item text, cut to 19 characters. A row
// repainted on its own is followed by blanks up to the full width, so a
// shorter new text leaves no stale characters behind.
static void uiSettingRow(int i, bool highlight, bool clearTail) {
  const int row = UI_SETTING_FIRST_ROW + i;
  myLCD_str8x16(uiVideo(highlight), UI_TEXT_COLUMN, row, "%s", settingCuDisplayBuffer[i]);
  const int len = (int)strlen(settingCuDisplayBuffer[i]);
  if (clearTail && len < UI_SETTING_ROW_CHARS)
    myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN + len * 8, row, "%*s", UI_SETTING_ROW_CHARS - len, "");
}

void myDisplay_ui_rf_setting(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)agr1_ptr, (void)agr2_ptr;
  const bool fresh = uiEnterPage(UI_PAGE_ID_SETTING);
  if (fresh) uiFrame("Setting");

  int cursor = agr0;
  if (cursor < 0 || cursor >= SET_ITEM_INDEX_MAX_COUNT) cursor = 0;
  const int first = cursor < UI_SETTING_ROWS ? 0 : cursor - (UI_SETTING_ROWS - 1);
  const int highlighted = cursor < UI_SETTING_ROWS ? cursor : UI_SETTING_ROWS - 1;

  for (int i = 0; i < UI_SETTING_ROWS; ++i)
    uiJoinRow(settingCuDisplayBuffer[i], settingDisplayBuffer[first + i],
              uiSettingItems.itemStringTab[first + i]);

  if (fresh || cursor != oldIndex) {
    for (int i = 0; i < UI_SETTING_ROWS; ++i)
      myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, UI_SETTING_FIRST_ROW + i, "%*s",
                    UI_ROW_BLANK_SETTING, "");
    for (int i = 0; i < UI_SETTING_ROWS; ++i) uiSettingRow(i, flashFlag && i == highlighted, false);
  } else {
    uiSettingRow(highlighted, flashFlag, true);
  }
  oldIndex = cursor;
}

void myDisplay_ui_device_infor(bool flashFlag, int agr0, int32_t* agr1_ptr, char* agr2_ptr) {
  (void)flashFlag, (void)agr0, (void)agr1_ptr, (void)agr2_ptr;
  if (!uiEnterPage(UI_PAGE_ID_DEVICE_INFOR)) return;
  uiFrame("Infor");
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 2, "TP: %s", uiText(mod_buffer));
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 3, "VER: V%02x", (unsigned)ver_buffer);
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 4, "MD: TARNEK");
}

static void uiTwoLinePage(const char* line1, const char* line2, uint8_t mode) {
  myLCD_clearFull();
  uiLeftBar();
  myLCD_str8x16(uiVideo(mode == 0U), UI_TEXT_COLUMN, 1, "%s", line1);
  myLCD_str8x16(uiVideo(mode == 1U), UI_TEXT_COLUMN, 2, "%s", line2);
}

void myDisplay_ui_rf_tx(uint8_t mode) {
  uiTwoLinePage("Packet TX", "Continuous TX", mode);
}

void myDisplay_ui_rf_rx(uint8_t mode) {
  uiTwoLinePage("Packet RX", "Continuous RX", mode);
}

// ---- setters ----------------------------------------------------------------------------

void myDisplay_ui_firstUi_setDeviceName(const char* name) {
  myLCD_str8x16(IM_NOMALE, UI_FIRST_INFO_COLUMN, 1, "%s", uiText(name));
}

void myDisplay_ui_firstUi_setFreq(uint32_t freq) {
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, UI_FIRST_INFO_COLUMN, 2, "Freq.%sMHz",
                uiFixed(number, (float)freq / UI_HZ_PER_MHZ, 2, 6, FIXED_TEXT_RIGHT));
}

void myDisplay_ui_firstUi_setFreqText(const char* text) {
  myLCD_str8x16(IM_NOMALE, UI_FIRST_INFO_COLUMN, 2, "Freq.%s", uiText(text));
}

void myDisplay_ui_firstUi_setRfPower(int power) {
  myLCD_str8x16(IM_NOMALE, UI_FIRST_VALUE_COLUMN, 3, "Pwr.%ddBm", power);
}

void myDisplay_ui_firstUi_setRfRgm(const char* mode) {
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_CENTER, 5, "%s", uiText(mode));
}

void myDisplay_ui_firstUi_setRfBr(uint32_t br) {
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, UI_FIRST_VALUE_COLUMN, 4, "Br.%skb",
                uiFixed(number, (float)br / UI_BPS_PER_KBPS, 3, 0, FIXED_TEXT_RIGHT));
}

void myDisplay_ui_firstUi_setRfparams(unsigned sf, const char* bw, unsigned cr) {
  myLCD_str8x16(IM_NOMALE, UI_FIRST_VALUE_COLUMN, 4, "s%u %s c%u", sf, uiText(bw), cr);
}

void myDisplay_ui_deviceInfor_setVer(uint8_t ver) {
  ver_buffer = ver;
}

void myDisplay_ui_deviceInfor_setModule(const char* moduleName) {
  mod_buffer = moduleName;
}

void myDisplay_ui_rf_setting_freq(uint32_t freq) {
  buffer_freq = freq;
}

void myDisplay_ui_rf_setting_rfBr(uint32_t br) {
  rfBr = br;
}

void myDisplay_ui_rf_setting_rfPower(int8_t rfPower) {
  buffer_rfPower = rfPower;
}

void myDisplay_ui_rf_setting_channelStep(uint32_t channelStep) {
  buffer_channelStep = channelStep;
}

void myDisplay_ui_rf_setting_type(const char* type) {
  buffer_type = type;
}

// ---- field updaters -------------------------------------------------------------------

void myDisplay_ui_rf_tx_packet_consumeTime(uint32_t time) {
  if (!uiOnPage(UI_PAGE_ID_TX_PACKET)) return;
  if (time == UI_CONSUME_TIME_OUT)
    myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 1, "   OUT");
  else
    myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 1, "%5lums", (unsigned long)time);
}

void myDisplay_ui_rf_tx_packet_counts(uint32_t count) {
  if (!uiOnPage(UI_PAGE_ID_TX_PACKET)) return;
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 2, "%5lu", (unsigned long)count);
}

void myDisplay_ui_rf_tx_packet_rate(float rate) {
  if (!uiOnPage(UI_PAGE_ID_TX_PACKET)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_CENTER, 2, "%s%%",
                uiFixed(number, rate, 1, 5, FIXED_TEXT_RIGHT));
}

void myDisplay_ui_rf_tx_packet_buffer(const char* buffer) {
  if (!uiOnPage(UI_PAGE_ID_TX_PACKET)) return;
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 3, "%s", uiText(buffer));
}

void myDisplay_ui_rf_tx_packet_ackRssi(int16_t rssi) {
  if (!uiOnPage(UI_PAGE_ID_TX_PACKET) || !uiRssiValid(rssi)) return;
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 3, "%04ddBm", (int)rssi);
}

void myDisplay_ui_rf_rxPacket_rxCurrent(float current) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, UI_LABEL_COLUMN, 2, "%smA",
                uiFixed(number, current, 2, 6, FIXED_TEXT_LEFT));
}

void myDisplay_ui_rf_rxPacket_rssi(int16_t rssi) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET) || !uiRssiValid(rssi)) return;
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 2, "%04ddBm", (int)rssi);
}

void myDisplay_ui_rf_rxPacket_count(uint32_t count) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET)) return;
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_CENTER, 3, "%06lu", (unsigned long)count);
}

void myDisplay_ui_rf_rxPacket_rate(float rate) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 3, "%s%%",
                uiFixed(number, rate, 1, 5, FIXED_TEXT_ZERO));
}

void myDisplay_ui_rf_rxPacket_buffer(const uint8_t* buf, uint16_t len) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET)) return;
  uiPacketRow(5, buf, len, true);
}

void myDisplay_ui_rf_rxPacket_scroll_buffer(const uint8_t* buf, uint16_t len) {
  if (!uiOnPage(UI_PAGE_ID_RX_PACKET)) return;
  uiScrollPush(UI_SCROLL_LINES, buf, len);
  uiScrollDraw(UI_SCROLL_LINES, UI_SCROLL_ROWS_RX);
}

void myDisplay_ui_rf_continuos_txCurrent(float Current) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 4, "C=%smA",
                uiFixed(number, Current, 2, 6, FIXED_TEXT_RIGHT));
}

void myDisplay_ui_rf_continuos_rxRssi(int16_t rssi) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 2, "%4d", (int)rssi);
}

void myDisplay_ui_rf_continuos_rxLen(float rate, uint16_t len) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, HORIZONTAL_RIGHT, 4, "%s%% %4d",
                uiFixed(number, rate, 1, 5, FIXED_TEXT_RIGHT), (int)len);
}

void myDisplay_ui_rf_continuos_rxErrorRate(float rate) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  char number[UI_NUMBER_TEXT_SIZE];
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 5, "rate=%s%%",
                uiFixed(number, rate, 2, 6, FIXED_TEXT_RIGHT));
}

void myDisplay_ui_rf_continuos_rxContinuousFreq(uint32_t freq) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 6, "freq=%6lu", (unsigned long)freq);
}

void myDisplay_ui_rf_rxContinue_scroll_buffer(const uint8_t* buf, uint16_t len) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  uiScrollPush(UI_SCROLL_LINES_CONTINUOUS, buf, len);
  uiScrollDraw(UI_SCROLL_LINES_CONTINUOUS, UI_SCROLL_ROWS_CONTINUOUS);
}

void myDisplay_ui_rf_continuos_rxPacket(const uint8_t* buf, uint16_t len) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  uiPacketRow(6, buf, len, false);
}

void myDisplay_ui_rf_continuos_rxPacketCount(int status, int count) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 5, "count=%d sta=%d", count, status);
}

void myDisplay_ui_rf_continuos_rxPacketGetCount(int count) {
  if (!uiOnPage(UI_PAGE_ID_RF_CONTINUOUS)) return;
  myLCD_str8x16(IM_NOMALE, UI_TEXT_COLUMN, 6, "rx count=%d", count);
}
