// The application's hook called by the page model whenever an item is
// switched on or off, edited, or left.
#pragma once

// pageId: page number (1..7); cursorCount: item index; status: edit state of
// the item after the action; value: item value; text: item text (unused).
void uiEnterCallback(int pageId, int cursorCount, int status, int value, const char* text);
