// The interactive view's input: keys and typed lines turned into board key
// presses, serial frames, power cycles and view changes, and the pacing of
// board time against the wall clock.
#include <algorithm>

#include "sim/app/interactive.h"
#include "sim/app/interactive_internal.h"

namespace rfkit::sim::view {

using namespace detail;

namespace detail {

// Returns "?" for any value outside the five named keys.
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

}  // namespace detail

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
    // A backslash at the very end has nothing to escape and is kept.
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
      // High digit times 16 plus low digit: \x4f gives 4*16 + 15 = 79.
      out.push_back(static_cast<char>(hex(typed[i + 2]) * 16 + hex(typed[i + 3])));
      i += 3;
    } else {
      // An unknown escape keeps its backslash, and the next character is taken on the next pass.
      out.push_back(c);
    }
  }
  return out;
}

Nanos Pacer::step(Nanos wallElapsed) {
  // The board time asked for is the wall time scaled by the speed. It is capped by what the host
  // has shown it can run per frame, but never below kMinStep.
  const double wanted = static_cast<double>(wallElapsed) * speed_;
  const double budget =
      std::max(static_cast<double>(kMinStep), capacity_ * static_cast<double>(kFrameBudget));
  const Nanos step = static_cast<Nanos>(std::min(wanted, budget));
  if (wallElapsed > 0) {
    const double pace = static_cast<double>(step) / static_cast<double>(wallElapsed);
    // A moving average that gives the newest frame a weight of 0.2: an average of 1.0 and a pace
    // of 0.5 give 0.9.
    achieved_ = 0.8 * achieved_ + 0.2 * pace;
  }
  return step;
}

void Pacer::ran(Nanos board, Nanos wall) {
  // A run that moved no board time tells nothing about speed. The wall time is floored at 1 so the
  // division is never by zero.
  if (board == 0) return;
  const double rate = static_cast<double>(board) / static_cast<double>(std::max<Nanos>(wall, 1));
  // Board time per wall time, averaged with a weight of 0.3 for the newest run.
  capacity_ = 0.7 * capacity_ + 0.3 * rate;
}

bool KeyFeeder::queue(Key k) {
  // The queue is bounded; false tells the caller the press was dropped.
  if (waiting_.size() >= kMaxWaiting) return false;
  waiting_.push_back(k);
  return true;
}

Nanos KeyFeeder::next(Nanos now) const {
  // While a key is held, the next event is its release; otherwise it is the next press once the
  // gap is over. With nothing to do, it returns kNever.
  if (held_) return releaseAt_;
  if (!waiting_.empty()) return std::max(now, freeAt_);
  return kNever;
}

// Keys go one at a time: press, hold for kHold, release, then wait out the gap before the next
// press.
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

bool Session::handle(const Input& in) {
  sync();
  // While the send prompt is open, every input edits the prompt, and even q does not quit.
  if (typed_) {
    switch (in.kind) {
      case Input::Kind::Char:
        // Input past kMaxTyped characters is ignored.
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
        // A line that is empty after unescaping sends nothing.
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
    // The key is only queued here; the board's KeyFeeder presses it when its time comes.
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
      // Adding size - 1 steps back without unsigned underflow: selected 0 of 3 gives (0 + 2) % 3 =
      // 2.
      if (!boards_.empty()) selected_ = (selected_ + boards_.size() - 1) % boards_.size();
      notice_ = "board " + selectedName() + " selected";
      break;
    case Input::Kind::Char:
      if (in.ch == 'q' || in.ch == 'Q') return false;
      if (in.ch == 's' && !boards_.empty()) {
        // An empty string, not a reset, opens the prompt, since typed_ being set is what marks the
        // prompt as open.
        typed_ = std::string();
        notice_.clear();
      } else if (in.ch == 'p' && !boards_.empty()) {
        Board& b = *world_.boards()[selected_];
        // Keys held across the cut are released: the new power-up starts with none.
        boards_[selected_].keys = KeyFeeder{};
        world_.powerCycle(b);
        // Closes any partial log line, so output after the power cycle starts on a new row.
        boards_[selected_].log.feed('\n');
        notice_ = b.name() + ": power cycled (flash kept)";
      } else if (in.ch == 'v') {
        // Cycles through the four modes in order, wrapping back to the first.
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

}  // namespace rfkit::sim::view
