// Shared between the page model and the page functions only.
#pragma once

#include <stdint.h>

#include "display.h"

// The page table, by page index: what changes, and the settings items.
extern uiPageUnit_ts uiPageParams[UI_PAGE_ID_MAX];
extern uiSettingItems_ts uiSettingItems;
// Index of the page drawn last in full (-1 before any); kept by the page
// functions, read by the field updaters and myDisplay_getPageId.
extern int8_t uiPageIdAddress;
