// Constant artwork of the LCD driver: fonts, banner glyphs, start-screen logo.
// Byte layout everywhere: one byte per column of an 8-pixel page, bit 7 on
// top, page by page.
#pragma once

#include <stdint.h>

#define LCD_ASCII_FIRST 0x20
#define LCD_ASCII_LAST 0x7E
#define LCD_ASCII_GLYPHS (LCD_ASCII_LAST - LCD_ASCII_FIRST + 1)
#define LCD_GLYPH_8X16_BYTES 16
#define LCD_DIGIT_GLYPHS 10

#define LCD_BANNER_GLYPHS 16
#define LCD_GLYPH_16X16_BYTES 32
// Code bytes above this are double-byte; the first one at or below it ends
// the banner code table.
#define LCD_DOUBLE_BYTE_MIN 0x7E

#define LCD_LOGO_WIDTH 94
#define LCD_LOGO_HEIGHT 72

// Printable ASCII 0x20..0x7E; per glyph bytes 0-7 upper page, 8-15 lower page.
extern const uint8_t ascii_table_8x16[LCD_ASCII_GLYPHS * LCD_GLYPH_8X16_BYTES];
// Digits 0-9 in the same layout (no drawing call uses them).
extern const uint8_t number_table_8x16[LCD_DIGIT_GLYPHS * LCD_GLYPH_8X16_BYTES];
// GB2312 code pairs of the 16x16 glyphs, then a 0 byte.
extern const uint8_t Chinese_text_16x16[LCD_BANNER_GLYPHS * 2 + 1];
// Glyph n for code pair n; bytes 0-15 upper page, 16-31 lower page.
extern const uint8_t Chinese_code_16x16[LCD_BANNER_GLYPHS * LCD_GLYPH_16X16_BYTES];
// Start-screen logo, 94 columns x 72 rows (9 pages).
extern const uint8_t tarnekLogo94_68[LCD_LOGO_WIDTH * (LCD_LOGO_HEIGHT / 8)];
// The maker banner shown on the start screen: GB2312 codes, NUL-terminated.
extern const uint8_t makerBanner_16x16[];
