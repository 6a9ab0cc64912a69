#include "sim/lcd/screen_text.h"

#include <algorithm>
#include <stdexcept>

namespace rfkit::sim {

namespace {

constexpr int kCellWidth = 8;
constexpr int kGlyphBytes = 16;

// Gaps round to whole cells; text a few columns apart reads as adjacent.
int gapSpaces(int gap) {
  return gap <= 0 ? 0 : (gap + kCellWidth / 2) / kCellWidth;
}

bool inkAt(const Screen& s, int row, int x) {
  return (s.pageByte(x, 2 * (row - 1)) | s.pageByte(x, 2 * (row - 1) + 1)) != 0;
}

}  // namespace

std::size_t TextReader::CellHash::operator()(const Cell& c) const {
  std::size_t h = 14695981039346656037ULL;  // FNV-1a
  for (auto b : c) h = (h ^ b) * 1099511628211ULL;
  return h;
}

TextReader::TextReader(Font8x16 font) {
  const std::size_t n = font.glyphs.size() / kGlyphBytes;
  // Normal video first so that it wins should a pattern read both ways.
  for (bool inverse : {false, true})
    for (std::size_t g = 0; g < n; ++g) {
      Cell cell;
      for (int i = 0; i < kGlyphBytes; ++i) {
        const std::uint8_t b = font.glyphs[g * kGlyphBytes + static_cast<std::size_t>(i)];
        cell[static_cast<std::size_t>(i)] = inverse ? static_cast<std::uint8_t>(~b) : b;
      }
      // A blank cell is background, not a character.
      if (std::all_of(cell.begin(), cell.end(), [](std::uint8_t b) { return b == 0; })) continue;
      glyphs_.try_emplace(cell,
                          Glyph{static_cast<char>(font.first + static_cast<int>(g)), inverse});
    }
}

const TextReader::Glyph* TextReader::match(const Screen& screen, int row, int x) const {
  if (x < 0 || x + kCellWidth > Screen::kWidth) return nullptr;
  Cell cell;
  for (int i = 0; i < kCellWidth; ++i) {
    cell[static_cast<std::size_t>(i)] = screen.pageByte(x + i, 2 * (row - 1));
    cell[static_cast<std::size_t>(i + kCellWidth)] = screen.pageByte(x + i, 2 * (row - 1) + 1);
  }
  const auto it = glyphs_.find(cell);
  return it == glyphs_.end() ? nullptr : &it->second;
}

int TextReader::chain(const Screen& screen, int row, int x) const {
  int n = 0;
  while (match(screen, row, x + n * kCellWidth)) ++n;
  return n;
}

TextRow TextReader::read(const Screen& screen, int row) const {
  if (row < 1 || row > TextRow::kRows) throw std::out_of_range("text row must be 1..6");
  TextRow out;
  out.row = row;
  int pos = 0;
  int lastCell = -1;
  for (;;) {
    int ink = pos;
    while (ink < Screen::kWidth && !inkAt(screen, row, ink)) ++ink;
    if (ink >= Screen::kWidth) break;
    // The cell holding the first ink starts at most 7 columns to its left.
    // A glyph can look like a shifted other glyph, so prefer the start from
    // which the most cells in a row read as text, then the grid of the
    // previous cell, then the leftmost.
    int best = -1, bestChain = 0;
    for (int x = std::max(pos, ink - (kCellWidth - 1)); x <= ink; ++x) {
      const int n = chain(screen, row, x);
      if (n == 0) continue;
      const bool onGrid = lastCell >= 0 && (x - lastCell) % kCellWidth == 0;
      const bool bestOnGrid = best >= 0 && lastCell >= 0 && (best - lastCell) % kCellWidth == 0;
      if (n > bestChain || (n == bestChain && onGrid && !bestOnGrid)) {
        best = x;
        bestChain = n;
      }
    }
    if (best < 0) {
      // Not text (a mark, a picture, a clipped glyph): one '?' per cell
      // width of it, and keep looking column by column so that text right
      // next to it is still found.
      const bool sameBlob = !out.cells.empty() && !out.cells.back().known &&
                            ink + 1 < out.cells.back().column + kCellWidth;
      if (!sameBlob) out.cells.push_back({ink + 1, '?', false, false});
      pos = ink + 1;
      continue;
    }
    for (int i = 0; i < bestChain; ++i) {
      const int x = best + i * kCellWidth;
      const Glyph* g = match(screen, row, x);
      out.cells.push_back({x + 1, g->ch, g->inverse, true});
      lastCell = x;
    }
    pos = best + bestChain * kCellWidth;
  }
  return out;
}

std::array<TextRow, TextRow::kRows> TextReader::readAll(const Screen& screen) const {
  std::array<TextRow, TextRow::kRows> rows;
  for (int r = 1; r <= TextRow::kRows; ++r) rows[static_cast<std::size_t>(r - 1)] = read(screen, r);
  return rows;
}

TextRow::Laid TextRow::lay() const {
  Laid l;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      const int end = cells[i - 1].column + kCellWidth;
      const int n = gapSpaces(cells[i].column - end);
      for (int s = 0; s < n; ++s) {
        l.text += ' ';
        l.columns.push_back(end + s * kCellWidth);
        l.inverse.push_back(false);
        l.known.push_back(true);
      }
    }
    l.text += cells[i].ch;
    l.columns.push_back(cells[i].column);
    l.inverse.push_back(cells[i].inverse);
    l.known.push_back(cells[i].known);
  }
  return l;
}

std::string TextRow::text() const {
  return lay().text;
}

std::string TextRow::markup(bool blocks) const {
  const Laid l = lay();
  std::string out;
  for (std::size_t i = 0; i < l.text.size(); ++i) {
    const bool prev = i > 0 && l.inverse[i - 1];
    if (l.inverse[i] && !prev) out += '[';
    if (!l.inverse[i] && prev) out += ']';
    if (blocks && !l.known[i]) {
      out += "\u2588";
    } else {
      out += l.text[i];
    }
  }
  if (!l.inverse.empty() && l.inverse.back()) out += ']';
  return out;
}

std::optional<TextRow::Match> TextRow::find(std::string_view s) const {
  const Laid l = lay();
  const auto at = l.text.find(s);
  if (s.empty() || at == std::string::npos) return std::nullopt;
  const bool inv = std::all_of(l.inverse.begin() + static_cast<std::ptrdiff_t>(at),
                               l.inverse.begin() + static_cast<std::ptrdiff_t>(at + s.size()),
                               [](bool b) { return b; });
  return Match{l.columns[at], inv};
}

bool TextRow::highlighted(std::string_view s) const {
  if (s.empty()) return false;
  const Laid l = lay();
  for (auto at = l.text.find(s); at != std::string::npos; at = l.text.find(s, at + 1))
    if (std::all_of(l.inverse.begin() + static_cast<std::ptrdiff_t>(at),
                    l.inverse.begin() + static_cast<std::ptrdiff_t>(at + s.size()),
                    [](bool b) { return b; }))
      return true;
  return false;
}

}  // namespace rfkit::sim
