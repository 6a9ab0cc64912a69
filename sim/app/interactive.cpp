/*
 * Runs the interactive terminal view. Session keeps per-board state sized to the world and
 * advances board time in steps that stop wherever a key press or release falls due. runInteractive
 * owns the terminal: it sets up curses and signal handlers as scoped guards, then loops at about
 * 25 frames a second. Each frame drains and decodes keys, asks the pacer how much board time to
 * run, runs it, reports the cost back and redraws with the speed figures. Boards serving gdb get a
 * hold listener that redraws while halted. Without curses, both entry points only report that no
 * view exists.
 */
#include "sim/app/interactive.h"

#include <algorithm>
#include <cstdio>

#include "sim/app/interactive_internal.h"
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
#include <utility>
#include <vector>
#endif

namespace rfkit::sim::view {

using namespace detail;

// ---- session ---------------------------------------------------------------------

Session::Session(World& world, SessionOptions options) : world_(world), options_(options) {
  // Sizes the per-board state before handle or frame can index it.
  sync();
}

// Also called on every advance, so boards added to the world later get key feeders and log tails.
// The selection falls back to 0 when its board no longer exists.
void Session::sync() {
  boards_.resize(world_.boards().size());
  if (selected_ >= boards_.size()) selected_ = 0;
}

// Runs to the target in pieces. At each stop every board performs the key actions now due, then
// the world runs only to the earliest next key time or the target, so a press lands at exactly its
// scheduled board time. With nothing queued, next stays at target and one runTo suffices.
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
    // Tested after the key pass, so actions due exactly at the target happen before returning. A
    // dt of zero only performs due actions.
    if (now >= target) break;
    world_.runTo(next);
  }
}

// ---- the terminal -----------------------------------------------------------------

#ifdef RFKIT_HAVE_CURSES

namespace {

// Written by the signal handler and by the quit path. A volatile sig_atomic_t is what a handler
// may portably write.
volatile std::sig_atomic_t g_quit = 0;
void onQuitSignal(int) {
  g_quit = 1;
}

// The terminal in curses mode for as long as this lives, whatever way we leave.
class CursesScreen {
 public:
  // Non-blocking keypad input: getch returns ERR when no key waits, arrows arrive as KEY_ codes,
  // and the short escape delay keeps a lone Esc from waiting for a sequence. Colour pair 1, yellow
  // on the default background, serves Style::Lit.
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
  // endwin runs on any exit from runInteractive, exceptions included, and gives the terminal back.
  ~CursesScreen() { endwin(); }
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;
};

class SignalGuard {
 public:
  // Clears any earlier quit request before installing the handler for Ctrl-C and SIGTERM. The
  // previous handlers come back on destruction.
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

// Terminals send either 127 or 8 for backspace, so both map to it. Printable ASCII becomes Char,
// and any other code, such as a function key, is ignored.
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

// Without colours, Lit falls back to bold reverse video so it still differs from Strong.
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
  // Meaningful only after setlocale, which runInteractive calls first. wadd_wch is looked up among
  // the already loaded symbols at run time.
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8Locale = codeset != nullptr && std::string_view(codeset) == "UTF-8";
  return utf8Locale && dlsym(RTLD_DEFAULT, "wadd_wch") != nullptr;
}

}  // namespace

bool interactiveAvailable() {
  return true;
}

int runInteractive(World& world, const InteractiveOptions& options) {
  // Exits with status 2 before anything touches the screen.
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

  // Signals are guarded before curses starts, so destruction in reverse order calls endwin before
  // restoring the handlers.
  SignalGuard signals;
  CursesScreen screen;
  const bool colors = has_colors();
  const auto draw = [&](std::string_view figures) {
    // Lines beyond the terminal's height are not drawn, and each span's style becomes its curses
    // attributes.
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
  };
  // While gdb holds a board the world is blocked in its server: the view is
  // drawn from there, saying which board is halted.
  bool holdEnded = false;
  // Keeps the previous listeners so they can be restored. The new lambdas capture locals by
  // reference and must not outlive this function.
  std::vector<std::pair<Board*, Board::HoldListener>> before;
  for (const auto& b : world.boards()) {
    if (!b->servesGdb()) continue;
    before.emplace_back(b.get(), b->setDebugHoldListener([&](Board&, bool h) {
      // Any release sets holdEnded, and it stays set until the main loop consumes it.
      holdEnded = holdEnded || !h;
      if (h) draw("halted by gdb: every board holds still");
    }));
  }
  auto last = Clock::now();
  while (!g_quit) {
    const auto frameStart = Clock::now();
    for (int ch = getch(); ch != ERR; ch = getch()) {
      // Drains every waiting key each frame. A handle returning false ends the loop.
      if (const auto in = decode(ch); in && !session.handle(*in)) g_quit = 1;
    }
    if (g_quit) break;

    // Board time for this frame comes from the wall time since the previous frame's start.
    const Nanos step = pacer.step(ns(frameStart - last));
    last = frameStart;
    const auto runStart = Clock::now();
    session.advance(step);
    // The wall time spent halted is given to the pacer neither as elapsed time nor as a slow run.
    // The board therefore does not race to catch up, and the achieved figure does not drop.
    if (holdEnded) {
      // Board time goes on from where it stood; the hold is not caught up.
      holdEnded = false;
      last = Clock::now();
    } else {
      pacer.ran(step, ns(Clock::now() - runStart));
    }

    char figures[64];
    // The achieved speed is shown only below 90% of the requested one, e.g. x4 running at 3.1
    // reads "x4 (keeping x3.10)".
    if (pacer.achieved() < 0.9 * pacer.speed()) {
      std::snprintf(figures, sizeof figures, "x%g (keeping x%.2f)", pacer.speed(),
                    pacer.achieved());
    } else {
      std::snprintf(figures, sizeof figures, "x%g", pacer.speed());
    }
    draw(figures);
    // Sleeping until 40 ms after the frame's start holds the loop near 25 frames a second. After
    // an overrun it returns at once.
    std::this_thread::sleep_until(frameStart + kFramePeriod);
  }
  // Restores each board's previous listener, dropping the ones that capture this function's
  // locals.
  for (auto& [b, listener] : before) b->setDebugHoldListener(std::move(listener));
  return 0;
}

#else

bool interactiveAvailable() {
  return false;
}

// A build without curses still accepts the option but fails with status 2, like the no-terminal
// case.
int runInteractive(World&, const InteractiveOptions&) {
  std::fputs("--interactive: this rfkit-sim was built without ncurses\n", stderr);
  return 2;
}

#endif

}  // namespace rfkit::sim::view
