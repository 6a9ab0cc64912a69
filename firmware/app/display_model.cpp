// The page table and the three operations the keys and the 500 ms tick drive.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "display.h"
#include "display_internal.h"
#include "lcd.h"

#define UI_FIRST_PAGE_NUMBER 1
#define UI_PAGE_NUMBER(index) ((index) + 1)

uiPageUnit_ts uiPageParams[UI_PAGE_ID_MAX];
int8_t uiPageIdAddress = -1;

static int8_t uiPageCount = UI_FIRST_PAGE_NUMBER;
static enterCallback enterCb = NULL;

// Item counts of the pages as the table is built.
#define UI_FIRST_UI_ITEMS 2
#define UI_MODE_ITEMS 5
#define UI_TX_PACKET_ITEMS 3
#define UI_RX_PACKET_ITEMS 2
#define UI_CONTINUOUS_ITEMS CNT_ITEM_INDEX_MAX_COUNT
#define UI_SETTING_ITEMS SET_ITEM_INDEX_MAX_COUNT

// Settings ranges before the application declares its own (max exclusive).
typedef struct {
  int32_t min;
  int32_t max;
  int32_t step;
} uiItemRange_ts;

static const uiItemRange_ts settingDefaultRange[UI_SETTING_ITEMS] = {
    {0, 4, 1}, {0, 32, 1}, {0, 200, 1}, {-9, 21, 1}, {1, 7, 1},
    {1, 7, 1}, {1, 7, 1},  {1, 7, 1},   {1, 7, 1},   {1, 256, 5},
};

static bool uiValidPageNumber(int32_t number) {
  return number >= UI_FIRST_PAGE_NUMBER && number <= UI_PAGE_NUMBER(UI_PAGE_ID_MAX - 1);
}

static uiPageUnit_ts* uiCurrentPage(void) {
  return &uiPageParams[uiPageCount - 1];
}

static void uiSetupPage(uiPageIndex_te index, uiFuntion driver, int32_t items, itemType_te type,
                        int32_t returnTo) {
  uiPageUnit_ts* page = &uiPageParams[index];
  page->id = UI_PAGE_NUMBER(index);
  page->uiDriver = driver;
  page->cursorCount = items;
  page->cursorCounting = 0;
  page->lastPageIdTab[0] = returnTo;
  for (int32_t i = 0; i < items; ++i) page->itemTypeTab[i] = type;
}

static void uiBuildTable(void) {
  memset(uiPageParams, 0, sizeof uiPageParams);
  const int32_t modePage = UI_PAGE_NUMBER(UI_PAGE_ID_ITEM_MODE);

  uiSetupPage(UI_PAGE_ID_FIRST_UI, myDisplay_ui_firstUi, UI_FIRST_UI_ITEMS, TYPE_GERNERL_TEXT, 0);
  uiPageUnit_ts* first = &uiPageParams[UI_PAGE_ID_FIRST_UI];
  first->itemTypeTab[0] = TYPE_NEXT_LINK;
  first->nextPageIdTab[0] = modePage;
  // Permanently "editing", so the blink tick flashes the entry mark.
  first->writeStaTab[0] = 1;

  uiSetupPage(UI_PAGE_ID_ITEM_MODE, myDisplay_ui_selectMode, UI_MODE_ITEMS, TYPE_NEXT_LINK, 0);
  for (int32_t i = 0; i < UI_MODE_ITEMS; ++i)
    uiPageParams[UI_PAGE_ID_ITEM_MODE].nextPageIdTab[i] = UI_PAGE_NUMBER(UI_PAGE_ID_TX_PACKET + i);

  uiSetupPage(UI_PAGE_ID_TX_PACKET, myDisplay_ui_rf_tx_packet, UI_TX_PACKET_ITEMS, TYPE_WRITE_TEXT,
              modePage);
  uiSetupPage(UI_PAGE_ID_RX_PACKET, myDisplay_ui_rf_rx_packet, UI_RX_PACKET_ITEMS, TYPE_WRITE_TEXT,
              modePage);
  uiSetupPage(UI_PAGE_ID_RF_CONTINUOUS, myDisplay_ui_rf_continuos, UI_CONTINUOUS_ITEMS,
              TYPE_WRITE_TEXT, modePage);
  uiSetupPage(UI_PAGE_ID_SETTING, myDisplay_ui_rf_setting, UI_SETTING_ITEMS, TYPE_WRITE_TEXT,
              modePage);
  uiPageUnit_ts* setting = &uiPageParams[UI_PAGE_ID_SETTING];
  for (int32_t i = 0; i < UI_SETTING_ITEMS; ++i) {
    setting->itemMinValueTab[i] = settingDefaultRange[i].min;
    setting->itemMaxValueTab[i] = settingDefaultRange[i].max;
    setting->itemStepValueTab[i] = settingDefaultRange[i].step;
  }
  uiSetupPage(UI_PAGE_ID_DEVICE_INFOR, myDisplay_ui_device_infor, 0, TYPE_GERNERL_TEXT, modePage);
}

