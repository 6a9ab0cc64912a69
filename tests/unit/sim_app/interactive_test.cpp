// The interactive view without a terminal: braille art, pin windows, the
// UART1 tail, typed escapes, pacing, key presses and the side-by-side frame.
#include "sim/app/interactive.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sim/lcd/screen_text.h"

namespace rfkit::sim::view {
namespace {

// Decodes UTF-8 into code points for one-, two- and three-byte sequences; any other lead byte is
// read as three-byte and continuation bytes are not checked, so input must be well-formed text
// below U+10000. Braille U+2801 is E2 A0 81: (0x2 << 12) | (0x20 << 6) | 0x01 = 0x2801.
std::vector<std::uint32_t> codePoints(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      out.push_back(((b & 0x1FU) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3FU));
      i += 2;
    } else {
      out.push_back(((b & 0x0FU) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3FU) << 6) |
                    (static_cast<unsigned char>(s[i + 2]) & 0x3FU));
      i += 3;
    }
  }
  return out;
}

// Lights one pixel per case and requires exactly one inked cell, at the expected line and column
// with the expected dot pattern, in art that is always 24 lines of 96 cells.
TEST(BrailleArt, EachPixelLandsOnItsOwnDot) {
  struct Case {
    int x, y;
    std::size_t line, cell;
    std::uint32_t cp;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0x2801},      {0, 1, 0, 0, 0x2802},      {0, 2, 0, 0, 0x2804},
      {0, 3, 0, 0, 0x2840},      {1, 0, 0, 0, 0x2808},      {1, 1, 0, 0, 0x2810},
      {1, 2, 0, 0, 0x2820},      {1, 3, 0, 0, 0x2880},      {100, 50, 12, 50, 0x2804},
      {191, 95, 23, 95, 0x2880}, {190, 92, 23, 95, 0x2801},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setPixel(c.x, c.y, true);
    const auto art = brailleArt(s);
    ASSERT_EQ(art.size(), 24u);
    int inked = 0;
    for (std::size_t l = 0; l < art.size(); ++l) {
      const auto cps = codePoints(art[l]);
      ASSERT_EQ(cps.size(), 96u);
      for (std::size_t k = 0; k < cps.size(); ++k) {
        if (cps[k] == ' ') continue;
        ++inked;
        EXPECT_EQ(l, c.line) << c.x << "," << c.y;
        EXPECT_EQ(k, c.cell) << c.x << "," << c.y;
        EXPECT_EQ(cps[k], c.cp) << c.x << "," << c.y;
      }
    }
    EXPECT_EQ(inked, 1) << c.x << "," << c.y;
  }
}

