// Key dispatch and settings application: what each key event means for the
// pages, and what switching, editing or leaving a page item means for the
// tests, the radio and the stored settings.
#pragma once

#include <stdint.h>

#include "keypad.h"

// Key-machine timing, ms.
#define KEY_REPEAT_DELAY_MS 300u  // up/down held this long start repeating
#define KEY_REPEAT_PERIOD_MS 30u  // then one step every
#define KEY_LONG_PRESS_MS 5u      // left/right/OK act at the next 10 ms step
// Delay of the parameter save after the last settings change, ms.
#define SETTINGS_SAVE_DELAY_MS 200u

// Every 10 ms, after the key machine has been stepped.
void dealKeyPressProccess(void);
// The page model's hook: pageId is the page number (1..7), cursorCount the
// item, status its edit state after the action, value its value; text unused.
void uiEnterCallback(int pageId, int cursorCount, int status, int value, const char* text);
// Start-up: the settings items' ranges and texts from the stored settings.
void keyDispatch_loadSettingItems(void);
