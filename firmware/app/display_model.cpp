// The page table and the three operations the keys and the 500 ms tick drive.
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "display.h"
#include "display_internal.h"
#include "lcd.h"

// Page numbers run from 1 to 7 (index plus one), which leaves 0 free to mean no link in the table.
#define UI_FIRST_PAGE_NUMBER 1
#define UI_PAGE_NUMBER(index) ((index) + 1)

uiPageUnit_ts uiPageParams[UI_PAGE_ID_MAX];
uiSettingItems_ts uiSettingItems;
// Stays -1 until a page function first records a drawn page.
int8_t uiPageIdAddress = -1;

// Holds the current page number, not the index. Only uiOpenPage changes it, so the first screen is
// current until a link is followed.
static int8_t uiPageCount = UI_FIRST_PAGE_NUMBER;
static enterCallback enterCb = NULL;
// The keys and the blink tick act only on a built table.
static bool uiReady = false;

// Item counts of the pages.
#define UI_FIRST_UI_ITEMS 2
#define UI_MODE_ITEMS 5
#define UI_TX_PACKET_ITEMS 3
#define UI_RX_PACKET_ITEMS 2
#define UI_CONTINUOUS_ITEMS CNT_ITEM_INDEX_MAX_COUNT
#define UI_SETTING_ITEMS SET_ITEM_INDEX_MAX_COUNT

#define UI_MODE_PAGE UI_PAGE_NUMBER(UI_PAGE_ID_ITEM_MODE)
#define UI_LINK TYPE_NEXT_LINK
#define UI_EDIT TYPE_WRITE_TEXT

// The pages by index: driver, items, return link, links, item kinds.
static const uiPageDef_ts uiPageDefs[UI_PAGE_ID_MAX] = {
    {myDisplay_ui_firstUi, UI_FIRST_UI_ITEMS, 0, {UI_MODE_PAGE}, {UI_LINK, TYPE_GERNERL_TEXT}},
    {myDisplay_ui_selectMode,
     UI_MODE_ITEMS,
     0,
     {UI_PAGE_NUMBER(UI_PAGE_ID_TX_PACKET), UI_PAGE_NUMBER(UI_PAGE_ID_RX_PACKET),
      UI_PAGE_NUMBER(UI_PAGE_ID_RF_CONTINUOUS), UI_PAGE_NUMBER(UI_PAGE_ID_SETTING),
      UI_PAGE_NUMBER(UI_PAGE_ID_DEVICE_INFOR)},
     {UI_LINK, UI_LINK, UI_LINK, UI_LINK, UI_LINK}},
    {myDisplay_ui_rf_tx_packet, UI_TX_PACKET_ITEMS, UI_MODE_PAGE, {}, {UI_EDIT, UI_EDIT, UI_EDIT}},
    {myDisplay_ui_rf_rx_packet, UI_RX_PACKET_ITEMS, UI_MODE_PAGE, {}, {UI_EDIT, UI_EDIT}},
    {myDisplay_ui_rf_continuos, UI_CONTINUOUS_ITEMS, UI_MODE_PAGE, {}, {UI_EDIT, UI_EDIT, UI_EDIT}},
    {myDisplay_ui_rf_setting,
     UI_SETTING_ITEMS,
     UI_MODE_PAGE,
     {},
     {UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT, UI_EDIT}},
    {myDisplay_ui_device_infor, 0, UI_MODE_PAGE, {}, {}},
};

// Settings ranges before the application declares its own (max exclusive).
typedef struct {
  int32_t min;
  int32_t max;
  int32_t step;
} uiItemRange_ts;

// Each max is exclusive. TxPower {-9, 21, 1} allows -9..20, and PkLen {1, 256, 5} steps 1, 6, …,
// 251 and then wraps.
static const uiItemRange_ts settingDefaultRange[UI_SETTING_ITEMS] = {
    {0, 4, 1}, {0, 32, 1}, {0, 200, 1}, {-9, 21, 1}, {1, 7, 1},
    {1, 7, 1}, {1, 7, 1},  {1, 7, 1},   {1, 7, 1},   {1, 256, 5},
};

