/*
 * Supplies the board's 8x16 glyph table for printable ASCII, first glyph the space, and reads a
 * screen's text rows through one reader built on first use and shared by every later call.
 */
#include <cstdint>

#include "sim/lcd/screen_text.h"

namespace rfkit::sim {

namespace {
constexpr std::uint8_t kAscii8x16[] =
#include "assets/font_8x16.inc"
    ;
static_assert(sizeof kAscii8x16 == 95 * 16, "printable ASCII, 16 bytes per glyph");
}  // namespace

Font8x16 boardFont() {
  return {kAscii8x16, ' '};
}

std::array<TextRow, TextRow::kRows> readScreenText(const Screen& screen) {
  static const TextReader reader{boardFont()};
  return reader.readAll(screen);
}

}  // namespace rfkit::sim
