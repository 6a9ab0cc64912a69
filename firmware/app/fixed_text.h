// Decimal text of a number with a fixed count of decimals, as printf's %f
// prints it, without the C library's floating-point formatting (its
// big-number code is most of the image's library flash and all of its heap).
#pragma once
#include <stddef.h>
#include <stdint.h>

// Where the padding to the width goes: printf's default, '-' and '0' flags.
typedef enum {
  FIXED_TEXT_RIGHT,
  FIXED_TEXT_LEFT,
  FIXED_TEXT_ZERO,
} fixedTextAlign_te;

// Most decimals fixedText_format prints; more are cut to this.
#define FIXED_TEXT_DECIMALS_MAX 3u

// Writes `value` with `decimals` digits after the point, exactly rounded (a
// tie goes to the even digit, as printf does), padded to `width`. The text is
// cut to size - 1 characters and always terminated when size > 0. Returns the
// length of the whole text, as snprintf does.
int fixedText_format(char* out, size_t size, double value, uint8_t decimals, uint8_t width,
                     fixedTextAlign_te align);
