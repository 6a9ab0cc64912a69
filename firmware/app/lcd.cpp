#include "lcd.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "board_wiring.h"
#include "delay.h"
#include "lcd_glyphs.h"
#include "mcu.h"

// ---- board wiring ---------------------------------------------------------

#define LCD_PORT BOARD_LCD_PORT
#define LCD_PIN_CONTROL BOARD_LCD_PIN_CONTROL
#define LCD_PIN_RESET BOARD_LCD_PIN_RESET
#define LCD_PIN_CLOCK BOARD_LCD_PIN_CLOCK
#define LCD_PIN_DATA BOARD_LCD_PIN_DATA

// ---- controller geometry and timing ---------------------------------------

// Display page n is controller page n + 7 (the panel shows pages 8..19).
#define LCD_PAGE_OFFSET 7
// Text glyphs stop short of the last column, so right-aligned text ends at 191.
#define LCD_TEXT_LAST_COLUMN (MAX_COLUMN_COUNT - 1)
#define LCD_GLYPH_8X16_WIDTH 8
#define LCD_GLYPH_16X16_WIDTH 16
#define LCD_BLOCK_WINDOW_WIDTH 8
#define LCD_BLOCK_BYTES 4
#define LCD_SCREEN_CENTRE (MAX_COLUMN_COUNT / 2)

#define LCD_RESET_PULSE_US 100
#define LCD_SETTLE_US 10000  // after reset, after power control, after display on

#define LCD_TEXT_BUFFER_SIZE 52
#define LCD_TEXT_FORMAT_LIMIT 50  // at most 49 characters

// Start-up values of the controller.
#define LCD_VOP_START 250
#define LCD_POWER_CONTROL_VALUE 0x0B

static const uint8_t lcdOffsetVoltage[] = {0x00, 0x01, 0x03};
static const uint8_t lcdScanDirection[] = {0x00, 0xA6};
static const uint8_t lcdDisplayControl[] = {0x00, 0x9F, 0x20};
#define LCD_VOP_CONTROL_VALUE 0x9F
#define LCD_INIT_FIRST_PAGE 0x00
#define LCD_INIT_LAST_PAGE 0x14  // controller pages 0..20
#define LCD_INIT_FIRST_COLUMN 0x00
#define LCD_INIT_LAST_COLUMN 0xFF

// ---- link state -------------------------------------------------------------

// Last command byte sent: a command-page selector already in force is skipped.
static uint8_t commandType = 0;

static imageParams_ts imageParams[LCD_IMAGE_SLOTS];

// ---- serial link --------------------------------------------------------------

// The controller only needs minimum times; the busy-wait delays give real time.
static void myLCD_delay(uint32_t us) {
  delay10us((us + 9U) / 10U);
}

static void lcdPin(uint16_t pin, uint8_t high) {
  GPIO_WriteBit(LCD_PORT, pin, high ? Bit_SET : Bit_RESET);
}

// One frame: address, control byte, one byte. The platform clocks it out
// (start, MSB first, an acknowledge clock a byte, stop), its pin writes
// at least 200 ns apart.
static void lcdFrame(uint8_t control, uint8_t byte) {
  const uint8_t frame[] = {LCD_DEVICE_ADDR, control, byte};
  GPIO_TwoWireFrame(LCD_PORT, LCD_PIN_CLOCK, LCD_PIN_DATA, frame, (uint8_t)sizeof frame);
}

static void myLCD_transfer_command(uint8_t command) {
  commandType = command;
  lcdFrame(LCD_CONTROL_COMMAND, command);
}

static void myLCD_transfer_data(uint8_t data) {
  lcdFrame(LCD_CONTROL_DATA, data);
}

static void myLCD_setCommandType(commandType_te type) {
  if (commandType != (uint8_t)type) myLCD_transfer_command((uint8_t)type);
}

static void lcdSendData(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) myLCD_transfer_data(data[i]);
}

// ---- public operations ----------------------------------------------------------

void myLCD_displayAddress(int x, int y, int x_total, int y_total) {
  myLCD_setCommandType(CMDT_EXT_CMD1);
  myLCD_transfer_command(LCD_CMD_CLUMN_ADDR_SETTING);
  myLCD_transfer_data((uint8_t)(x - 1));
  myLCD_transfer_data((uint8_t)(x + x_total - 2));
  myLCD_transfer_command(LCD_CMD_PAGE_ADDR_SETTING);
  myLCD_transfer_data((uint8_t)(y + LCD_PAGE_OFFSET));
  myLCD_transfer_data((uint8_t)(y + y_total + LCD_PAGE_OFFSET - 1));
  myLCD_transfer_command(LCD_CMD_WRITE_DISPLAY_DATA);
}

void myLCD_clearFull(void) {
  myLCD_displayAddress(1, 1, MAX_COLUMN_COUNT, MAX_PAGE_COUNT);
  for (int i = 0; i < MAX_COLUMN_COUNT * MAX_PAGE_COUNT; ++i) myLCD_transfer_data(0x00);
}