static void uiCallBack(const uiPageUnit_ts* page, int32_t c) {
  if (enterCb == NULL) return;
  enterCb((int)page->id, (int)c, page->writeStaTab[c], (int)page->itemValueTab[c],
          page->itemStringTab[c]);
}

// Full-phase redraw of the current page with its own cursor.
static void uiRedraw(void) {
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t c = page->cursorCounting;
  if (page->uiDriver != NULL)
    page->uiDriver(true, (int)c, page->itemValueTab, page->itemStringTab[c]);
}

// Switch to another page by number; a link to nowhere leaves things as they are.
static void uiOpenPage(int32_t number) {
  if (!uiValidPageNumber(number)) return;
  uiPageCount = (int8_t)number;
  uiRedraw();
}

void myDisplay_init(enterCallback cb) {
  myLCD_init();
  uiBuildTable();
  enterCb = cb;
  uiPageUnit_ts* page = uiCurrentPage();
  if (page->uiDriver != NULL) page->uiDriver(true, 0, NULL, NULL);
}

void myDisplay_change(uint8_t direct) {
  uiPageUnit_ts* page = uiCurrentPage();
  if (page->cursorCount <= 0) return;
  int32_t c = page->cursorCounting;

  if (page->writeStaTab[c] != 0U) {
    int32_t value = page->itemValueTab[c];
    if (direct != 0U) {
      value += page->itemStepValueTab[c];
      if (value >= page->itemMaxValueTab[c]) value = page->itemMinValueTab[c];
    } else {
      value -= page->itemStepValueTab[c];
      if (value < page->itemMinValueTab[c]) value = page->itemMaxValueTab[c] - 1;
    }
    page->itemValueTab[c] = value;
    uiCallBack(page, c);  // on every press, even when the value stayed
  } else if (direct != 0U) {
    c = c == 0 ? page->cursorCount - 1 : c - 1;
  } else {
    c = c + 1 >= page->cursorCount ? 0 : c + 1;
  }
  page->cursorCounting = c;
  uiRedraw();
}

void myDisplay_enter(uint8_t direct) {
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t c = page->cursorCounting;

  if (direct == ENTER_NEXT_PAGE) {
    if (page->itemTypeTab[c] == TYPE_WRITE_TEXT) {
      page->writeStaTab[c] = page->writeStaTab[c] == 0U ? 1U : 0U;
      uiRedraw();
      uiCallBack(page, c);
    }
    if (page->itemTypeTab[c] == TYPE_NEXT_LINK) uiOpenPage(page->nextPageIdTab[c]);
  } else if (direct == ENTER_LAST_PAGE) {
    if (!uiValidPageNumber(page->lastPageIdTab[0])) return;
    // Leaving a page ends every edit and running test on it.
    memset(page->writeStaTab, 0, sizeof page->writeStaTab);
    uiCallBack(page, c);
    uiOpenPage(page->lastPageIdTab[0]);
  }
}

void uiTimerFlash_callBack(void) {
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t c = page->cursorCounting;
  if (page->writeStaTab[c] == 0U) return;
  page->writeStatusTab[c] = page->writeStatusTab[c] == 0U ? 1U : 0U;
  if (page->uiDriver != NULL)
    page->uiDriver(page->writeStatusTab[c] != 0U, (int)c, page->itemValueTab,
                   page->itemStringTab[c]);
}

void myDisplay_setSettingParamsProfile(uint8_t index, int value, int min, int max, int step) {
  if (index >= UI_SETTING_ITEMS) return;
  uiPageUnit_ts* page = &uiPageParams[UI_PAGE_ID_SETTING];
  page->itemValueTab[index] = value;
  page->itemMinValueTab[index] = min;
  page->itemMaxValueTab[index] = max + 1;
  page->itemStepValueTab[index] = step;
}

void myDisplay_setting_loadParams(int index, const char* fmt, ...) {
  if (index < 0 || index >= UI_SETTING_ITEMS || fmt == NULL) return;
  char* text = uiPageParams[UI_PAGE_ID_SETTING].itemStringTab[index];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, UI_ITEM_TEXT_SIZE, fmt, args);
  va_end(args);
}

int8_t myDisplay_getPageId(void) {
  return uiPageIdAddress;
}