// The text other pages hand over with an item: empty.
static char uiNoText[1];

static bool uiValidPageNumber(int32_t number) {
  return number >= UI_FIRST_PAGE_NUMBER && number <= UI_PAGE_NUMBER(UI_PAGE_ID_MAX - 1);
}

static uiPageUnit_ts* uiCurrentPage(void) {
  return &uiPageParams[uiPageCount - 1];
}

// The index comes from pointer subtraction, so `page` must point into uiPageParams.
static const uiPageDef_ts* uiDefOf(const uiPageUnit_ts* page) {
  return &uiPageDefs[page - uiPageParams];
}

static bool uiIsSettingPage(const uiPageUnit_ts* page) {
  return page == &uiPageParams[UI_PAGE_ID_SETTING];
}

// Only the settings page has item texts; every other page hands the callback the single-byte,
// zero-filled uiNoText.
static char* uiItemText(const uiPageUnit_ts* page, int32_t c) {
  return uiIsSettingPage(page) ? uiSettingItems.itemStringTab[c] : uiNoText;
}

// Rebuilds the table from scratch, so values, cursors and edit states set before a second init are
// lost. uiPageCount and uiPageIdAddress are not touched here.
static void uiBuildTable(void) {
  memset(uiPageParams, 0, sizeof uiPageParams);
  memset(&uiSettingItems, 0, sizeof uiSettingItems);
  // Permanently "editing", so the blink tick flashes the entry mark.
  uiPageParams[UI_PAGE_ID_FIRST_UI].writeStaTab[0] = 1;
  for (int32_t i = 0; i < UI_SETTING_ITEMS; ++i) {
    uiSettingItems.itemMinValueTab[i] = settingDefaultRange[i].min;
    uiSettingItems.itemMaxValueTab[i] = settingDefaultRange[i].max;
    uiSettingItems.itemStepValueTab[i] = settingDefaultRange[i].step;
  }
}

static void uiCallBack(const uiPageUnit_ts* page, int32_t c) {
  if (enterCb == NULL) return;
  // The first argument is the page number (index + 1), matching what links carry.
  enterCb((int)UI_PAGE_NUMBER(page - uiPageParams), (int)c, page->writeStaTab[c],
          (int)page->itemValueTab[c], uiItemText(page, c));
}

// Full-phase redraw of the current page with its own cursor.
static void uiRedraw(void) {
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t c = page->cursorCounting;
  uiDefOf(page)->uiDriver(true, (int)c, page->itemValueTab, uiItemText(page, c));
}

// Switch to another page by number; a link to nowhere leaves things as they are.
static void uiOpenPage(int32_t number) {
  if (!uiValidPageNumber(number)) return;
  uiPageCount = (int8_t)number;
  uiRedraw();
}

// The LCD is started before anything is drawn, and uiReady is set only after the table exists. The
// driver gets NULL tables, which the page functions do not read.
void myDisplay_init(enterCallback cb) {
  myLCD_init();
  uiBuildTable();
  enterCb = cb;
  uiReady = true;
  uiDefOf(uiCurrentPage())->uiDriver(true, 0, NULL, NULL);
}