void myLCD_setVop(uint16_t value) {
  value &= MAX_LCD_VOP_VALUE;
  myLCD_transfer_command(CMDT_EXT_CMD1);
  myLCD_transfer_command(LCD_CMD_SET_VOP);
  myLCD_transfer_data((uint8_t)(value & 0x3FU));
  myLCD_transfer_data((uint8_t)(value >> 6));
}

void myLCD_diplayMode(displayMode_te mode) {
  myLCD_setCommandType(CMDT_EXT_CMD1);
  myLCD_transfer_command(LCD_CMD_DISPLAY_MODE);
  myLCD_transfer_data((uint8_t)mode);
}

void myLCD_init(void) {
  GPIO_InitTypeDef pins;
  pins.GPIO_Pin = LCD_PIN_CONTROL | LCD_PIN_DATA | LCD_PIN_CLOCK | LCD_PIN_RESET;
  pins.GPIO_Speed = GPIO_Speed_50MHz;
  pins.GPIO_Mode = GPIO_Mode_Out_PP;
  GPIO_Init(LCD_PORT, &pins);
  // Idle the bus high so the first start condition is a clean one.
  lcdPin(LCD_PIN_CLOCK, 1);
  lcdPin(LCD_PIN_DATA, 1);

  lcdPin(LCD_PIN_CONTROL, 1);
  lcdPin(LCD_PIN_RESET, 0);
  myLCD_delay(LCD_RESET_PULSE_US);
  lcdPin(LCD_PIN_RESET, 1);
  myLCD_delay(LCD_SETTLE_US);

  myLCD_setCommandType(CMDT_EXT_CMD1);
  myLCD_transfer_command(LCD_CMD_POWER_SAVE_OFF);

  myLCD_setCommandType(CMDT_EXT_CMD2);
  myLCD_transfer_command(LCD_CMD_VOP_CONTROL_DEC0_04);
  myLCD_transfer_data(LCD_VOP_CONTROL_VALUE);
  myLCD_transfer_command(LCD_CMD_SET_LCD_OFFSET_VOL);
  lcdSendData(lcdOffsetVoltage, sizeof lcdOffsetVoltage);

  myLCD_setCommandType(CMDT_EXT_CMD1);
  myLCD_transfer_command(LCD_CMD_DATA_FORMAT_D7_D0);
  myLCD_transfer_command(LCD_CMD_PAGE_ADDR_SETTING);
  myLCD_transfer_data(LCD_INIT_FIRST_PAGE);
  myLCD_transfer_data(LCD_INIT_LAST_PAGE);
  myLCD_transfer_command(LCD_CMD_CLUMN_ADDR_SETTING);
  myLCD_transfer_data(LCD_INIT_FIRST_COLUMN);
  myLCD_transfer_data(LCD_INIT_LAST_COLUMN);
  myLCD_transfer_command(LCD_CMD_SCAN_DIRECTION);
  lcdSendData(lcdScanDirection, sizeof lcdScanDirection);
  myLCD_transfer_command(LCD_CMD_DISPLAY_CONTROL);
  lcdSendData(lcdDisplayControl, sizeof lcdDisplayControl);

  myLCD_diplayMode(DM_MONO_MODE);
  myLCD_setVop(LCD_VOP_START);

  myLCD_transfer_command(LCD_CMD_POWER_CONTROL);
  myLCD_transfer_data(LCD_POWER_CONTROL_VALUE);
  myLCD_delay(LCD_SETTLE_US);

  myLCD_transfer_command(LCD_CMD_DISPLAY_ON);
  myLCD_delay(LCD_SETTLE_US);

  myLCD_clearFull();

  imageParams[IMG_SRC_TARNEK].width = LCD_LOGO_WIDTH;
  imageParams[IMG_SRC_TARNEK].heigth = LCD_LOGO_HEIGHT;
  imageParams[IMG_SRC_TARNEK].imageSrc = tarnekLogo94_68;
}

// One 8x16 glyph at column x, text row `row`. Bytes go out while they land on
// the panel; at the first one that would not, the rest of the glyph is
// dropped (so a glyph cut at the right edge loses its lower half too).
static void lcdGlyph8x16(uint8_t mask, int x, int row, const uint8_t* glyph) {
  const int upperPage = 2 * row - 1;
  if (x < 1 || x > LCD_TEXT_LAST_COLUMN || upperPage < 1 || upperPage > MAX_PAGE_COUNT) return;
  myLCD_displayAddress(x, upperPage, LCD_GLYPH_8X16_WIDTH, 2);
  for (int i = 0; i < LCD_GLYPH_8X16_BYTES; ++i) {
    const int column = x + i % LCD_GLYPH_8X16_WIDTH;
    const int page = upperPage + i / LCD_GLYPH_8X16_WIDTH;
    if (column > LCD_TEXT_LAST_COLUMN || page > MAX_PAGE_COUNT) return;
    myLCD_transfer_data((uint8_t)(glyph[i] ^ mask));
  }
}