// The timeline lists level changes, its first entry giving the starting level and never counted as
// an edge: here high at 0, low at 10 ms, high again at 15 ms. An edge exactly at the window's
// start is already past and sets the level; one exactly at its end counts.
TEST(PinActivity, FlashesInsideTheWindowCountEvenWhenShort) {
  using E = std::vector<PinEdge>;
  const E flash = {{0, true}, {10 * kMilli, false}, {15 * kMilli, true}};
  struct Case {
    E timeline;
    Nanos from, to;
    bool low;
    std::size_t edges;
  };
  const Case cases[] = {
      {flash, 0, 40 * kMilli, true, 2},                  // a 5 ms flash inside a 40 ms frame
      {flash, 20 * kMilli, 60 * kMilli, false, 0},       // over before the window
      {flash, 12 * kMilli, 13 * kMilli, true, 0},        // low all through, no change
      {flash, 15 * kMilli, 20 * kMilli, false, 0},       // the edge at the window's start is past
      {flash, 5 * kMilli, 10 * kMilli, true, 1},         // goes low at the window's end
      {{{5 * kMilli, false}}, 0, 10 * kMilli, true, 0},  // recording began low: no change
      {{}, 0, 10 * kMilli, false, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const PinActivity a = pinActivity(c.timeline, c.from, c.to);
    EXPECT_EQ(a.lowAtAll, c.low) << "case " << i;
    EXPECT_EQ(a.edges, c.edges) << "case " << i;
  }
}

// Bytes go in one at a time: CR LF ends a line with no CR left, control and non-ASCII bytes show
// as backslash-x and two hex digits, a tab as a space; tail(n, width) wraps at width and returns
// the last n rows, the unfinished line included.
TEST(LogTail, LinesEscapedWrappedAndBounded) {
  LogTail log;
  auto feed = [&](std::string_view s) {
    for (char c : s) log.feed(static_cast<std::uint8_t>(c));
  };
  feed("rf init OK\r\nab\x01\xC3\tc\n");
  feed("0123456789abcdefghijklmnopqrst");  // 30 characters, no end yet
  using V = std::vector<std::string>;
  // The open 30-character line wraps at 12 into 12, 12 and 6 characters, the last three of the
  // five rows.
  EXPECT_EQ(log.tail(5, 12),
            (V{"rf init OK", "ab\\x01\\xC3 c", "0123456789ab", "cdefghijklmn", "opqrst"}));
  EXPECT_EQ(log.tail(2, 12), (V{"cdefghijklmn", "opqrst"}));
  EXPECT_EQ(log.tail(20, 40).size(), 3u);
  EXPECT_TRUE(log.tail(0, 40).empty());

  // 700 lines overflow the store, so the oldest are dropped and the kept ones run from 700 -
  // kMaxLines up to 699.
  LogTail many;
  for (int i = 0; i < 700; ++i) {
    for (char c : std::to_string(i)) many.feed(static_cast<std::uint8_t>(c));
    many.feed('\n');
  }
  const auto all = many.tail(10000, 80);
  ASSERT_EQ(all.size(), LogTail::kMaxLines);
  EXPECT_EQ(all.back(), "699");
  EXPECT_EQ(all.front(), std::to_string(700 - LogTail::kMaxLines));
}

// unescapeTyped turns backslash n, r, t, backslash and x with two hex digits into bytes; any other
// sequence, a short or non-hex x, or a trailing backslash stays as typed. The x00 case yields a
// real NUL, so its expected string is built with an explicit length.
TEST(TypedLine, Escapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"hello", "hello"},
      {R"(a\nb\r\t\\)", "a\nb\r\t\\"},
      {R"(\x41\x00z)", std::string("A\0z", 3)},
      {R"(\xZ1)", R"(\xZ1)"},  // not hex: kept as typed
      {R"(\x4)", R"(\x4)"},    // cut short
      {R"(end\)", R"(end\)"},  // trailing backslash
      {R"(\q)", R"(\q)"},
  };
  for (const auto& [typed, sent] : cases) EXPECT_EQ(unescapeTyped(typed), sent) << typed;
}

// step(wall) asks for wall time times the speed: 40 ms at 10x is 400 ms of board time. ran(board,
// host) records how long board time took on the host; twenty frames at a quarter of real time cap
// a 2 s gap at 30 ms, but not below kMinStep.
TEST(Pacer, FollowsTheWallClockButNotPastWhatTheHostKeepsUpWith) {
  Pacer fast(10.0);
  EXPECT_EQ(fast.step(40 * kMilli), 400 * kMilli);

  Pacer slow(1.0);
  EXPECT_EQ(slow.step(40 * kMilli), 40 * kMilli);
  // The host runs a quarter of real time: a long frame does not ask for more
  // than it can run in about one frame budget.
  for (int i = 0; i < 20; ++i) slow.ran(40 * kMilli, 160 * kMilli);
  const Nanos step = slow.step(2 * kSecond);
  EXPECT_LE(step, 30 * kMilli);
  EXPECT_GE(step, Pacer::kMinStep);
  for (int i = 0; i < 20; ++i) slow.step(160 * kMilli);
  EXPECT_LT(slow.achieved(), 0.5);
}

// Two boards, the session on top: what the keyboard does to them.
class SessionOnBench : public ::testing::Test {
 protected:
  // a and b refer into world, which is declared before them and so is built first; the boards are
  // added in the initializer list, A then B.
  SessionOnBench() : a(world.addBoard("A")), b(world.addBoard("B")) {}
  World world;
  Board& a;
  Board& b;
};