void myDisplay_change(uint8_t direct) {
  if (!uiReady) return;
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t count = uiDefOf(page)->cursorCount;
  if (count <= 0) return;
  int32_t c = page->cursorCounting;

  // While the cursor item is being edited, the keys change its value instead of moving the cursor.
  if (page->writeStaTab[c] != 0U) {
    // Only settings items have a range; the others stay at 0.
    const bool setting = uiIsSettingPage(page);
    const int32_t step = setting ? uiSettingItems.itemStepValueTab[c] : 0;
    const int32_t min = setting ? uiSettingItems.itemMinValueTab[c] : 0;
    const int32_t max = setting ? uiSettingItems.itemMaxValueTab[c] : 0;
    int32_t value = page->itemValueTab[c];
    if (direct != 0U) {
      // Wraps to the opposite end rather than clamping. With TxPower at 20, up gives 21 >= 21, so
      // the value becomes -9; down from -9 gives -10 < -9, so it becomes 20. Items outside the
      // settings page have step, min and max 0, so their value stays 0.
      value += step;
      if (value >= max) value = min;
    } else {
      value -= step;
      if (value < min) value = max - 1;
    }
    page->itemValueTab[c] = value;
    uiCallBack(page, c);  // on every press, even when the value stayed
  } else if (direct != 0U) {
    // Up moves toward item 0 and wraps to the last item; down wraps from the last item back to 0.
    c = c == 0 ? count - 1 : c - 1;
  } else {
    c = c + 1 >= count ? 0 : c + 1;
  }
  page->cursorCounting = c;
  uiRedraw();
}

void myDisplay_enter(uint8_t direct) {
  if (!uiReady) return;
  uiPageUnit_ts* page = uiCurrentPage();
  const uiPageDef_ts* def = uiDefOf(page);
  const int32_t c = page->cursorCounting;

  if (direct == ENTER_NEXT_PAGE) {
    // The page is redrawn before the callback, so the callback sees the toggled state (1 when
    // editing starts, 0 when it ends).
    if (def->itemTypeTab[c] == TYPE_WRITE_TEXT) {
      page->writeStaTab[c] = page->writeStaTab[c] == 0U ? 1U : 0U;
      uiRedraw();
      uiCallBack(page, c);
    }
    // The new page keeps the cursor it had when last left. A link of 0 opens nothing.
    if (def->itemTypeTab[c] == TYPE_NEXT_LINK) uiOpenPage(def->nextPageIdTab[c]);
  } else if (direct == ENTER_LAST_PAGE) {
    // The first screen and the mode page have no return link, so their edit states survive. This
    // is why the first screen's entry mark keeps blinking.
    if (!uiValidPageNumber(def->lastPageId)) return;
    // Leaving a page ends every edit and running test on it.
    memset(page->writeStaTab, 0, sizeof page->writeStaTab);
    // Only the cursor item is reported, with status 0, before the previous page is shown.
    uiCallBack(page, c);
    uiOpenPage(def->lastPageId);
  }
}

void uiTimerFlash_callBack(void) {
  if (!uiReady) return;
  uiPageUnit_ts* page = uiCurrentPage();
  const int32_t c = page->cursorCounting;
  // Only the item under the cursor blinks. A phase of 0 draws it without highlight.
  if (page->writeStaTab[c] == 0U) return;
  page->writeStatusTab[c] = page->writeStatusTab[c] == 0U ? 1U : 0U;
  uiDefOf(page)->uiDriver(page->writeStatusTab[c] != 0U, (int)c, page->itemValueTab,
                          uiItemText(page, c));
}

void myDisplay_setSettingParamsProfile(uint8_t index, int value, int min, int max, int step) {
  if (index >= UI_SETTING_ITEMS) return;
  uiPageParams[UI_PAGE_ID_SETTING].itemValueTab[index] = value;
  uiSettingItems.itemMinValueTab[index] = min;
  // The caller's max is inclusive; the table keeps it exclusive, so max 20 is stored as 21. The
  // value is stored as given, without checking it against the range.
  uiSettingItems.itemMaxValueTab[index] = max + 1;
  uiSettingItems.itemStepValueTab[index] = step;
}

void myDisplay_setting_loadParams(int index, const char* fmt, ...) {
  if (index < 0 || index >= UI_SETTING_ITEMS || fmt == NULL) return;
  char* text = uiSettingItems.itemStringTab[index];
  va_list args;
  va_start(args, fmt);
  // vsnprintf cuts longer text to 29 characters and always terminates it.
  vsnprintf(text, UI_ITEM_TEXT_SIZE, fmt, args);
  va_end(args);
}

int8_t myDisplay_getPageId(void) {
  return uiPageIdAddress;
}