void myLCD_8x16(inverseMode_te inverseMode, int column, int page, const char* text) {
  if (text == NULL) return;
  const uint8_t mask = inverseMode == IM_INVERSE ? 0xFFU : 0x00U;
  int x = column;
  for (const char* p = text; *p != '\0'; ++p) {
    const uint8_t c = (uint8_t)*p;
    if (c < LCD_ASCII_FIRST || c > LCD_ASCII_LAST) continue;
    lcdGlyph8x16(mask, x, page, &ascii_table_8x16[(c - LCD_ASCII_FIRST) * LCD_GLYPH_8X16_BYTES]);
    x += LCD_GLYPH_8X16_WIDTH;
    if (x > MAX_COLUMN_COUNT) break;
  }
}

void myLCD_str8x16(inverseMode_te inverseMode, int column, int page, const char* fmt, ...) {
  char buffer[LCD_TEXT_BUFFER_SIZE];
  memset(buffer, 0, sizeof buffer);
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, LCD_TEXT_FORMAT_LIMIT, fmt, args);
  va_end(args);

  const int width = (int)strlen(buffer) * LCD_GLYPH_8X16_WIDTH;
  switch (column) {
    case HORIZONTAL_LEFT:
      column = 1;
      break;
    case HORIZONTAL_CENTER:
      column = LCD_SCREEN_CENTRE - width / 2;
      break;
    case HORIZONTAL_RIGHT:
      column = MAX_COLUMN_COUNT - width;
      break;
    default:
      break;
  }
  myLCD_8x16(inverseMode, column, page, buffer);
}

// Index of the code pair (first, second) in the banner table, or -1.
static int lcdBannerGlyph(uint8_t first, uint8_t second) {
  for (int n = 0; n < LCD_BANNER_GLYPHS; ++n) {
    const uint8_t a = Chinese_text_16x16[2 * n];
    const uint8_t b = Chinese_text_16x16[2 * n + 1];
    if (a <= LCD_DOUBLE_BYTE_MIN || b <= LCD_DOUBLE_BYTE_MIN) break;
    if (a == first && b == second) return n;
  }
  return -1;
}

void myLCD_16x16(inverseMode_te inverseMode, uint8_t column, uint8_t page, const uint8_t* text) {
  // Both pages of a glyph must be on the panel.
  if (text == NULL || column < 1 || page < 1 || page + 1 > MAX_PAGE_COUNT) return;
  const uint8_t mask = inverseMode == IM_INVERSE ? 0xFFU : 0x00U;
  int x = column;
  size_t i = 0;
  // Stop at the right edge rather than let the column wrap onto the start.
  while (text[i] != 0U && x <= MAX_COLUMN_COUNT) {
    // text[i] is not the terminator, so text[i + 1] is still inside the string.
    const int n = lcdBannerGlyph(text[i], text[i + 1]);
    myLCD_displayAddress(x, page, LCD_GLYPH_16X16_WIDTH, 2);
    if (n >= 0) {
      const uint8_t* glyph = &Chinese_code_16x16[n * LCD_GLYPH_16X16_BYTES];
      for (int k = 0; k < LCD_GLYPH_16X16_BYTES; ++k)
        myLCD_transfer_data((uint8_t)(glyph[k] ^ mask));
      i += 2;
    } else {
      for (int k = 0; k < LCD_GLYPH_16X16_BYTES; ++k) myLCD_transfer_data(mask);
      i += 1;
    }
    x += LCD_GLYPH_16X16_WIDTH;
  }
}

void myLCD_displayImage(inverseMode_te inverseMode, int x, int y, imageSrc_te index) {
  if ((unsigned)index >= LCD_IMAGE_SLOTS) return;
  const imageParams_ts* image = &imageParams[index];
  const int pages = image->heigth / 8;
  if (image->imageSrc == NULL || image->width == 0U || pages == 0) return;
  if (x < 1 || x > MAX_COLUMN_COUNT || y < 1 || y > MAX_PAGE_COUNT) return;

  // The window covers only what lands on the panel, so the controller's
  // column-then-page advance keeps every sent byte in its place.
  int columns = MAX_COLUMN_COUNT - x + 1;
  if (columns > image->width) columns = image->width;
  int rows = MAX_PAGE_COUNT - y + 1;
  if (rows > pages) rows = pages;

  const uint8_t mask = inverseMode == IM_INVERSE ? 0xFFU : 0x00U;
  myLCD_displayAddress(x, y, columns, rows);
  for (int p = 0; p < rows; ++p) {
    const uint8_t* line = &image->imageSrc[p * image->width];
    for (int c = 0; c < columns; ++c) myLCD_transfer_data((uint8_t)(line[c] ^ mask));
  }
}

void myLCD_displayBlock(int x, int y) {
  myLCD_displayAddress(x, y, LCD_BLOCK_WINDOW_WIDTH, 1);
  for (int i = 0; i < LCD_BLOCK_BYTES; ++i) myLCD_transfer_data(0xFF);
}
