// What the interactive view's parts (layout, drawing, input) share: the
// panel sizes, the box characters and a few text helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/app/interactive.h"

namespace rfkit::sim::view::detail {

inline constexpr int kGap = 1;  // columns between two panels
inline constexpr int kFullWidth = Screen::kWidth + 2;
inline constexpr int kFullLines = Screen::kHeight / 2;
inline constexpr int kCompactWidth = Screen::kWidth / 2 + 2;
inline constexpr int kCompactLines = Screen::kHeight / 4;
inline constexpr int kTextColumns = Screen::kWidth / 8;  // 8-pixel character cells
inline constexpr int kTextMinWidth = 30;                 // the indicator line needs this
inline constexpr int kMinHeight = Screen::kHeight / 16 + 3 + 1 + 2;  // text rows, frame, a log line
inline constexpr int kMaxAirRows = 6;  // the air pane: a heading and the latest frames
inline constexpr int kTextMaxWidth = 64;
inline constexpr int kMinLogRows = 3;
// Shorter flashes than a frame still show for one frame; the buzzer counts as
// sounding while its pin toggled within this much.
inline constexpr Nanos kMinWindow = 5 * kMilli;

struct Frame {
  const char* tl;
  const char* h;
  const char* tr;
  const char* v;
  const char* bl;
  const char* br;
};
inline constexpr Frame kBox{"\u250c", "\u2500", "\u2510", "\u2502", "\u2514", "\u2518"};
inline constexpr Frame kAsciiBox{"+", "-", "+", "|", "+", "+"};

inline constexpr std::string_view kHelp =
    "arrows/Enter: keys  Tab: board  s: send  p: power cycle  v: view  q: quit";

// `n` copies of `s`.
std::string repeat(const char* s, int n);
// Pads with spaces or cuts so the line is exactly `width` columns.
Line fit(Line line, int width);
// One code point as UTF-8 (up to U+FFFF).
std::string utf8(std::uint32_t cp);
std::vector<std::string> splitLines(const std::string& text);
// The six text rows on a 24-cell grid, inverse video kept per character.
std::vector<Line> textLines(const Screen& screen, bool unicode = true);
std::string_view keyName(Key k);
// Board time as seconds with milliseconds.
std::string formatTime(Nanos t);

}  // namespace rfkit::sim::view::detail
