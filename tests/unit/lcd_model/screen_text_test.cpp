#include "sim/lcd/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sim/lcd/lcd_model.h"
#include "unit/lcd_model/bus_master.h"

namespace rfkit::sim {
namespace {

// Glyph bytes of one character (16, font layout).
std::span<const std::uint8_t> glyphOf(const Font8x16& f, char ch) {
  return f.glyphs.subspan(static_cast<std::size_t>(ch - f.first) * 16, 16);
}

std::uint8_t video(std::uint8_t b, bool inverse) {
  return inverse ? static_cast<std::uint8_t>(~b) : b;
}

// Puts text straight into a screen, 1-based column, text row 1-6.
void paint(Screen& s, const Font8x16& f, int row, int column, std::string_view text, bool inverse) {
  int x = column - 1;
  for (char ch : text) {
    const auto g = glyphOf(f, ch);
    for (int i = 0; i < 8; ++i) {
      s.setPageByte(x + i, 2 * (row - 1), video(g[static_cast<std::size_t>(i)], inverse));
      s.setPageByte(x + i, 2 * row - 1, video(g[static_cast<std::size_t>(i + 8)], inverse));
    }
    x += 8;
  }
}

// A made-up font for 'H', 'I', 'J'. 'J' is 'I' moved one column right, so a
// lone one cannot be told apart: only the cells around it can.
constexpr std::uint8_t kTinyGlyphs[] = {
    0x00, 0x7F, 0x08, 0x08, 0x08, 0x7F, 0x00, 0x00,
    0x00, 0xFE, 0x10, 0x10, 0x10, 0xFE, 0x00, 0x00,  // H
    0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00,  // I
    0x00, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x00,  // J
};
const Font8x16 kTiny{kTinyGlyphs, 'H'};

TEST(ScreenText, ReadsTextAtAnyColumnInNormalAndInverseVideo) {
  struct Paint {
    int column;
    const char* text;
    bool inverse;
  };
  struct Case {
    const char* name;
    std::vector<Paint> paints;
    std::string text, markup;
    std::vector<int> columns;
  };
  const std::vector<Case> cases = {
      {"at the left edge", {{1, "HIJ", false}}, "HIJ", "HIJ", {1, 9, 17}},
      {"odd offset, shifted look-alikes", {{68, "IJI", false}}, "IJI", "IJI", {68, 76, 84}},
      {"ending at the right edge", {{185, "H", false}}, "H", "H", {185}},
      {"inverse", {{4, "HI", true}}, "HI", "[HI]", {4, 12}},
      {"inverse next to normal",
       {{30, "I", true}, {38, "J", false}, {46, "I", true}},
       "IJI",
       "[I]J[I]",
       {30, 38, 46}},
      {"a two-cell gap", {{1, "H", false}, {25, "I", false}}, "H  I", "H  I", {1, 25}},
      {"off the grid, close", {{1, "H", false}, {12, "H", false}}, "HH", "HH", {1, 12}},
      {"off the grid, apart", {{1, "H", false}, {14, "H", false}}, "H H", "H H", {1, 14}},
      {"mixed", {{1, "HI", false}, {40, "J", true}}, "HI   J", "HI   [J]", {1, 9, 40}},
  };
  const TextReader reader{kTiny};
  for (const auto& c : cases) {
    for (int row : {1, 4, 6}) {
      Screen s;
      for (const auto& p : c.paints) paint(s, kTiny, row, p.column, p.text, p.inverse);
      const TextRow r = reader.read(s, row);
      EXPECT_EQ(r.text(), c.text) << c.name << " row " << row;
      EXPECT_EQ(r.markup(), c.markup) << c.name << " row " << row;
      std::vector<int> columns;
      for (const auto& cell : r.cells) columns.push_back(cell.column);
      EXPECT_EQ(columns, c.columns) << c.name << " row " << row;
      for (int other = 1; other <= TextRow::kRows; ++other) {
        if (other != row) {
          EXPECT_TRUE(reader.read(s, other).cells.empty()) << c.name;
        }
      }
    }
  }
}

TEST(ScreenText, InkThatIsNoGlyphReadsAsUnknown) {
  Screen s;
  for (int x = 0; x < 4; ++x) s.setPageByte(x, 2, 0xFF);  // a bar mark at columns 1-4
  paint(s, kTiny, 2, 6, "HI", false);                     // right after it
  s.setPixel(26, 20, true);                               // a stray dot, 5 columns after "HI"
  paint(s, kTiny, 2, 187, "H", false);                    // cut off by the right edge
  const TextRow r = TextReader{kTiny}.read(s, 2);
  // Gaps round to whole cells: 5 columns are one space, 153 are 19.
  EXPECT_EQ(r.text(), "?HI ?" + std::string(19, ' ') + "?");
  ASSERT_EQ(r.cells.size(), 5u);
  std::vector<std::pair<int, bool>> cells;
  for (const auto& c : r.cells) cells.emplace_back(c.column, c.known);
  EXPECT_EQ(cells, (std::vector<std::pair<int, bool>>{
                       {1, false}, {6, true}, {14, true}, {27, false}, {188, false}}));
}

TEST(ScreenText, FindAndHighlight) {
  Screen s;
  paint(s, kTiny, 3, 20, "HIJ", false);
  paint(s, kTiny, 3, 100, "HIJ", true);
  const TextRow r = TextReader{kTiny}.read(s, 3);
  const auto m = r.find("IJ");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->column, 28);
  EXPECT_FALSE(m->inverse);
  EXPECT_TRUE(r.highlighted("HIJ"));  // the second occurrence
  EXPECT_TRUE(r.contains("J       H"));
  EXPECT_FALSE(r.highlighted("J       H"));
  EXPECT_FALSE(r.contains("JJ"));
  EXPECT_FALSE(r.find("").has_value());
}

// Every glyph of the board's font, alone, at each of the 8 phases of the
// column grid: no glyph may pass for a shifted other one.
TEST(ScreenText, EveryBoardGlyphReadsBackAloneAtEveryOffset) {
  const Font8x16 font = boardFont();
  ASSERT_EQ(font.glyphs.size(), 95u * 16);
  const TextReader reader{font};
  for (char ch = '!'; ch <= '~'; ++ch)
    for (int column = 41; column < 49; ++column)
      for (bool inverse : {false, true}) {
        Screen s;
        paint(s, font, 5, column, std::string(1, ch), inverse);
        const TextRow r = reader.read(s, 5);
        ASSERT_EQ(r.cells.size(), 1u) << ch << " at " << column << (inverse ? " inverse" : "");
        EXPECT_EQ(r.cells[0].ch, ch) << " at " << column << (inverse ? " inverse" : "");
        EXPECT_EQ(r.cells[0].column, column) << ch;
        EXPECT_EQ(r.cells[0].inverse, inverse) << ch;
      }
  Screen s;
  paint(s, font, 1, 7, " ", true);
  EXPECT_EQ(reader.read(s, 1).markup(), "[ ]");
}

class BoardTextTest : public ::testing::Test {
 protected:
  // Draws as the board does: one 8 x 2-page window per glyph, and nothing
  // of a glyph from the first column past 191 on.
  void draw(int row, int column, std::string_view text, bool inverse) {
    for (char ch : text) {
      const auto g = glyphOf(font, ch);
      bus.window(column - 1, column + 6, 2 * row + 6, 2 * row + 7);
      for (int i = 0; i < 16 && column + i % 8 <= 191; ++i)
        bus.data(video(g[static_cast<std::size_t>(i)], inverse));
      column += 8;
    }
  }
  Font8x16 font = boardFont();
  LcdModel lcd;
  test::BusMaster bus{lcd};
};

TEST_F(BoardTextTest, ScreenDrawnOverTheBusReadsAsDrawn) {
  bus.startUp();
  draw(1, 60, "Packet TX", false);
  draw(2, 1, "TXWA", false);
  draw(2, 152, "START", true);
  draw(3, 68, "Setting", false);
  draw(4, 10, "Chl:030->436.00MHz ABC", false);
  draw(4, 186, "D", false);
  draw(5, 1, "RfBr:2400bps", true);
  ASSERT_EQ(lcd.errors(), 0u) << lcd.issueLog();

  const auto rows = readScreenText(lcd.screen());
  EXPECT_EQ(rows[0].text(), "Packet TX");
  EXPECT_EQ(rows[0].find("Packet TX")->column, 60);
  EXPECT_EQ(rows[1].markup(), "TXWA" + std::string(15, ' ') + "[START]");
  EXPECT_TRUE(rows[1].highlighted("START"));
  EXPECT_FALSE(rows[1].highlighted("TXWA"));
  EXPECT_EQ(rows[1].find("START")->column, 152);
  EXPECT_EQ(rows[2].find("Setting")->column, 68);
  EXPECT_EQ(rows[3].text(), "Chl:030->436.00MHz ABC?");
  EXPECT_FALSE(rows[3].cells.back().known);
  EXPECT_EQ(rows[4].markup(), "[RfBr:2400bps]");
  EXPECT_TRUE(rows[5].cells.empty());

  bus.command(0xAE);  // what the panel does not show cannot be read
  EXPECT_TRUE(readScreenText(lcd.screen())[0].cells.empty());
}

}  // namespace
}  // namespace rfkit::sim
