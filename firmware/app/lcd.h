// Driver of the 192 x 96 monochrome LCD: the controller's two-wire link
// (bit-banged, write-only), its start-up, window addressing and the drawing of
// 8x16 text, 16x16 double-byte glyphs, images and blocks.
//
// Coordinates are 1-based: columns 1..192, display pages 1..12 (8 pixel rows
// each; display page n is controller page n + 7). The 8x16 text calls take a
// text row 1..6 instead, row r covering display pages 2r-1 and 2r.
#pragma once

#include <stdint.h>

#define MAX_COLUMN_COUNT 192
#define MAX_PAGE_COUNT 12
#define LCD_DEVICE_ADDR 0x78
#define MAX_LCD_VOP_VALUE 511

// Control bytes that follow the address byte in every frame.
#define LCD_CONTROL_COMMAND 0x80
#define LCD_CONTROL_DATA 0xC0

// Controller commands. Several values repeat: they live on different command
// pages (see commandType_te).
#define LCD_CMD_DISPLAY_ON 0xAF
#define LCD_CMD_DISPLAY_OFF 0xAE
#define LCD_CMD_INVERSE_DISPLAY_ON 0xA7
#define LCD_CMD_INVERSE_DISPLAY_OFF 0xA6
#define LCD_CMD_ALL_PIXEL_ON 0x23
#define LCD_CMD_ALL_PIXEL_OFF 0x22
#define LCD_CMD_DISPLAY_CONTROL 0xCA
#define LCD_CMD_POWER_SAVE_OFF 0x94
#define LCD_CMD_POWER_SAVE_ON 0x95
#define LCD_CMD_PAGE_ADDR_SETTING 0x75
#define LCD_CMD_CLUMN_ADDR_SETTING 0x15
#define LCD_CMD_SCAN_DIRECTION 0xBC
#define LCD_CMD_WRITE_DISPLAY_DATA 0x5C
#define LCD_CMD_READ_DISPLAY_DATA 0x5D
#define LCD_CMD_PARTIAL_DISPLAY 0xA8
#define LCD_CMD_PARTIAL_DISPLAY_OFF 0xA9
#define LCD_CMD_READ_CHANGE_WRITE_ENABLE 0xE0
#define LCD_CMD_READ_CHANGE_WRITE_DISABLE 0xEE
#define LCD_CMD_SCROLL_AREA_DISPLAY 0xAA
#define LCD_CMD_SCROLL_AREA_DISPLAY_INIT 0xAB
#define LCD_CMD_OSCIL_CIRCUL_ON 0xD1
#define LCD_CMD_OSCIL_CIRCUL_OFF 0xD1
#define LCD_CMD_POWER_CONTROL 0x20
#define LCD_CMD_SET_VOP 0x81
#define LCD_CMD_VOP_CONTROL_INC0_04 0xD6
#define LCD_CMD_VOP_CONTROL_DEC0_04 0xD7
#define LCD_CMD_READ_REG_VALUE_05 0x7C
#define LCD_CMD_READ_REG_VALUE_68 0x7D
#define LCD_CMD_NOP 0x25
#define LCD_CMD_DATA_FORMAT_D7_D0 0x08
#define LCD_CMD_DATA_FORMAT_D0_D7 0x0C
#define LCD_CMD_DISPLAY_MODE 0xF0
#define LCD_CMD_ICON_RAM_ENABLE 0x77
#define LCD_CMD_ICON_RAM_DISABLE 0x76
#define LCD_CMD_SET_DIVCE_ROLE_MASTER 0x6E
#define LCD_CMD_SET_DIVCE_ROLE_SLAVER 0x6F
#define LCD_CMD_SET_GRAY_LEVEL 0x20
#define LCD_CMD_SET_LCD_OFFSET_VOL 0x32
#define LCD_CMD_BOOSTER_LEVEL 0x51
#define LCD_CMD_VOLTAGE_SELECT_INT 0x41
#define LCD_CMD_SET_OTP_RW 0xE0
#define LCD_CMD_SET_OTP_OUT 0xE1
#define LCD_CMD_SET_OTP_WRITE 0xE2
#define LCD_CMD_SET_OTP_READ 0xE3
#define LCD_CMD_SET_OTP_SELECT 0xE4

typedef enum {
  IM_NOMALE = 0,   // normal video
  IM_INVERSE = 1,  // every data byte complemented
} inverseMode_te;

// Command-page selectors.
typedef enum {
  CMDT_EXT_CMD1 = 0x30,
  CMDT_EXT_CMD2 = 0x31,
  CMDT_EXT_CMD3 = 0x38,
  CMDT_EXT_CMD4 = 0x39,
} commandType_te;

typedef enum {
  DM_MONO_MODE = 0x10,
  DM_4GRAY_MODE = 0x11,
} displayMode_te;

// Column values the text call resolves to an alignment.
typedef enum {
  HORIZONTAL_LEFT = 257,
  HORIZONTAL_CENTER = 258,
  HORIZONTAL_RIGHT = 259,
} displayHorizontalMode_te;

typedef enum {
  IMG_SRC_TARNEK = 0,
} imageSrc_te;

// Slots of the image table; only IMG_SRC_TARNEK is filled.
#define LCD_IMAGE_SLOTS 5

typedef struct {
  uint16_t width;           // columns
  uint16_t heigth;          // pixel rows, a multiple of 8
  const uint8_t* imageSrc;  // page by page, one byte per column
} imageParams_ts;

// Pins, reset, controller start-up, blank screen, image table. Call once,
// before any drawing.
void myLCD_init(void);
// Whole visible area to blank.
void myLCD_clearFull(void);
// Open a write window of x_total columns by y_total pages at column x,
// display page y.
void myLCD_displayAddress(int x, int y, int x_total, int y_total);
// printf-style 8x16 text (at most 49 characters) at a column or one of
// HORIZONTAL_LEFT/CENTER/RIGHT, on text row `page`.
void myLCD_str8x16(inverseMode_te inverseMode, int column, int page, const char* fmt, ...)
    __attribute__((__format__(__printf__, 4, 5)));
// 8x16 glyphs of `text` from `column` on text row `page`; control characters
// are skipped, glyphs are clipped at the right and bottom edges.
void myLCD_8x16(inverseMode_te inverseMode, int column, int page, const char* text);
// 16x16 glyphs of a double-byte string from the banner tables; a byte pair
// that is not in the table draws one blank cell for its first byte.
void myLCD_16x16(inverseMode_te inverseMode, uint8_t column, uint8_t page, const uint8_t* text);
// Image of the table entry `index` with its top-left corner at (x, y).
void myLCD_displayImage(inverseMode_te inverseMode, int x, int y, imageSrc_te index);
// Solid mark 4 columns wide and one page tall at columns x..x+3.
void myLCD_displayBlock(int x, int y);
// Contrast (operating voltage), low 9 bits of value.
void myLCD_setVop(uint16_t value);
void myLCD_diplayMode(displayMode_te mode);
