// Seed of the key dispatch: starting and stopping tests from their pages and
// applying edited settings belong here. Until they do, entering, editing and
// leaving items changes nothing outside the pages themselves.
#include "ui_enter_callback.h"

void uiEnterCallback(int pageId, int cursorCount, int status, int value, const char* text) {
  (void)pageId, (void)cursorCount, (void)status, (void)value, (void)text;
}
