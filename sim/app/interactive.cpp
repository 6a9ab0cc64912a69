#include "sim/app/interactive.h"

#include <algorithm>
#include <cstdio>

#include "sim/lcd/screen_image.h"
#include "sim/lcd/screen_text.h"
#include "sim/world/air_log.h"

#ifdef RFKIT_HAVE_CURSES
#include <curses.h>
#include <dlfcn.h>
#include <langinfo.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <iostream>
#include <thread>
#endif

namespace rfkit::sim::view {

namespace {

constexpr int kGap = 1;  // columns between two panels
constexpr int kFullWidth = Screen::kWidth + 2;
constexpr int kFullLines = Screen::kHeight / 2;
constexpr int kCompactWidth = Screen::kWidth / 2 + 2;
constexpr int kCompactLines = Screen::kHeight / 4;
constexpr int kTextColumns = Screen::kWidth / 8;              // 8-pixel character cells
constexpr int kTextMinWidth = 30;                             // the indicator line needs this
constexpr int kMinHeight = Screen::kHeight / 16 + 3 + 1 + 2;  // text rows, frame, a log line
constexpr int kMaxAirRows = 6;  // the air pane: a heading and the latest frames
constexpr int kTextMaxWidth = 64;
constexpr int kMinLogRows = 3;
// Shorter flashes than a frame still show for one frame; the buzzer counts as
// sounding while its pin toggled within this much.
constexpr Nanos kMinWindow = 5 * kMilli;

struct Frame {
  const char* tl;
  const char* h;
  const char* tr;
  const char* v;
  const char* bl;
  const char* br;
};
constexpr Frame kBox{"\u250c", "\u2500", "\u2510", "\u2502", "\u2514", "\u2518"};
constexpr Frame kAsciiBox{"+", "-", "+", "|", "+", "+"};

std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Pads with spaces or cuts so the line is exactly `width` columns.
Line fit(Line line, int width) {
  Line out;
  std::size_t left = static_cast<std::size_t>(std::max(width, 0));
  for (auto& span : line) {
    if (left == 0) break;
    const std::size_t w = displayWidth(span.text);
    if (w <= left) {
      left -= w;
      out.push_back(std::move(span));
      continue;
    }
    // Cut at a code-point boundary.
    std::size_t bytes = 0, cols = 0;
    while (bytes < span.text.size() && cols < left) {
      ++bytes;
      while (bytes < span.text.size() &&
             (static_cast<unsigned char>(span.text[bytes]) & 0xC0) == 0x80)
        ++bytes;
      ++cols;
    }
    out.push_back({span.text.substr(0, bytes), span.style});
    left = 0;
  }
  if (left > 0) out.push_back({std::string(left, ' '), Style::Normal});
  return out;
}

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

// The six text rows on a 24-cell grid, inverse video kept per character.
std::vector<Line> textLines(const Screen& screen) {
  std::vector<Line> out;
  for (const TextRow& row : readScreenText(screen)) {
    std::string chars(kTextColumns, ' ');
    std::vector<bool> inverse(kTextColumns, false);
    std::vector<bool> taken(kTextColumns, false);
    for (const TextCell& c : row.cells) {
      const int pos = (c.column - 1 + 4) / 8;  // nearest grid cell
      // A recognised glyph wins over stray ink (an inverse bar's edge) on the same cell.
      if (pos < 0 || pos >= kTextColumns || (taken[pos] && !c.known)) continue;
      if (taken[pos] && chars[pos] != '?') continue;
      taken[pos] = true;
      chars[pos] = c.known ? c.ch : '?';
      inverse[pos] = c.inverse;
    }
    // Inverse video also gets brackets, for terminals (and logs) that do
    // not show the attribute.
    Line line;
    for (int i = 0; i < kTextColumns;) {
      int j = i;
      while (j < kTextColumns && inverse[j] == inverse[i]) ++j;
      if (inverse[i]) {
        line.push_back({"[", Style::Normal});
        line.push_back({chars.substr(i, j - i), Style::Inverse});
        line.push_back({"]", Style::Normal});
      } else {
        line.push_back({chars.substr(i, j - i), Style::Normal});
      }
      i = j;
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::string_view keyName(Key k) {
  switch (k) {
    case Key::Up:
      return "up";
    case Key::Left:
      return "left";
    case Key::Down:
      return "down";
    case Key::Right:
      return "right";
    case Key::Ok:
      return "ok";
  }
  return "?";
}

constexpr std::string_view kHelp =
    "arrows/Enter: keys  Tab: board  s: send  p: power cycle  v: view  q: quit";

std::string formatTime(Nanos t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu.%03llu s", static_cast<unsigned long long>(t / kSecond),
                static_cast<unsigned long long>((t % kSecond) / kMilli));
  return buf;
}

}  // namespace

// ---- names -----------------------------------------------------------------------

std::optional<ViewMode> viewModeFromName(std::string_view name) {
  if (name == "auto") return ViewMode::Auto;
  if (name == "full") return ViewMode::Full;
  if (name == "compact") return ViewMode::Compact;
  if (name == "text") return ViewMode::Text;
  return std::nullopt;
}

std::string_view viewModeName(ViewMode mode) {
  switch (mode) {
    case ViewMode::Auto:
      return "auto";
    case ViewMode::Full:
      return "full";
    case ViewMode::Compact:
      return "compact";
    case ViewMode::Text:
      return "text";
  }
  return "auto";
}

// ---- pieces ----------------------------------------------------------------------

std::vector<std::string> brailleArt(const Screen& screen) {
  // Dot bits of a braille cell by (column, row) inside the 2 x 4 block.
  static constexpr std::uint8_t kDot[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  std::vector<std::string> lines;
  for (int y = 0; y < Screen::kHeight; y += 4) {
    std::string line;
    for (int x = 0; x < Screen::kWidth; x += 2) {
      std::uint8_t bits = 0;
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          if (screen.pixel(x + dx, y + dy)) bits |= kDot[dx][dy];
      line += bits == 0 ? std::string(" ") : utf8(0x2800U + bits);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

PinActivity pinActivity(const std::vector<PinEdge>& timeline, Nanos from, Nanos to) {
  PinActivity a;
  bool level = true;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const PinEdge& e = timeline[i];
    if (e.t > to) break;
    if (e.t <= from) {
      level = e.level;
      continue;
    }
    // The first entry is the level when recording began, not a change.
    if (i > 0 && e.level != level) ++a.edges;
    if (!level) a.lowAtAll = true;
    level = e.level;
  }
  if (!level) a.lowAtAll = true;
  return a;
}

void LogTail::feed(std::uint8_t byte) {
  if (byte == '\n') {
    lines_.push_back(std::move(open_));
    open_.clear();
    if (lines_.size() > kMaxLines) lines_.pop_front();
    return;
  }
  if (byte == '\r') return;
  // A line that never ends (a raw payload stream) is broken up all the same.
  if (open_.size() >= 4096) feed('\n');
  if (byte == '\t') {
    open_.push_back(' ');
  } else if (byte >= 0x20 && byte < 0x7F) {
    open_.push_back(static_cast<char>(byte));
  } else {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", byte);
    open_ += buf;
  }
}

std::vector<std::string> LogTail::tail(std::size_t rows, std::size_t width) const {
  std::vector<std::string> out;
  if (rows == 0 || width == 0) return out;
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
    rev.insert(rev.end(), parts.rbegin(), parts.rend());
  }
  for (auto it = lines_.rbegin(); it != lines_.rend() && rev.size() < rows; ++it) {
    std::vector<std::string> parts;
    addWrapped(*it, parts);
    rev.insert(rev.end(), parts.rbegin(), parts.rend());
  }
  if (rev.size() > rows) rev.resize(rows);
  out.assign(rev.rbegin(), rev.rend());
  return out;
}

std::string unescapeTyped(std::string_view typed) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c != '\\' || i + 1 >= typed.size()) {
      out.push_back(c);
      continue;
    }
    const char n = typed[i + 1];
    if (n == 'n' || n == 'r' || n == 't' || n == '\\') {
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : '\\');
      ++i;
    } else if (n == 'x' && i + 3 < typed.size() && hex(typed[i + 2]) >= 0 &&
               hex(typed[i + 3]) >= 0) {
      out.push_back(static_cast<char>(hex(typed[i + 2]) * 16 + hex(typed[i + 3])));
      i += 3;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Nanos Pacer::step(Nanos wallElapsed) {
  const double wanted = static_cast<double>(wallElapsed) * speed_;
  const double budget =
      std::max(static_cast<double>(kMinStep), capacity_ * static_cast<double>(kFrameBudget));
  const Nanos step = static_cast<Nanos>(std::min(wanted, budget));
  if (wallElapsed > 0) {
    const double pace = static_cast<double>(step) / static_cast<double>(wallElapsed);
    achieved_ = 0.8 * achieved_ + 0.2 * pace;
  }
  return step;
}

void Pacer::ran(Nanos board, Nanos wall) {
  if (board == 0) return;
  const double rate = static_cast<double>(board) / static_cast<double>(std::max<Nanos>(wall, 1));
  capacity_ = 0.7 * capacity_ + 0.3 * rate;
}

bool KeyFeeder::queue(Key k) {
  if (waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back(k);
  return true;
}

Nanos KeyFeeder::next(Nanos now) const {
  if (held_) return releaseAt_;
  if (!waiting_.empty()) return std::max(now, freeAt_);
  return kNever;
}

void KeyFeeder::act(Board& board, Nanos now) {
  if (held_) {
    if (now < releaseAt_) return;
    board.release(*held_);
    held_.reset();
    freeAt_ = now + kGap;
    return;
  }
  if (waiting_.empty() || now < freeAt_) return;
  held_ = waiting_.front();
  waiting_.pop_front();
  board.press(*held_);
  releaseAt_ = now + kHold;
}

// ---- styled text -----------------------------------------------------------------

std::size_t displayWidth(std::string_view utf8) {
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

// ---- session ---------------------------------------------------------------------

Session::Session(World& world, SessionOptions options) : world_(world), options_(options) {
  sync();
}

void Session::sync() {
  boards_.resize(world_.boards().size());
  if (selected_ >= boards_.size()) selected_ = 0;
}

bool Session::handle(const Input& in) {
  sync();
  if (typed_) {
    switch (in.kind) {
      case Input::Kind::Char:
        if (typed_->size() < kMaxTyped) typed_->push_back(in.ch);
        break;
      case Input::Kind::Backspace:
        if (!typed_->empty()) typed_->pop_back();
        break;
      case Input::Kind::Escape:
        typed_.reset();
        notice_ = "nothing sent";
        break;
      case Input::Kind::Enter: {
        const std::string frame = unescapeTyped(*typed_);
        typed_.reset();
        if (frame.empty() || boards_.empty()) {
          notice_ = "nothing sent";
          break;
        }
        Board& b = *world_.boards()[selected_];
        b.sendSerial(frame);
        notice_ = "sent " + std::to_string(frame.size()) + " bytes to " + b.name();
        break;
      }
      default:
        break;
    }
    return true;
  }

  // Every key says what it did on the notice line.
  auto press = [&](Key k) {
    if (boards_.empty()) {
      notice_ = "no board to press keys on";
      return;
    }
    const std::string& name = world_.boards()[selected_]->name();
    notice_ = boards_[selected_].keys.queue(k) ? name + ": " + std::string(keyName(k)) + " pressed"
                                               : name + ": too many presses waiting, one dropped";
  };
  auto selectedName = [&] {
    return boards_.empty() ? std::string() : world_.boards()[selected_]->name();
  };
  switch (in.kind) {
    case Input::Kind::Up:
      press(Key::Up);
      break;
    case Input::Kind::Down:
      press(Key::Down);
      break;
    case Input::Kind::Left:
      press(Key::Left);
      break;
    case Input::Kind::Right:
      press(Key::Right);
      break;
    case Input::Kind::Enter:
      press(Key::Ok);
      break;
    case Input::Kind::Tab:
      if (!boards_.empty()) selected_ = (selected_ + 1) % boards_.size();
      notice_ = "board " + selectedName() + " selected";
      break;
    case Input::Kind::BackTab:
      if (!boards_.empty()) selected_ = (selected_ + boards_.size() - 1) % boards_.size();
      notice_ = "board " + selectedName() + " selected";
      break;
    case Input::Kind::Char:
      if (in.ch == 'q' || in.ch == 'Q') return false;
      if (in.ch == 's' && !boards_.empty()) {
        typed_ = std::string();
        notice_.clear();
      } else if (in.ch == 'p' && !boards_.empty()) {
        Board& b = *world_.boards()[selected_];
        // Keys held across the cut are released: the new power-up starts with none.
        boards_[selected_].keys = KeyFeeder{};
        world_.powerCycle(b);
        boards_[selected_].log.feed('\n');
        notice_ = b.name() + ": power cycled (flash kept)";
      } else if (in.ch == 'v') {
        options_.mode = static_cast<ViewMode>((static_cast<int>(options_.mode) + 1) % 4);
        notice_ = "view " + std::string(viewModeName(options_.mode));
      } else {
        notice_ = std::string("'") + in.ch + "' does nothing here (" + std::string(kHelp) + ")";
      }
      break;
    default:
      notice_ = "that key does nothing here (" + std::string(kHelp) + ")";
      break;
  }
  return true;
}

void Session::advance(Nanos dt) {
  sync();
  const Nanos target = world_.now() + dt;
  const auto& boards = world_.boards();
  for (;;) {
    const Nanos now = world_.now();
    Nanos next = target;
    for (std::size_t i = 0; i < boards_.size(); ++i) {
      KeyFeeder& keys = boards_[i].keys;
      while (keys.next(now) <= now) keys.act(*boards[i], now);
      next = std::min(next, keys.next(now));
    }
    if (now >= target) break;
    world_.runTo(next);
  }
}

Session::Layout Session::layout(int width, int height, std::size_t boards) const {
  const int n = static_cast<int>(std::max<std::size_t>(boards, 1));
  const int rows = height - 2;  // notice or prompt line, status line
  auto fits = [&](int panelWidth, int lcdLines) {
    return n * panelWidth + (n - 1) * kGap <= width && rows >= lcdLines + 3 + kMinLogRows;
  };
  const int share = (width - (n - 1) * kGap) / n;
  const Layout text{ViewMode::Text, std::clamp(share, kTextMinWidth, kTextMaxWidth),
                    Screen::kHeight / 16};
  const Layout full{ViewMode::Full, kFullWidth, kFullLines};
  const Layout compact{ViewMode::Compact, kCompactWidth, kCompactLines};
  if (!options_.unicode) return text;
  switch (options_.mode) {
    case ViewMode::Full:
      return full;
    case ViewMode::Compact:
      return compact;
    case ViewMode::Text:
      return text;
    case ViewMode::Auto:
      break;
  }
  if (fits(full.panelWidth, full.lcdLines)) return full;
  if (fits(compact.panelWidth, compact.lcdLines)) return compact;
  return text;
}

std::vector<Line> Session::panel(Board& b, PerBoard& pb, bool selected, const Layout& lay,
                                 int height, Nanos from, Nanos to) {
  const Frame& box = options_.unicode ? kBox : kAsciiBox;
  const int inner = lay.panelWidth - 2;
  std::vector<Line> out;

  const std::string mark = selected ? (options_.unicode ? "\u25b6 " : "> ") : "  ";
  Line top{{box.tl, Style::Normal},
           {box.h, Style::Normal},
           {mark + b.name() + " ", selected ? Style::Strong : Style::Normal}};
  // The key being held right now, so a press shows even when the page does not change.
  if (const auto k = pb.keys.held())
    top.push_back({"[" + std::string(keyName(*k)) + "] ", Style::Lit});
  int used = 0;
  for (const Span& sp : top) used += static_cast<int>(displayWidth(sp.text));
  top.push_back({repeat(box.h, std::max(0, lay.panelWidth - used - 1)), Style::Normal});
  top.push_back({box.tr, Style::Normal});
  out.push_back(fit(std::move(top), lay.panelWidth));

  std::vector<Line> lcd;
  if (b.powered()) {
    const Screen screen = b.lcd().screen();
    if (lay.mode == ViewMode::Text) {
      lcd = textLines(screen);
    } else {
      const auto art = lay.mode == ViewMode::Full
                           ? splitLines(terminalArt(screen, TerminalArt{.border = false}))
                           : brailleArt(screen);
      for (const auto& s : art) lcd.push_back(Line{{s, Style::Normal}});
    }
  }
  lcd.resize(static_cast<std::size_t>(lay.lcdLines));
  for (auto& l : lcd) {
    Line row{{box.v, Style::Normal}};
    for (auto& s : fit(std::move(l), inner)) row.push_back(std::move(s));
    row.push_back({box.v, Style::Normal});
    out.push_back(std::move(row));
  }
  out.push_back(Line{{box.bl + repeat(box.h, inner) + box.br, Style::Normal}});

  Line ind;
  if (!b.powered()) {
    ind.push_back({" powered off", Style::Strong});
  } else {
    auto onOff = [&](const char* label, bool on) {
      ind.push_back({label, Style::Normal});
      ind.push_back({on ? "on " : "off", on ? Style::Lit : Style::Normal});
    };
    // The LEDs light while their pins are low.
    onOff(" LED1 ", pinActivity(b.led1(), from, to).lowAtAll);
    onOff("  LED2 ", pinActivity(b.led2(), from, to).lowAtAll);
    onOff("  buzzer ", pinActivity(b.buzzer(), from, to).edges > 0);
  }
  out.push_back(fit(std::move(ind), lay.panelWidth));

  const int logRows = height - static_cast<int>(out.size());
  if (logRows > 0) {
    const auto logWidth = static_cast<std::size_t>(lay.panelWidth - 1);
    for (const auto& s : pb.log.tail(static_cast<std::size_t>(logRows), logWidth))
      out.push_back(fit(Line{{" " + s, Style::Normal}}, lay.panelWidth));
  }
  while (static_cast<int>(out.size()) < height) out.push_back(fit(Line{}, lay.panelWidth));
  if (static_cast<int>(out.size()) > height)
    out.resize(static_cast<std::size_t>(std::max(height, 0)));
  return out;
}

std::vector<Line> Session::frame(int width, int height, std::string_view status) {
  sync();
  const auto& boards = world_.boards();
  const Nanos now = world_.now();
  const Nanos since = framed_ ? lastFrame_ : now;
  const Nanos window = std::max(now - std::min(since, now), kMinWindow);
  const Nanos from = now > window ? now - window : 0;
  lastFrame_ = now;
  framed_ = true;

  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const auto& log = boards[i]->serialLog();
    for (; boards_[i].logRead < log.size(); ++boards_[i].logRead)
      boards_[i].log.feed(log[boards_[i].logRead].value);
  }

  const Layout lay = layout(width, height, boards_.size());
  shown_ = lay.mode;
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
    for (const auto& w : words) {
      if (!line.empty() && static_cast<int>(line.size() + 1 + w.size()) >= width) {
        small.push_back(fit(Line{{line, Style::Strong}}, width - 1));
        line.clear();
      }
      line += (line.empty() ? "" : " ") + w;
    }
    small.push_back(fit(Line{{line, Style::Strong}}, width - 1));
    small.resize(static_cast<std::size_t>(std::max(height, 0)));
    return small;
  }
  const int allRows = std::max(height - 2, 0);
  // The air pane takes what the panels leave over, up to a few lines.
  const int spare = allRows - (lay.lcdLines + 3 + kMinLogRows);
  const int airRows = spare >= 2 ? std::min(spare, kMaxAirRows) : 0;
  const int rows = allRows - airRows;

  // As many panels as fit, the selected one always among them.
  const int fitCount = std::max(1, (width + kGap) / (lay.panelWidth + kGap));
  const std::size_t count =
      std::min<std::size_t>(boards_.size(), static_cast<std::size_t>(fitCount));
  std::size_t first = 0;
  if (count > 0 && selected_ >= count) first = selected_ + 1 - count;

  std::vector<Line> lines(static_cast<std::size_t>(rows));
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = first + k;
    auto p = panel(*boards[i], boards_[i], i == selected_, lay, rows, from, now);
    for (int y = 0; y < rows; ++y) {
      Line& line = lines[static_cast<std::size_t>(y)];
      if (k > 0) line.push_back({std::string(kGap, ' '), Style::Normal});
      for (auto& s : p[static_cast<std::size_t>(y)]) line.push_back(std::move(s));
    }
  }
  for (auto& l : lines) l = fit(std::move(l), width);

  if (airRows > 0) {
    const auto& frames = world_.air().frames();
    const auto shown = std::min<std::size_t>(frames.size(), static_cast<std::size_t>(airRows - 1));
    lines.push_back(fit(
        Line{{"air (" + std::to_string(frames.size()) + " frames, latest last)", Style::Strong}},
        width));
    for (std::size_t i = frames.size() - shown; i < frames.size(); ++i) {
      const AirFrame& f = *frames[i];
      char head[64];
      std::snprintf(head, sizeof head, " %s %s %zu bytes: ", formatTime(f.start).c_str(),
                    airSender(world_, f.fromBoard).c_str(), f.payload.size());
      lines.push_back(fit(Line{{head, Style::Normal}, {airFate(world_, f), Style::Normal}}, width));
    }
    for (std::size_t i = shown + 1; i < static_cast<std::size_t>(airRows); ++i)
      lines.push_back(fit(Line{}, width));
  }

  // A view wider than the terminal is cut on the right: say so.
  const int needed =
      static_cast<int>(count) * lay.panelWidth + (static_cast<int>(count) - 1) * kGap;
  std::string notice = notice_;
  if (notice.empty() && needed > width) {
    notice = std::string(viewModeName(lay.mode)) + " view needs " + std::to_string(needed) +
             " columns, the terminal has " + std::to_string(width) +
             ": cut on the right (v: another view)";
  }

  // The bottom-right cell stays empty: writing it scrolls some terminals.
  const int lastWidth = std::max(width - 1, 0);
  if (typed_) {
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
  lines.push_back(fit(Line{{st, Style::Inverse}}, lastWidth));
  return lines;
}

// ---- the terminal -----------------------------------------------------------------

#ifdef RFKIT_HAVE_CURSES

namespace {

volatile std::sig_atomic_t g_quit = 0;
void onQuitSignal(int) {
  g_quit = 1;
}

// The terminal in curses mode for as long as this lives, whatever way we leave.
class CursesScreen {
 public:
  CursesScreen() {
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
      init_pair(1, COLOR_YELLOW, -1);
    }
  }
  ~CursesScreen() { endwin(); }
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;
};

class SignalGuard {
 public:
  SignalGuard() {
    g_quit = 0;
    oldInt_ = std::signal(SIGINT, onQuitSignal);
    oldTerm_ = std::signal(SIGTERM, onQuitSignal);
  }
  ~SignalGuard() {
    std::signal(SIGINT, oldInt_);
    std::signal(SIGTERM, oldTerm_);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  void (*oldInt_)(int);
  void (*oldTerm_)(int);
};

std::optional<Input> decode(int ch) {
  using K = Input::Kind;
  switch (ch) {
    case KEY_UP:
      return Input{K::Up};
    case KEY_DOWN:
      return Input{K::Down};
    case KEY_LEFT:
      return Input{K::Left};
    case KEY_RIGHT:
      return Input{K::Right};
    case KEY_ENTER:
    case '\n':
    case '\r':
      return Input{K::Enter};
    case '\t':
      return Input{K::Tab};
    case KEY_BTAB:
      return Input{K::BackTab};
    case KEY_BACKSPACE:
    case 127:
    case 8:
      return Input{K::Backspace};
    case 27:
      return Input{K::Escape};
    default:
      break;
  }
  if (ch >= 0x20 && ch < 0x7F) return Input{K::Char, static_cast<char>(ch)};
  return std::nullopt;
}

attr_t attributes(Style style, bool colors) {
  switch (style) {
    case Style::Normal:
      return A_NORMAL;
    case Style::Inverse:
      return A_REVERSE;
    case Style::Strong:
      return A_BOLD;
    case Style::Lit:
      return A_BOLD | (colors ? COLOR_PAIR(1) : A_REVERSE);
  }
  return A_NORMAL;
}

// The narrow curses library shows UTF-8 bytes as M- escapes; only the wide
// one (which has wadd_wch) and a UTF-8 locale show the block and braille art.
bool terminalShowsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8Locale = codeset != nullptr && std::string_view(codeset) == "UTF-8";
  return utf8Locale && dlsym(RTLD_DEFAULT, "wadd_wch") != nullptr;
}

}  // namespace

bool interactiveAvailable() {
  return true;
}

int runInteractive(World& world, const InteractiveOptions& options) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "--interactive needs a terminal\n";
    return 2;
  }
  std::setlocale(LC_ALL, "");
  const bool unicode = terminalShowsUtf8();
  Session session(world, SessionOptions{.mode = options.mode, .unicode = unicode});
  Pacer pacer(options.speed);
  constexpr auto kFramePeriod = std::chrono::milliseconds(40);
  using Clock = std::chrono::steady_clock;
  auto ns = [](Clock::duration d) {
    return static_cast<Nanos>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
  };

