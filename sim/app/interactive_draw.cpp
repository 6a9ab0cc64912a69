// The interactive view's drawing: a board's panel (LCD as text, braille or
// block art, LEDs, serial log), the air pane and the whole frame as styled lines.
#include <algorithm>
#include <cstdio>

#include "sim/app/interactive.h"
#include "sim/app/interactive_internal.h"
#include "sim/lcd/screen_image.h"
#include "sim/lcd/screen_text.h"
#include "sim/world/air_log.h"

namespace rfkit::sim::view {

using namespace detail;

namespace detail {

// For n of zero or less the loop never runs, so the result is an empty string.
std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Pads with spaces or cuts so the line is exactly `width` columns.
Line fit(Line line, int width) {
  Line out;
  // A negative width counts as zero, so the result is then an empty line.
  std::size_t left = static_cast<std::size_t>(std::max(width, 0));
  for (auto& span : line) {
    if (left == 0) break;
    // Each code point counts as one column, so a box character of three bytes takes one column.
    const std::size_t w = displayWidth(span.text);
    // A span that fits whole is kept with its style, and the columns left shrink by its width.
    if (w <= left) {
      left -= w;
      out.push_back(std::move(span));
      continue;
    }
    // Cut at a code-point boundary.
    std::size_t bytes = 0, cols = 0;
    // Each pass takes one lead byte and then skips the continuation bytes (10xxxxxx) after it. For
    // example, with 2 columns left on "a─bc", the loop stops after 4 bytes and keeps "a─".
    while (bytes < span.text.size() && cols < left) {
      ++bytes;
      while (bytes < span.text.size() &&
             (static_cast<unsigned char>(span.text[bytes]) & 0xC0) == 0x80)
        ++bytes;
      ++cols;
    }
    out.push_back({span.text.substr(0, bytes), span.style});
    // The cut span fills the width, so the check at the top of the loop drops every later span.
    left = 0;
  }
  // A short line is padded with plain spaces up to the width.
  if (left > 0) out.push_back({std::string(left, ' '), Style::Normal});
  return out;
}

// Picks 1, 2 or 3 bytes by the range of the code point. For example, U+2801 gives E2 A0 81.
std::string utf8(std::uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return s;
}

// Empty text gives no lines, and a trailing newline adds no empty last line. An empty line between
// two newlines is kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The six text rows on a 24-cell grid, inverse video kept per character;
// ink that is no text shows as a full block (`unicode`) or '#'.
std::vector<Line> textLines(const Screen& screen, bool unicode) {
  // Marks a cell that holds ink but no recognised character; `shown` turns each such cell into the
  // block.
  constexpr char kNoText = '\x01';
  const std::string block = unicode ? "\u2588" : "#";
  const auto shown = [&](std::string cells) {
    std::string out;
    for (const char c : cells) {
      if (c == kNoText) {
        out += block;
      } else {
        out.push_back(c);
      }
    }
    return out;
  };
  std::vector<Line> out;
  for (const TextRow& row : readScreenText(screen)) {
    // Cells that no TextCell reaches stay spaces.
    std::string chars(kTextColumns, ' ');
    std::vector<bool> inverse(kTextColumns, false);
    // Set once some TextCell has filled the cell, so later cells that land on the same grid cell
    // can be judged against it.
    std::vector<bool> taken(kTextColumns, false);
    for (const TextCell& c : row.cells) {
      // The column less one is rounded to the nearest multiple of 8. For example, column 4 gives
      // 7/8 = 0 and column 5 gives 8/8 = 1.
      const int pos = (c.column - 1 + 4) / 8;  // nearest grid cell
      // A recognised glyph wins over stray ink (an inverse bar's edge) on the same cell.
      if (pos < 0 || pos >= kTextColumns || (taken[pos] && !c.known)) continue;
      // Only stray ink is replaced. When two recognised characters land on one cell, the first one
      // stays.
      if (taken[pos] && chars[pos] != kNoText) continue;
      taken[pos] = true;
      chars[pos] = c.known ? c.ch : kNoText;
      inverse[pos] = c.inverse;
    }
    // Inverse video also gets brackets, for terminals (and logs) that do
    // not show the attribute.
    Line line;
    // Each run of equal inverse flags becomes one span. Flags 0 0 1 1 0 give a plain span of two,
    // then "[", an inverse span of two and "]", then a plain span of one. Each bracketed run makes
    // the row two columns wider, and the panel's `fit` trims the row to its inner width.
    for (int i = 0; i < kTextColumns;) {
      int j = i;
      while (j < kTextColumns && inverse[j] == inverse[i]) ++j;
      if (inverse[i]) {
        line.push_back({"[", Style::Normal});
        line.push_back({shown(chars.substr(i, j - i)), Style::Inverse});
        line.push_back({"]", Style::Normal});
      } else {
        line.push_back({shown(chars.substr(i, j - i)), Style::Normal});
      }
      i = j;
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Prints whole seconds, then the remainder as three digits of whole milliseconds, cut off rather
// than rounded. For example, 2 s plus 45.9 ms prints "2.045 s".
std::string formatTime(Nanos t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu.%03llu s", static_cast<unsigned long long>(t / kSecond),
                static_cast<unsigned long long>((t % kSecond) / kMilli));
  return buf;
}

}  // namespace detail

// ---- pieces ----------------------------------------------------------------------

std::vector<std::string> brailleArt(const Screen& screen) {
  // Dot bits of a braille cell by (column, row) inside the 2 x 4 block.
  static constexpr std::uint8_t kDot[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  std::vector<std::string> lines;
  // Each output row covers four pixel rows, and each character covers two pixel columns.
  for (int y = 0; y < Screen::kHeight; y += 4) {
    std::string line;
    for (int x = 0; x < Screen::kWidth; x += 2) {
      std::uint8_t bits = 0;
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          if (screen.pixel(x + dx, y + dy)) bits |= kDot[dx][dy];
      // A blank block prints as a space. Otherwise its bits are added to the start of the Unicode
      // braille block, so a lone top-left pixel gives 0x01 and U+2801.
      line += bits == 0 ? std::string(" ") : utf8(0x2800U + bits);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

PinActivity pinActivity(const std::vector<PinEdge>& timeline, Nanos from, Nanos to) {
  PinActivity a;
  // The pin counts as high until an entry says otherwise.
  bool level = true;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const PinEdge& e = timeline[i];
    // Entries must be in time order: the loop stops at the first one after `to`.
    if (e.t > to) break;
    // Entries at or before `from` only set the level that the window starts with.
    if (e.t <= from) {
      level = e.level;
      continue;
    }
    // The first entry is the level when recording began, not a change.
    if (i > 0 && e.level != level) ++a.edges;
    // The level before this entry lasted into the window. With entries high at 0, low at 25 and
    // high at 27, and a window of 20..30, the result is 2 edges with lowAtAll set.
    if (!level) a.lowAtAll = true;
    level = e.level;
  }
  // The level after the last entry lasts until `to`. A pin that went low at 10 and stayed low
  // therefore counts as low in the window 20..30, even though no entry falls inside it.
  if (!level) a.lowAtAll = true;
  return a;
}

void LogTail::feed(std::uint8_t byte) {
  // A newline closes the open line. The deque keeps at most kMaxLines closed lines and drops the
  // oldest.
  if (byte == '\n') {
    lines_.push_back(std::move(open_));
    open_.clear();
    if (lines_.size() > kMaxLines) lines_.pop_front();
    return;
  }
  // Carriage returns are dropped, so a CRLF ending closes the line only once.
  if (byte == '\r') return;
  // A line that never ends (a raw payload stream) is broken up all the same.
  if (open_.size() >= 4096) feed('\n');
  if (byte == '\t') {
    open_.push_back(' ');
  } else if (byte >= 0x20 && byte < 0x7F) {
    open_.push_back(static_cast<char>(byte));
  } else {
    // Any other byte becomes a four-character escape such as \x1B. A line can therefore end up to
    // three bytes over 4096.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", byte);
    open_ += buf;
  }
}

// Returns at most `rows` rows, oldest first. Lines are wrapped at `width` bytes, and the open line
// counts as the newest.
std::vector<std::string> LogTail::tail(std::size_t rows, std::size_t width) const {
  std::vector<std::string> out;
  if (rows == 0 || width == 0) return out;
  // An empty line still takes one blank row. Other lines are cut into chunks of `width` bytes: 25
  // bytes at width 10 give rows of 10, 10 and 5.
  auto addWrapped = [&](const std::string& line, std::vector<std::string>& dst) {
    if (line.empty()) {
      dst.emplace_back();
      return;
    }
    for (std::size_t i = 0; i < line.size(); i += width) dst.push_back(line.substr(i, width));
  };
  // Walk back from the newest line until the rows are filled.
  std::vector<std::string> rev;
  if (!open_.empty()) {
    std::vector<std::string> parts;
    addWrapped(open_, parts);
    // Chunks go in reversed, so `rev` holds the newest row first.
    rev.insert(rev.end(), parts.rbegin(), parts.rend());
  }
  // Stops once the rows are filled. A long last line can overshoot, and the extra rows are dropped
  // below.
  for (auto it = lines_.rbegin(); it != lines_.rend() && rev.size() < rows; ++it) {
    std::vector<std::string> parts;
    addWrapped(*it, parts);
    rev.insert(rev.end(), parts.rbegin(), parts.rend());
  }
  // Because `rev` runs newest first, cutting its end drops the oldest rows.
  if (rev.size() > rows) rev.resize(rows);
  out.assign(rev.rbegin(), rev.rend());
  return out;
}

// ---- styled text -----------------------------------------------------------------

std::size_t displayWidth(std::string_view utf8) {
  // Counts the bytes that are not UTF-8 continuation bytes, which is the number of code points.
  // "─x" is 4 bytes and gives 2.
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string lineText(const Line& line) {
  std::string s;
  for (const Span& span : line) s += span.text;
  return s;
}

// ---- panels and the frame -----------------------------------------------------------

std::vector<Line> Session::panel(Board& b, PerBoard& pb, bool selected, const Layout& lay,
                                 int height, Nanos from, Nanos to) {
  const Frame& box = options_.unicode ? kBox : kAsciiBox;
  // The two columns taken off are for the left and right vertical borders.
  const int inner = lay.panelWidth - 2;
  std::vector<Line> out;

  // The mark takes two columns in either case, so the title does not shift when the selection
  // moves.
  const std::string mark = selected ? (options_.unicode ? "\u25b6 " : "> ") : "  ";
  Line top{{box.tl, Style::Normal},
           {box.h, Style::Normal},
           {mark + b.name() + " ", selected ? Style::Strong : Style::Normal}};
  // The key being held right now, so a press shows even when the page does not change.
  if (const auto k = pb.keys.held())
    top.push_back({"[" + std::string(keyName(*k)) + "] ", Style::Lit});
  // Measures the title so far, then fills the rest with rule, leaving one column for the corner.
  // With a width of 30 and 12 columns used, 17 rule characters plus the corner make 30.
  int used = 0;
  for (const Span& sp : top) used += static_cast<int>(displayWidth(sp.text));
  top.push_back({repeat(box.h, std::max(0, lay.panelWidth - used - 1)), Style::Normal});
  top.push_back({box.tr, Style::Normal});
  out.push_back(fit(std::move(top), lay.panelWidth));

  std::vector<Line> lcd;
  // An unpowered board leaves `lcd` empty, and the resize below turns it into blank rows.
  if (b.powered()) {
    const Screen screen = b.lcd().screen();
    if (lay.mode == ViewMode::Text) {
      lcd = textLines(screen, options_.unicode);
    } else {
      const auto art = lay.mode == ViewMode::Full
                           ? splitLines(terminalArt(screen, TerminalArt{.border = false}))
                           : brailleArt(screen);
      for (const auto& s : art) lcd.push_back(Line{{s, Style::Normal}});
    }
  }
  // Pads with empty lines or drops extra ones, so the LCD box is always lcdLines rows tall
  // whatever the mode returned.
  lcd.resize(static_cast<std::size_t>(lay.lcdLines));
  for (auto& l : lcd) {
    Line row{{box.v, Style::Normal}};
    // Each row is fitted to the inner width between two borders, so it comes to exactly
    // panelWidth.
    for (auto& s : fit(std::move(l), inner)) row.push_back(std::move(s));
    row.push_back({box.v, Style::Normal});
    out.push_back(std::move(row));
  }
  out.push_back(Line{{box.bl + repeat(box.h, inner) + box.br, Style::Normal}});

  Line ind;
  // Power off comes first, then a debugger hold, and only then the LED and buzzer states.
  if (!b.powered()) {
    ind.push_back({" powered off", Style::Strong});
  } else if (b.heldByDebugger()) {
    ind.push_back({" halted by gdb", Style::Strong});
  } else {
    auto onOff = [&](const char* label, bool on) {
      ind.push_back({label, Style::Normal});
      ind.push_back({on ? "on " : "off", on ? Style::Lit : Style::Normal});
    };
    // The LEDs light while their pins are low.
    onOff(" LED1 ", pinActivity(b.led1(), from, to).lowAtAll);
    onOff("  LED2 ", pinActivity(b.led2(), from, to).lowAtAll);
    // The buzzer counts as on when its pin changed at least once in the window, whatever level it
    // ended at.
    onOff("  buzzer ", pinActivity(b.buzzer(), from, to).edges > 0);
  }
  out.push_back(fit(std::move(ind), lay.panelWidth));

  // The log gets whatever the title, the LCD rows, the bottom border and the indicator line leave
  // of `height`.
  const int logRows = height - static_cast<int>(out.size());
  if (logRows > 0) {
    // One column goes to the leading space added to each log row.
    const auto logWidth = static_cast<std::size_t>(lay.panelWidth - 1);
    for (const auto& s : pb.log.tail(static_cast<std::size_t>(logRows), logWidth))
      out.push_back(fit(Line{{" " + s, Style::Normal}}, lay.panelWidth));
  }
  while (static_cast<int>(out.size()) < height) out.push_back(fit(Line{}, lay.panelWidth));
  // When `height` is smaller than the fixed rows, the panel is cut to `height`; a negative height
  // gives no lines.
  if (static_cast<int>(out.size()) > height)
    out.resize(static_cast<std::size_t>(std::max(height, 0)));
  return out;
}

std::vector<Line> Session::frame(int width, int height, std::string_view status) {
  sync();
  const auto& boards = world_.boards();
  const Nanos now = world_.now();
  // The first frame has no earlier frame, so its window is just kMinWindow.
  const Nanos since = framed_ ? lastFrame_ : now;
  // The window runs from the last frame to now, and never shorter than kMinWindow, so a pulse
  // between two frames still shows. The std::min keeps `now - since` from going negative.
  const Nanos window = std::max(now - std::min(since, now), kMinWindow);
  // Early in the run the window starts at zero: now = 3 ms with a 5 ms window gives `from` = 0.
  const Nanos from = now > window ? now - window : 0;
  lastFrame_ = now;
  framed_ = true;

  // Feeds each board the serial bytes logged since the last frame, with logRead marking how far it
  // got. boards_[i] must belong to boards[i].
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const auto& log = boards[i]->serialLog();
    for (; boards_[i].logRead < log.size(); ++boards_[i].logRead)
      boards_[i].log.feed(log[boards_[i].logRead].value);
  }

  const Layout lay = layout(width, height, boards_.size());
  shown_ = lay.mode;
  // The size check comes after `layout`, so shown_ is set even for a frame that only explains the
  // size.
  if (width < kTextMinWidth || height < kMinHeight) {
    // Nothing useful fits: say so rather than draw a cut picture.
    const std::string words[] = {"terminal",
                                 std::to_string(width) + "x" + std::to_string(height),
                                 "is too small:",
                                 "at least",
                                 std::to_string(kTextMinWidth) + "x" + std::to_string(kMinHeight),
                                 "(q quits)"};
    std::vector<Line> small;
    std::string line;
    // A word goes to a new line when it and its space would reach `width`. Each line is fitted to
    // width - 1, so the last column stays unused.
    for (const auto& w : words) {
      if (!line.empty() && static_cast<int>(line.size() + 1 + w.size()) >= width) {
        small.push_back(fit(Line{{line, Style::Strong}}, width - 1));
        line.clear();
      }
      line += (line.empty() ? "" : " ") + w;
    }
    small.push_back(fit(Line{{line, Style::Strong}}, width - 1));
    // Cuts the message to `height` lines or pads it with empty ones.
    small.resize(static_cast<std::size_t>(std::max(height, 0)));
    return small;
  }
  // Two rows are kept for the notice or prompt line and the status line.
  const int allRows = std::max(height - 2, 0);
  // The air pane takes what the panels leave over, up to a few lines.
  const int spare = allRows - (lay.lcdLines + 3 + kMinLogRows);
  // The pane needs a heading and at least one frame. With allRows 30 and lcdLines 6, spare is 18
  // and the pane gets min(18, 6) = 6 rows; with a spare of 1 it gets none.
  const int airRows = spare >= 2 ? std::min(spare, kMaxAirRows) : 0;
  const int rows = allRows - airRows;

  // As many panels as fit, the selected one always among them.
  const int fitCount = std::max(1, (width + kGap) / (lay.panelWidth + kGap));
  const std::size_t count =
      std::min<std::size_t>(boards_.size(), static_cast<std::size_t>(fitCount));
  std::size_t first = 0;
  // Scrolls so the selected board is the last one shown: with selected 4 and count 2, first is 3.
  if (count > 0 && selected_ >= count) first = selected_ + 1 - count;

  std::vector<Line> lines(static_cast<std::size_t>(rows));
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = first + k;
    // `panel` returns exactly `rows` lines, so p[y] is in range for every y.
    auto p = panel(*boards[i], boards_[i], i == selected_, lay, rows, from, now);
    for (int y = 0; y < rows; ++y) {
      Line& line = lines[static_cast<std::size_t>(y)];
      // Every panel but the first is preceded by a gap.
      if (k > 0) line.push_back({std::string(kGap, ' '), Style::Normal});
      for (auto& s : p[static_cast<std::size_t>(y)]) line.push_back(std::move(s));
    }
  }
  // Panels that do not fit are cut on the right, and short lines are padded to the full width.
  for (auto& l : lines) l = fit(std::move(l), width);

  if (airRows > 0) {
    const auto& frames = world_.air().frames();
    // The heading takes one row; the rest show the newest frames.
    const auto shown = std::min<std::size_t>(frames.size(), static_cast<std::size_t>(airRows - 1));
    lines.push_back(fit(
        Line{{"air (" + std::to_string(frames.size()) + " frames, latest last)", Style::Strong}},
        width));
    // Starting `shown` frames from the end puts the latest frame last.
    for (std::size_t i = frames.size() - shown; i < frames.size(); ++i) {
      const AirFrame& f = *frames[i];
      char head[64];
      std::snprintf(head, sizeof head, " %s %s %zu bytes: ", formatTime(f.start).c_str(),
                    airSender(world_, f.fromBoard).c_str(), f.payload.size());
      const std::string fate = airFate(world_, f);
      Line line{{head, Style::Normal}, {fate, Style::Normal}};
      // The payload in what is left of the width: printable bytes, a dot for
      // the others, up to a text's NUL, "..." where it is cut.
      const int room = width - static_cast<int>(displayWidth(head) + displayWidth(fate)) - 4;
      if (!f.payload.empty() && room >= 6) {
        std::string text;
        for (const std::uint8_t c : f.payload) {
          // A zero byte ends the payload as text; the bytes after it are not shown.
          if (c == 0) break;
          text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
        }
        // Keeps room - 3 characters and adds "...". With room 10 and 15 characters, 7 are kept
        // plus "..." for 10 in all.
        if (static_cast<int>(text.size()) > room) text = text.substr(0, room - 3) + "...";
        line.push_back({"  \"" + text + "\"", Style::Normal});
      }
      lines.push_back(fit(std::move(line), width));
    }
    // Pads the pane to exactly airRows lines (heading, `shown` frames, blanks), so the frame
    // height does not change as frames arrive.
    for (std::size_t i = shown + 1; i < static_cast<std::size_t>(airRows); ++i)
      lines.push_back(fit(Line{}, width));
  }

  // A view wider than the terminal is cut on the right: say so.
  const int needed =
      static_cast<int>(count) * lay.panelWidth + (static_cast<int>(count) - 1) * kGap;
  // A pending notice takes the line before this warning does.
  std::string notice = notice_;
  if (notice.empty() && needed > width) {
    notice = std::string(viewModeName(lay.mode)) + " view needs " + std::to_string(needed) +
             " columns, the terminal has " + std::to_string(width) +
             ": cut on the right (v: another view)";
  }

  // The bottom-right cell stays empty: writing it scrolls some terminals.
  const int lastWidth = std::max(width - 1, 0);
  if (typed_) {
    // With no boards the prompt names nobody.
    const std::string& name = boards_.empty() ? std::string() : boards[selected_]->name();
    lines.push_back(
        fit(Line{{"send to " + name + " (\\n \\r \\t \\\\ \\xNN; Enter sends, Esc cancels): ",
                  Style::Strong},
                 {*typed_ + "_", Style::Normal}},
            width));
  } else {
    lines.push_back(fit(Line{{notice, Style::Normal}}, width));
  }
  std::string st = " t=" + formatTime(now);
  if (!boards_.empty()) {
    st += "  board " + boards[selected_]->name() + " (" + std::to_string(selected_ + 1) + "/" +
          std::to_string(boards_.size()) + ")";
  } else {
    st += "  no boards";
  }
  st += "  view " + std::string(viewModeName(lay.mode));
  if (!status.empty()) st += "  " + std::string(status);
  st += "  | " + std::string(kHelp);
  // The lines now total rows, airRows and two more, which equals `height` whenever height is at
  // least 2.
  lines.push_back(fit(Line{{st, Style::Inverse}}, lastWidth));
  return lines;
}

}  // namespace rfkit::sim::view