Input key(Input::Kind k) {
  return Input{k};
}
Input ch(char c) {
  return Input{Input::Kind::Char, c};
}

// Trace: both presses queue at 0; the first holds PC7 low until between 99 and 101 ms, the pin
// stays released past 148 ms, and the second press is down by 151 ms for another 100 ms, so queued
// presses do not merge into one long hold. B is untouched.
TEST_F(SessionOnBench, EnterHoldsOkForATenthOfASecondAndQueuedPressesStaySeparate) {
  world.run(300 * kMilli);
  Session s(world, {});
  // OK is PC7 on the board, pressed = low.
  auto okDown = [](Board& x) { return !x.mcu().pinLevel(PC, 7); };
  ASSERT_FALSE(okDown(a));
  s.handle(key(Input::Kind::Enter));
  s.handle(key(Input::Kind::Enter));
  auto title = [&] { return lineText(s.frame(200, 60)[0]); };
  s.advance(99 * kMilli);
  EXPECT_TRUE(okDown(a));
  EXPECT_FALSE(okDown(b));
  EXPECT_NE(title().find("A [ok]"), std::string::npos) << title();
  s.advance(2 * kMilli);
  EXPECT_FALSE(okDown(a));
  EXPECT_EQ(title().find("[ok]"), std::string::npos) << title();
  s.advance(47 * kMilli);  // released for the gap
  EXPECT_FALSE(okDown(a));
  s.advance(3 * kMilli);  // the second press
  EXPECT_TRUE(okDown(a));
  s.advance(100 * kMilli);
  EXPECT_FALSE(okDown(a));
  s.advance(500 * kMilli);
  EXPECT_FALSE(okDown(a));
}

// After Tab selects B, 's' opens a prompt in which every character, 'q' included, is text and
// handle() returns true; Enter sends the line, seen as USART1 interrupts on B only.
TEST_F(SessionOnBench, TabSelectsTheBoardATypedLineIsSentTo) {
  world.run(300 * kMilli);
  Session s(world, {});
  constexpr int kUsart1Irq = 37;
  EXPECT_EQ(s.selected(), 0u);
  s.handle(key(Input::Kind::Tab));
  EXPECT_EQ(s.selected(), 1u);
  EXPECT_TRUE(s.handle(ch('s')));
  EXPECT_TRUE(s.prompting());
  for (char c : std::string("hi q")) EXPECT_TRUE(s.handle(ch(c)));  // 'q' is text here
  s.handle(key(Input::Kind::Enter));
  EXPECT_FALSE(s.prompting());
  s.advance(20 * kMilli);
  EXPECT_GT(b.mcu().interruptsTaken(kUsart1Irq), 0u);
  EXPECT_EQ(a.mcu().interruptsTaken(kUsart1Irq), 0u);

  // Back to A; a line abandoned with Escape sends nothing.
  s.handle(key(Input::Kind::Tab));
  EXPECT_EQ(s.selected(), 0u);
  s.handle(ch('s'));
  s.handle(ch('x'));
  s.handle(key(Input::Kind::Escape));
  s.advance(20 * kMilli);
  EXPECT_EQ(a.mcu().interruptsTaken(kUsart1Irq), 0u);
  EXPECT_FALSE(s.handle(ch('q')));
}

