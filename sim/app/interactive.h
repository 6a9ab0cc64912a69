// The interactive terminal view of rfkit-sim: the boards side by side (LCD,
// LEDs, buzzer, the tail of UART1), their keys on the keyboard, the world
// running against the wall clock. Everything but the terminal itself lives in
// Session, so it can be exercised without one.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/lcd/screen.h"
#include "sim/world/world.h"

namespace rfkit::sim::view {

// Full: half blocks, 192 x 48 cells per board. Compact: braille, 96 x 24, so
// two boards fit a 200-column terminal. Text: the six text rows as read back.
enum class ViewMode { Auto, Full, Compact, Text };
std::optional<ViewMode> viewModeFromName(std::string_view name);
std::string_view viewModeName(ViewMode mode);

// One keyboard input, already decoded from the terminal's sequences.
struct Input {
  enum class Kind { Char, Up, Down, Left, Right, Enter, Tab, BackTab, Backspace, Escape };
  Kind kind = Kind::Char;
  char ch = 0;  // for Kind::Char
};

// ---- pieces (exposed for their tests) ----------------------------------------

// The panel in braille cells (2 x 4 pixels each): 24 lines of 96 characters;
// a cell with no dark pixel is a plain space.
std::vector<std::string> brailleArt(const Screen& screen);

// What a pin did over a window of board time: the level at its start, the
// edges inside it.
struct PinActivity {
  bool lowAtAll = false;  // low at some moment of the window
  std::size_t edges = 0;
};
// Window (from, to]; before the first recorded edge the pin counts as high.
PinActivity pinActivity(const std::vector<PinEdge>& timeline, Nanos from, Nanos to);

// The last lines a board wrote to UART1, as printable text: "\r" dropped,
// other control and non-ASCII bytes as \xNN, long lines wrapped.
class LogTail {
 public:
  static constexpr std::size_t kMaxLines = 500;
  void feed(std::uint8_t byte);
  // At most `rows` screen lines of at most `width` characters, oldest first;
  // the unfinished last line is included.
  std::vector<std::string> tail(std::size_t rows, std::size_t width) const;

 private:
  std::deque<std::string> lines_;
  std::string open_;
};

// "\n", "\r", "\t", "\\" and "\xNN" in a typed line; anything else stands as typed.
std::string unescapeTyped(std::string_view typed);

// How much board time each frame runs: the wall time since the last frame
// times the speed, but no more than the simulation managed in a frame budget
// lately, so a slow host lags behind instead of stalling the keyboard.
class Pacer {
 public:
  static constexpr Nanos kFrameBudget = 100 * kMilli;  // wall time one frame may take running
  static constexpr Nanos kMinStep = 1 * kMilli;

  explicit Pacer(double speed) : speed_(speed), capacity_(speed), achieved_(speed) {}
  Nanos step(Nanos wallElapsed);
  // Reports that `board` of board time took `wall` to run.
  void ran(Nanos board, Nanos wall);
  // Board seconds per wall second, smoothed over the last frames.
  double achieved() const { return achieved_; }
  double speed() const { return speed_; }

 private:
  double speed_;
  double capacity_;  // board time per wall time while running
  double achieved_;
};

// Presses queued for one board's key inputs: each held kHold of board time,
// then released for at least kGap so the firmware's key scan sees the next.
class KeyFeeder {
 public:
  static constexpr Nanos kHold = 100 * kMilli;
  static constexpr Nanos kGap = 50 * kMilli;
  // More presses than this waiting (a held-down key repeating) are dropped.
  static constexpr std::size_t kMaxWaiting = 8;

  bool queue(Key k);
  // Board time of the next press or release; kNever when nothing waits.
  Nanos next(Nanos now) const;
  // Does what is due at `now`.
  void act(Board& board, Nanos now);
  bool busy() const { return held_.has_value() || !waiting_.empty(); }
  std::optional<Key> held() const { return held_; }

 private:
  std::deque<Key> waiting_;
  std::optional<Key> held_;
  Nanos releaseAt_ = 0;
  Nanos freeAt_ = 0;  // earliest time of the next press
};

// ---- the screen as styled text --------------------------------------------------

enum class Style { Normal, Inverse, Strong, Lit };
struct Span {
  std::string text;  // UTF-8, one column per code point
  Style style = Style::Normal;
};
using Line = std::vector<Span>;
std::size_t displayWidth(std::string_view utf8);
std::string lineText(const Line& line);

struct SessionOptions {
  ViewMode mode = ViewMode::Auto;
  bool unicode = true;  // the terminal shows UTF-8 (else text view, ASCII frames)
};

class Session {
 public:
  static constexpr std::size_t kMaxTyped = 256;

  Session(World& world, SessionOptions options);

  // Handles one input; false once the user asked to quit.
  bool handle(const Input& in);
  // Runs the world dt further, pressing and releasing keys at their times.
  void advance(Nanos dt);
  // The whole picture for a width x height terminal; `status` is appended to
  // the status line (the front end's speed figures).
  std::vector<Line> frame(int width, int height, std::string_view status = {});

  std::size_t selected() const { return selected_; }
  bool prompting() const { return typed_.has_value(); }
  // The view actually drawn by the last frame (Auto resolved).
  ViewMode shownMode() const { return shown_; }

 private:
  struct PerBoard {
    KeyFeeder keys;
    LogTail log;
    std::size_t logRead = 0;
  };
  struct Layout {
    ViewMode mode;
    int panelWidth;
    int lcdLines;
  };
  Layout layout(int width, int height, std::size_t boards) const;
  std::vector<Line> panel(Board& b, PerBoard& pb, bool selected, const Layout& lay, int height,
                          Nanos from, Nanos to);
  void sync();

  World& world_;
  SessionOptions options_;
  std::vector<PerBoard> boards_;
  std::size_t selected_ = 0;
  std::optional<std::string> typed_;
  std::string notice_;
  Nanos lastFrame_ = 0;
  bool framed_ = false;
  ViewMode shown_ = ViewMode::Auto;
};

// ---- the terminal -----------------------------------------------------------

struct InteractiveOptions {
  double speed = 1.0;
  ViewMode mode = ViewMode::Auto;
};

// False when this build has no terminal library.
bool interactiveAvailable();
// Takes the terminal until the user quits (or SIGINT/SIGTERM). Returns 0, or 2
// with a message on stderr when no view can be shown.
int runInteractive(World& world, const InteractiveOptions& options);

}  // namespace rfkit::sim::view