  SignalGuard signals;
  CursesScreen screen;
  const bool colors = has_colors();
  auto last = Clock::now();
  while (!g_quit) {
    const auto frameStart = Clock::now();
    for (int ch = getch(); ch != ERR; ch = getch()) {
      if (const auto in = decode(ch); in && !session.handle(*in)) g_quit = 1;
    }
    if (g_quit) break;

    const Nanos step = pacer.step(ns(frameStart - last));
    last = frameStart;
    const auto runStart = Clock::now();
    session.advance(step);
    pacer.ran(step, ns(Clock::now() - runStart));

    char figures[64];
    if (pacer.achieved() < 0.9 * pacer.speed()) {
      std::snprintf(figures, sizeof figures, "x%g (keeping x%.2f)", pacer.speed(),
                    pacer.achieved());
    } else {
      std::snprintf(figures, sizeof figures, "x%g", pacer.speed());
    }
    const auto lines = session.frame(COLS, LINES, figures);
    erase();
    for (int y = 0; y < LINES && y < static_cast<int>(lines.size()); ++y) {
      move(y, 0);
      for (const Span& s : lines[static_cast<std::size_t>(y)]) {
        attrset(attributes(s.style, colors));
        addstr(s.text.c_str());
      }
    }
    attrset(A_NORMAL);
    refresh();
    std::this_thread::sleep_until(frameStart + kFramePeriod);
  }
  return 0;
}

#else

bool interactiveAvailable() {
  return false;
}

int runInteractive(World&, const InteractiveOptions&) {
  std::fputs("--interactive: this rfkit-sim was built without ncurses\n", stderr);
  return 2;
}

#endif

}  // namespace rfkit::sim::view