TEST_F(SessionOnBench, PanelsSideBySideInEachView) {
  world.run(1 * kSecond);
  Session s(world, {});

  // 200 columns: braille, both boards, B's frame right after A's.
  auto lines = s.frame(200, 60);
  EXPECT_EQ(s.shownMode(), ViewMode::Compact);
  ASSERT_EQ(lines.size(), 60u);
  for (const Line& l : lines) EXPECT_LE(displayWidth(lineText(l)), 200u);
  const auto top = codePoints(lineText(lines[0]));
  EXPECT_EQ(top[0], 0x250Cu);
  EXPECT_EQ(top[99], 0x250Cu);
  EXPECT_NE(lineText(lines[0]).find("A"), std::string::npos);
  const auto artA = brailleArt(a.lcd().screen());
  const auto artB = brailleArt(b.lcd().screen());
  for (std::size_t i = 0; i < artA.size(); ++i) {
    const auto row = codePoints(lineText(lines[i + 1]));
    EXPECT_EQ(std::vector<std::uint32_t>(row.begin() + 1, row.begin() + 97), codePoints(artA[i]));
    EXPECT_EQ(std::vector<std::uint32_t>(row.begin() + 100, row.begin() + 196),
              codePoints(artB[i]));
  }
  EXPECT_NE(lineText(lines.back()).find("board A"), std::string::npos);

  // Wide and tall enough for half blocks; an 80 x 24 terminal gets text rows.
  s.frame(400, 70);
  EXPECT_EQ(s.shownMode(), ViewMode::Full);
  lines = s.frame(80, 24);
  EXPECT_EQ(s.shownMode(), ViewMode::Text);
  const auto rows = readScreenText(a.lcd().screen());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::istringstream words(rows[r].text());
    for (std::string w; words >> w;) {
      if (w.find('?') != std::string::npos) continue;
      EXPECT_NE(lineText(lines[r + 1]).find(w), std::string::npos) << "row " << r + 1 << ": " << w;
    }
  }

  // Room for one panel only: the selected board is the one shown.
  s.handle(key(Input::Kind::Tab));
  lines = s.frame(50, 30);
  EXPECT_NE(lineText(lines[0]).find("B"), std::string::npos);
  EXPECT_EQ(lineText(lines[0]).find("A"), std::string::npos);

  // A terminal without UTF-8 gets plain ASCII frames.
  Session plain(world, SessionOptions{.mode = ViewMode::Compact, .unicode = false});
  lines = plain.frame(200, 60);
  EXPECT_EQ(plain.shownMode(), ViewMode::Text);
  for (const Line& l : lines)
    for (char c : lineText(l)) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0);
}

TEST_F(SessionOnBench, BuzzerShownWhileTheStartUpBeepSounds) {
  // Runs until A's buzzer record holds over 20 entries, so the start-up beep is sounding when the
  // session starts.
  ASSERT_TRUE(world.runUntil([&] { return a.buzzer().size() > 20; }, 2 * kSecond));
  Session s(world, {});
  auto indicators = [&] {
    const auto lines = s.frame(200, 60);
    return lineText(lines[26]);  // under the 24 braille lines and the frame
  };
  EXPECT_NE(indicators().find("buzzer on"), std::string::npos) << indicators();
  // A frame shows what sounded since the one before it.
  s.advance(300 * kMilli);
  EXPECT_NE(indicators().find("buzzer on"), std::string::npos);
  s.advance(40 * kMilli);
  EXPECT_NE(indicators().find("buzzer off"), std::string::npos) << indicators();
}

// The notice line, right above the status line.
std::string notice(Session& s) {
  const auto lines = s.frame(200, 60);
  return lineText(lines[lines.size() - 2]);
}

// 'p' power-cycles the selected board B: serialAtPowerOn then holds B's serial log length at that
// moment, the text after it shows a new boot within a second, and A's mark stays 0.
TEST_F(SessionOnBench, EveryKeyIsAcknowledgedAndPPowerCycles) {
  world.run(300 * kMilli);
  Session s(world, {});
  s.handle(key(Input::Kind::Up));
  EXPECT_NE(notice(s).find("A: up pressed"), std::string::npos) << notice(s);
  s.handle(key(Input::Kind::Enter));
  EXPECT_NE(notice(s).find("A: ok pressed"), std::string::npos) << notice(s);
  s.handle(key(Input::Kind::Tab));
  EXPECT_NE(notice(s).find("board B selected"), std::string::npos) << notice(s);
  s.handle(ch('x'));
  EXPECT_NE(notice(s).find("'x' does nothing here"), std::string::npos) << notice(s);

  const std::size_t before = b.serialLog().size();
  s.handle(ch('p'));
  EXPECT_NE(notice(s).find("B: power cycled"), std::string::npos) << notice(s);
  EXPECT_EQ(b.serialAtPowerOn(), before);
  s.advance(1 * kSecond);
  EXPECT_NE(b.serialText(before).find("rf init OK"), std::string::npos);  // booted again
  EXPECT_EQ(a.serialAtPowerOn(), 0u);
}

