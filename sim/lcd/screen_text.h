// Reads the panel back as text: each 16-pixel text row is matched, cell by
// 8-pixel cell, against an 8 x 16 font in normal and inverse video. Text may
// start at any pixel column, so the reader scans instead of assuming a grid.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/lcd/screen.h"

namespace rfkit::sim {

// Glyphs of 16 bytes each, consecutive codes from `first`: bytes 0-7 are
// columns 0-7 of the upper page, bytes 8-15 of the lower page, bit 7 on top.
struct Font8x16 {
  std::span<const std::uint8_t> glyphs;
  char first = ' ';
};

// The board's own 8 x 16 font (printable ASCII), the one the firmware draws with.
Font8x16 boardFont();

struct TextCell {
  int column;    // 1-based pixel column of the cell's left edge
  char ch;       // '?' where the ink matches no glyph
  bool inverse;  // drawn in inverse video
  bool known;
};

class TextRow {
 public:
  static constexpr int kRows = Screen::kHeight / 16;

  struct Match {
    int column;    // 1-based column of the first character
    bool inverse;  // every character of the match is in inverse video
  };

  int row = 0;  // 1-based
  std::vector<TextCell> cells;

  // The cells left to right; a blank gap between cells reads as one space
  // per 8 columns, rounded.
  std::string text() const;
  // Like text(), with each inverse-video run in square brackets; with
  // `blocks`, ink that is no text (a logo, a mark) shows as a full block
  // (U+2588, UTF-8) instead of '?', so it is not taken for a question mark.
  std::string markup(bool blocks = false) const;
  // First occurrence of s in text().
  std::optional<Match> find(std::string_view s) const;
  bool contains(std::string_view s) const { return find(s).has_value(); }
  // Some occurrence of s is drawn entirely in inverse video.
  bool highlighted(std::string_view s) const;

 private:
  struct Laid {
    std::string text;
    std::vector<int> columns;  // per character
    std::vector<bool> inverse;
    std::vector<bool> known;  // false: ink that matched no glyph
  };
  Laid lay() const;
};

class TextReader {
 public:
  explicit TextReader(Font8x16 font);
  // row: text row 1-6 (pixel rows 16 * (row - 1) onwards).
  TextRow read(const Screen& screen, int row) const;
  std::array<TextRow, TextRow::kRows> readAll(const Screen& screen) const;

 private:
  using Cell = std::array<std::uint8_t, 16>;
  struct CellHash {
    std::size_t operator()(const Cell& c) const;
  };
  struct Glyph {
    char ch;
    bool inverse;
  };
  const Glyph* match(const Screen& screen, int row, int x) const;
  int chain(const Screen& screen, int row, int x) const;

  std::unordered_map<Cell, Glyph, CellHash> glyphs_;
};

// The six text rows of a screen read against the board's font.
std::array<TextRow, TextRow::kRows> readScreenText(const Screen& screen);

}  // namespace rfkit::sim