TEST_F(SessionOnBench, TextViewBracketsInverseVideo) {
  // The entry mark of the first screen blinks: wait for its inverse phase.
  auto highlighted = [&] {
    for (const auto& r : readScreenText(a.lcd().screen()))
      if (r.highlighted("ENTER")) return true;
    return false;
  };
  ASSERT_TRUE(world.runUntil(highlighted, 3 * kSecond, 10 * kMilli));
  Session s(world, SessionOptions{.mode = ViewMode::Text});
  const auto lines = s.frame(200, 60);
  bool found = false;
  for (const Line& l : lines) {
    // Starts at 1 and stops one short of the end so both neighbouring segments exist; an inverse
    // ENTER segment must sit between "[" and "]".
    for (std::size_t i = 1; i + 1 < l.size(); ++i) {
      if (l[i].style == Style::Inverse && l[i].text.find("ENTER") != std::string::npos) {
        EXPECT_EQ(l[i - 1].text, "[");
        EXPECT_EQ(l[i + 1].text, "]");
        found = true;
      }
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(SessionOnBench, SaysWhenTheTerminalIsTooSmallOrTheViewIsCut) {
  world.run(300 * kMilli);
  Session s(world, {});
  auto lines = s.frame(25, 10);
  ASSERT_EQ(lines.size(), 10u);
  std::string said;
  for (const Line& l : lines) said += lineText(l) + " ";
  EXPECT_NE(said.find("25x10"), std::string::npos) << said;
  EXPECT_NE(said.find("is too small"), std::string::npos) << said;
  Session full(world, SessionOptions{.mode = ViewMode::Full});
  // Full forced on 80 columns keeps every line within 80 and says on the notice line how many
  // columns it needs.
  lines = full.frame(80, 60);
  EXPECT_NE(lineText(lines[lines.size() - 2]).find("full view needs 194 columns"),
            std::string::npos)
      << lineText(lines[lines.size() - 2]);
  for (const Line& l : lines) EXPECT_LE(displayWidth(lineText(l)), 80u);
}

TEST_F(SessionOnBench, AirPaneShowsSenderLengthFateAndPayload) {
  // Path loss of 70 between A and B; the run stops once A's first frame has deliveries, before B's
  // answer is on the air.
  world.air().setPathLoss(a.index(), b.index(), 70);
  world.run(1 * kSecond);
  a.sendSerial("hello");
  // Up to the end of A's frame, before B's answer to it goes out.
  ASSERT_TRUE(world.runUntil(
      [&] {
        const auto& f = world.air().frames();
        return !f.empty() && !f.front()->deliveries.empty();
      },
      200 * kMilli));
  Session s(world, {});
  const auto lines = s.frame(200, 60);
  std::string all;
  for (const Line& l : lines) all += lineText(l) + "\n";
  EXPECT_NE(all.find("air (1 frames"), std::string::npos) << all;
  EXPECT_NE(all.find("A 5 bytes: heard by B -50.0 dBm  \"hello\""), std::string::npos) << all;
  // A long payload is cut to the width, and says so.
  a.sendSerial(std::string(100, 'x'));
  ASSERT_TRUE(world.runUntil([&] { return world.air().frames().back()->payload.size() == 100; },
                             500 * kMilli));
  world.run(50 * kMilli);
  std::string cut;
  for (const Line& l : s.frame(120, 60)) {
    const std::string text = lineText(l);
    EXPECT_LE(displayWidth(text), 120u) << text;
    if (text.find("100 bytes") != std::string::npos) cut = text;
  }
  EXPECT_TRUE(cut.ends_with("xxx...\"")) << cut;
}

}  // namespace
}  // namespace rfkit::sim::view
