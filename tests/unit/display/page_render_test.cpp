// Page rendering as the panel shows it: frames, items, the settings window,
// setters and field updaters.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display.h"
#include "display_board.h"
#include "lcd.h"
#include "lcd_glyphs.h"

namespace rfkit::test {
namespace {

// Stands in for the application: an edited packet length refreshes its text.
void refreshText(int page, int item, int, int value, const char*) {
  // Only an edited packet length gets its text reloaded; edits of other items leave the text that
  // SetUp loaded, and the value is cast to unsigned to match the %u in the format.
  if (page == 6 && item == SET_ITEM_INDEX_PACKET_LEN)
    myDisplay_setting_loadParams(SET_ITEM_INDEX_PACKET_LEN, "%u Byte",
                                 static_cast<unsigned>(value));
}

// Each test starts on the first screen with the texts and profile loaded in SetUp, and moves
// through pages only with ok, back and the up/down calls of the helpers below.
class PageRender : public DisplayBoard {
 protected:
  void SetUp() override {
    // The start-up of a fresh board (433 MHz variant, channel 30, step 10).
    myDisplay_init(refreshText);
    myDisplay_ui_firstUi_setDeviceName("QX7105S433N0S1");
    myDisplay_ui_firstUi_setFreq(436000000);
    myDisplay_ui_firstUi_setRfPower(20);
    myDisplay_ui_firstUi_setRfRgm("DCDC");
    // Sets packet length to 12 with limits 1 to 255 and step 1 before its text is loaded, so the
    // shown "12 Byte" matches the value an edit starts from.
    myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_PACKET_LEN, 12, 1, 255, 1);
    // With 30 and 436.0 this gives "030->436.00MHz", which the settings page shows after "Chl:".
    myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%03u->%6.2fMHz", 30u, 436.0);
    myDisplay_setting_loadParams(SET_ITEM_INDEX_STEP, "%uHz", 100000u);
    myDisplay_setting_loadParams(SET_ITEM_INDEX_TYPE, "%s", "QX7105S433N0S1");
    myDisplay_setting_loadParams(SET_ITEM_INDEX_RFBAUDRATE, "%ubps", 2400u);
    myDisplay_setting_loadParams(SET_ITEM_INDEX_TXPOWER, "%ddBm", 20);
    myDisplay_setting_loadParams(SET_ITEM_INDEX_RGM, "%u->%s", 1u, "DCDC");
    myDisplay_setting_loadParams(SET_ITEM_INDEX_PACKET_LEN, "%u Byte", 12u);
    // The version shows as "VER: V11" on the device information page.
    myDisplay_ui_deviceInfor_setVer(0x11);
    myDisplay_ui_deviceInfor_setModule("QXKitBoard_7105S");
    myDisplay_ui_rf_setting_freq(436000000);
    myDisplay_ui_rf_setting_rfBr(2400);
    myDisplay_ui_rf_setting_rfPower(20);
  }

  void ok() { myDisplay_enter(ENTER_NEXT_PAGE); }
  void back() { myDisplay_enter(ENTER_LAST_PAGE); }
  // Direction 0 moves the cursor down, or steps an edited value down.
  void down(int times = 1) {
    for (int i = 0; i < times; ++i) myDisplay_change(0);
  }
  // From the first screen or the mode page to mode item k.
  void open(int k) {
    // ok is pressed only on the first screen; on the mode page the cursor must already be on item
    // 0 for k down presses to reach item k.
    if (myDisplay_getPageId() == UI_PAGE_ID_FIRST_UI) ok();
    for (int i = 0; i < k; ++i) myDisplay_change(0);
    ok();
  }
  // The cursor of the mode page back on item 0 after open(k) + back().
  void backToMode(int k) {
    // The mode page keeps its cursor, so k up presses undo the k down presses of open and leave
    // item 0 ready for the next open.
    back();
    for (int i = 0; i < k; ++i) myDisplay_change(1);
  }

  // Ink in columns [from, to] of text row r.
  bool inkIn(int r, int from, int to) const {
    // Text row r is 16 pixels high and covers display pages 2r-1 and 2r, so a column counts as
    // inked if either of its two bytes is nonzero.
    for (int c = from; c <= to; ++c)
      if (at(c, 2 * r - 1) != 0 || at(c, 2 * r) != 0) return true;
    return false;
  }
  bool leftBar() const {
    // The vertical bar is columns 1 to 4 fully lit on all twelve pages; item pages draw it, while
    // the first screen has the logo there instead.
    for (int page = 1; page <= 12; ++page)
      for (int c = 1; c <= 4; ++c)
        if (at(c, page) != 0xFF) return false;
    return true;
  }

  // One expected string: its text row, the pixel column of its first character and whether it is
  // drawn inverted.
  struct Text {
    int row;
    std::string text;
    int column;
    bool highlighted = false;
  };
  // Each text is checked on its own, so order in the list does not matter and one failure does not
  // hide the others.
  void expectTexts(const std::vector<Text>& texts) const {
    for (const auto& t : texts) EXPECT_TRUE(drawn(t.row, t.column, t.text, t.highlighted));
  }
};

TEST_F(PageRender, FirstScreenAfterStartUp) {
  expectTexts({{1, "QX7105S433N0S1", 80},
               {2, "Freq.436.00MHz", 80},
               {3, "Pwr.20dBm", 95},
               {5, "DCDC", 80}});
  // The logo on the left (its right columns stay clear of the texts).
  for (int page = 0; page < 9; ++page)
    for (int c = 0; c < 79; ++c)
      ASSERT_EQ(at(1 + c, 1 + page), tarnekLogo94_68[page * 94 + c]) << page << "/" << c;
  // The banner in inverse video on the bottom 16 rows, from column 10.
  int cell = 0;
  // The banner is a run of two-byte codes ended by a zero byte; each code is looked up among the
  // 16 entries of the code table, and its 32-byte glyph (16 bytes for the top page, 16 for the
  // bottom) must appear inverted on pages 11 and 12, 16 columns per cell from column 10.
  for (const std::uint8_t* p = makerBanner_16x16; *p != 0; p += 2, ++cell) {
    int n = 0;
    while (n < 16 && (Chinese_text_16x16[2 * n] != p[0] || Chinese_text_16x16[2 * n + 1] != p[1]))
      ++n;
    ASSERT_LT(n, 16);
    for (int k = 0; k < 16; ++k) {
      ASSERT_EQ(at(10 + 16 * cell + k, 11),
                static_cast<std::uint8_t>(~Chinese_code_16x16[32 * n + k]));
      ASSERT_EQ(at(10 + 16 * cell + k, 12),
                static_cast<std::uint8_t>(~Chinese_code_16x16[32 * n + 16 + k]));
    }
  }
  // Makes sure at least one banner cell was checked, so the loop cannot pass without testing
  // anything.
  EXPECT_GT(cell, 0);
  EXPECT_FALSE(leftBar());
}

TEST_F(PageRender, EveryPageDrawsItsFrameAndItems) {
  struct Case {
    int item;
    std::vector<Text> texts;
  };
  // The first text of each case is the page title, used as the trace label.
  const std::vector<Case> cases = {
      {MD_ITEM_INDX_TX_PACKET,
       {{1, "Packet TX", 60},
        {2, "Packet:", 5},
        {4, "START", 152, true},
        {5, "TXWA", 160},
        {6, "TXCC", 160}}},
      {MD_ITEM_INDX_RX_PACKET,
       {{1, "Packet RX", 60}, {3, "Packet:", 5}, {5, "START", 152, true}, {6, "RXAA", 160}}},
      {MD_ITEM_INDX_CONTINUOUS,
       {{1, "Continuous", 56},
        {2, "436.00MHz", 5},
        {3, "2.400kbps", 120},
        {3, "20dBm", 5},
        {2, "TX", 88, true},
        {3, "RX", 88},
        {2, "TX_MD", 113}}},
      {MD_ITEM_INDX_SETTING,
       {{1, "Setting", 68},
        {2, "Type:QX7105S433N0S1", 10, true},
        {3, "Chl:030->436.00MHz", 10},
        {4, "Step:100000Hz", 10},
        {5, "TxPower:20dBm", 10},
        {6, "RfBr:2400bps", 10}}},
      {MD_ITEM_INDX_MAX,
       {{1, "Infor", 76},
        {2, "TP: QXKitBoard_7105S", 10},
        {3, "VER: V11", 10},
        {4, "MD: TARNEK", 10}}},
  };
  ok();
  // On the mode page the cursor starts on item 0, so its first label is the highlighted one.
  expectTexts({{1, "Enter RF Transmiter", 10, true},
               {2, "Enter RF Receiver", 10},
               {3, "Enter RF Continuous", 10},
               {4, "Enter RF Setting", 10},
               {5, "Enter Device Infor", 10}});
  EXPECT_TRUE(leftBar());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts[0].text);
    open(c.item);
    expectTexts(c.texts);
    EXPECT_TRUE(leftBar());
    // Putting the mode cursor back on item 0 keeps open(c.item) correct for the next case.
    backToMode(c.item);
  }
}

TEST_F(PageRender, SettingsWindowScrollsWithTheCursorOnTheBottomRow) {
  // The settings window shows five items on rows 2 to 6 and scrolls only once the cursor would
  // pass the bottom row.
  open(MD_ITEM_INDX_SETTING);
  down(4);
  expectTexts({{2, "Type:QX7105S433N0S1", 10}, {6, "RfBr:2400bps", 10, true}});
  down();  // item 5: the window moves to items 1-5
  expectTexts({{2, "Chl:030->436.00MHz", 10}, {5, "RfBr:2400bps", 10}, {6, "SF:", 10, true}});
  // Past "SF:" (three 8-pixel cells from column 10) the row must be blank, so the longer text that
  // was there before has been erased and not just drawn over.
  EXPECT_FALSE(inkIn(6, 10 + 3 * 8, 185));  // the old row 6 is gone
  down(4);
  expectTexts({{2, "SF:", 10},
               {3, "BW:", 10},
               {4, "CR:", 10},
               {5, "RGMode:1->DCDC", 10},
               {6, "PkLen:12 Byte", 10, true}});
  // From item 9, one more down press wraps to item 0, and the window jumps back to items 0 to 4.
  down();  // wraps to item 0: items 0-4 again
  expectTexts({{2, "Type:QX7105S433N0S1", 10, true}, {6, "RfBr:2400bps", 10}});
}

TEST_F(PageRender, SettingsBlinkRepaintsOnlyTheEditedRow) {
  open(MD_ITEM_INDX_SETTING);
  down(2);
  // Two down presses put the cursor on Step, item 2, which sits on text row 4.
  ok();  // Step: editing
  const sim::Screen before = lcd.screen();
  const auto bytes = lcd.dataBytes();
  uiTimerFlash_callBack();  // blink phase 1: highlighted
  uiTimerFlash_callBack();  // phase 0: normal
  EXPECT_FALSE(row(4).highlighted("Step:100000Hz"));
  EXPECT_EQ(columnOf(4, "Step:100000Hz"), 10);
  const sim::Screen after = lcd.screen();
  // Display pages 6 and 7 hold text row 4, so every other page must be byte-for-byte unchanged.
  for (int page : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11})  // all but text row 4
    for (int c = 0; c < 192; ++c) ASSERT_EQ(after.pageByte(c, page), before.pageByte(c, page));
  // Two repaints of one 19-cell row at most; a window redraw would blank five rows.
  EXPECT_LE(lcd.dataBytes() - bytes, 2u * 19 * (16 + 4));  // glyph bytes, window parameters
  uiTimerFlash_callBack();
  EXPECT_TRUE(row(4).highlighted("Step:100000Hz"));
}

TEST_F(PageRender, ShorterTextLeavesNoStaleCharacters) {
  // The value starts at 100 so that one down press gives 99, a text one character shorter.
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_PACKET_LEN, 100, 1, 255, 1);
  myDisplay_setting_loadParams(SET_ITEM_INDEX_PACKET_LEN, "%u Byte", 100u);
  open(MD_ITEM_INDX_SETTING);
  // Up from item 0 wraps the cursor to item 9, packet length, on row 6.
  myDisplay_change(1);  // cursor 0 -> 9
  ok();
  EXPECT_EQ(columnOf(6, "PkLen:100 Byte"), 10);
  down();  // 100 -> 99, text one character shorter, same row repainted
  EXPECT_EQ(columnOf(6, "PkLen:99 Byte"), 10);
  // "PkLen:99 Byte" is 13 cells, ending at column 10 + 104; nothing may be left to its right.
  EXPECT_FALSE(inkIn(6, 10 + 13 * 8, 192));
}

TEST_F(PageRender, RowIsCutToNineteenCharacters) {
  // A 21-character text makes "Chl:" plus this text 25 characters, more than a row holds.
  myDisplay_setting_loadParams(SET_ITEM_INDEX_FREQ, "%s", "123456789012345678901");
  open(MD_ITEM_INDX_SETTING);
  EXPECT_EQ(columnOf(3, "Chl:123456789012345"), 10);
  // Nineteen 8-pixel cells from column 10 end before column 162, and no ink may lie past that.
  EXPECT_FALSE(inkIn(3, 10 + 19 * 8, 192));
}

TEST_F(PageRender, ReopenedSettingsPageShowsAllRowsAndTheCursor) {
  open(MD_ITEM_INDX_SETTING);
  // Six presses put the cursor on item 6, with the window on items 2 to 6 and the cursor on the
  // bottom row.
  down(6);
  back();
  ok();  // the mode cursor is still on the settings item
  // Leaving and reopening brings back the same window and cursor, with every row redrawn.
  expectTexts({{2, "Step:100000Hz", 10},
               {3, "TxPower:20dBm", 10},
               {4, "RfBr:2400bps", 10},
               {5, "SF:", 10},
               {6, "BW:", 10, true}});
}

TEST_F(PageRender, FieldUpdatersDrawOnlyOnTheirPage) {
  struct Case {
    int item;
    std::function<void()> update;
    Text shown;
  };
  const std::vector<Case> cases = {
      {MD_ITEM_INDX_TX_PACKET,
       [] { myDisplay_ui_rf_tx_packet_consumeTime(123); },
       {1, "123ms", 152}},
      {MD_ITEM_INDX_TX_PACKET,
       [] { myDisplay_ui_rf_tx_packet_consumeTime(UI_CONSUME_TIME_OUT); },
       {1, "OUT", 168}},
      {MD_ITEM_INDX_TX_PACKET, [] { myDisplay_ui_rf_tx_packet_counts(42); }, {2, "42", 176}},
      {MD_ITEM_INDX_TX_PACKET, [] { myDisplay_ui_rf_tx_packet_rate(50.0f); }, {2, "50.0%", 80}},
      {MD_ITEM_INDX_TX_PACKET,
       [] { myDisplay_ui_rf_tx_packet_buffer("00001-hello"); },
       {3, "00001-hello", 10}},
      {MD_ITEM_INDX_TX_PACKET, [] { myDisplay_ui_rf_tx_packet_ackRssi(-75); }, {3, "-075dBm", 136}},
      {MD_ITEM_INDX_RX_PACKET,
       [] { myDisplay_ui_rf_rxPacket_rxCurrent(12.5f); },
       {2, "12.50 mA", 5}},
      {MD_ITEM_INDX_RX_PACKET, [] { myDisplay_ui_rf_rxPacket_rssi(-75); }, {2, "-075dBm", 136}},
      {MD_ITEM_INDX_RX_PACKET, [] { myDisplay_ui_rf_rxPacket_count(7); }, {3, "000007", 72}},
      {MD_ITEM_INDX_RX_PACKET, [] { myDisplay_ui_rf_rxPacket_rate(99.5f); }, {3, "099.5%", 144}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_txCurrent(3.25f); },
       {4, "C=  3.25mA", 10}},
      {MD_ITEM_INDX_CONTINUOUS, [] { myDisplay_ui_rf_continuos_rxRssi(-80); }, {2, "-80", 168}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_rxLen(12.5f, 7); },
       {4, "12.5%", 112}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_rxErrorRate(1.5f); },
       {5, "rate=  1.50%", 10}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_rxContinuousFreq(1234); },
       {6, "freq=  1234", 10}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_rxPacketCount(1, 5); },
       {5, "count=5 sta=1", 10}},
      {MD_ITEM_INDX_CONTINUOUS,
       [] { myDisplay_ui_rf_continuos_rxPacketGetCount(9); },
       {6, "rx count=9", 10}},
  };
  ok();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.text);
    const auto frames = lcd.frames();
    // While the mode page is shown, the updater must draw nothing, so the frame count stays the
    // same.
    c.update();  // on the mode page: dropped
    EXPECT_EQ(lcd.frames(), frames);
    open(c.item);
    // Before the update, the page must not already show the expected text, so the check after it
    // proves the updater drew it.
    EXPECT_FALSE(drawn(c.shown.row, c.shown.column, c.shown.text, false));
    c.update();
    expectTexts({c.shown});
    backToMode(c.item);
  }
}

TEST_F(PageRender, RssiOutsideTheMeasurableRangeIsNotShown) {
  struct Case {
    std::int16_t rssi;
    const char* shown;  // null: nothing drawn
  };
  // -150 and 10 are dropped while -149 and 9 are drawn, which brackets the accepted range at -149
  // to 9.
  const Case cases[] = {
      {-150, nullptr}, {10, nullptr}, {-149, "-149dBm"}, {9, "0009dBm"}, {-75, "-075dBm"}};
  open(MD_ITEM_INDX_RX_PACKET);
  for (const auto& c : cases) {
    const auto frames = lcd.frames();
    myDisplay_ui_rf_rxPacket_rssi(c.rssi);
    if (c.shown == nullptr)
      EXPECT_EQ(lcd.frames(), frames) << c.rssi;
    else
      EXPECT_EQ(columnOf(2, c.shown), 136) << c.rssi;
  }
}

TEST_F(PageRender, SerialFrameBytesAreReadableOnThePacketReceivePage) {
  open(MD_ITEM_INDX_RX_PACKET);
  const std::uint8_t frame[] = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'};
  // Ten of the twelve bytes are passed; the row shows the first seven as hex and a '+' after them.
  myDisplay_ui_rf_rxPacket_buffer(frame, 10);  // as the bridge passes it
  EXPECT_EQ(columnOf(5, "packet=68656C6C6F2C20+"), 10);
  const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  myDisplay_ui_rf_rxPacket_buffer(bytes, 3);
  EXPECT_EQ(columnOf(5, "packet=01ABFF"), 10);
  // The shorter hex text leaves no ink from the longer one that was there before.
  EXPECT_FALSE(inkIn(5, 10 + 13 * 8, 185));  // the row was blanked first
  // With length 0 the bytes are shown as text, not hex.
  myDisplay_ui_rf_rxPacket_buffer(reinterpret_cast<const std::uint8_t*>("abc"), 0);
  EXPECT_EQ(columnOf(5, "packet=abc"), 10);

  // The continuous page's variant uses row 6 the same way.
  backToMode(MD_ITEM_INDX_RX_PACKET);
  open(MD_ITEM_INDX_CONTINUOUS);
  myDisplay_ui_rf_continuos_rxPacket(bytes, 2);
  EXPECT_EQ(columnOf(6, "packet=01AB"), 10);
}

TEST_F(PageRender, ScrollLinesMoveUp) {
  open(MD_ITEM_INDX_RX_PACKET);
  // Length 0 with NUL-terminated lines; after four lines the three rows hold the last three,
  // oldest on top.
  for (const char* line : {"first", "second", "third", "a line longer than twenty bytes"})
    myDisplay_ui_rf_rxPacket_scroll_buffer(reinterpret_cast<const std::uint8_t*>(line), 0);
  // The long line is cut to its first 20 characters.
  expectTexts({{4, "second", 18}, {5, "third", 18}, {6, "a line longer than t", 18}});
  EXPECT_FALSE(row(6).contains("than tw"));

  backToMode(MD_ITEM_INDX_RX_PACKET);
  open(MD_ITEM_INDX_CONTINUOUS);
  for (const char* line : {"one", "two", "three"})
    myDisplay_ui_rf_rxContinue_scroll_buffer(reinterpret_cast<const std::uint8_t*>(line), 0);
  expectTexts({{5, "two", 18}, {6, "three", 18}});
}

TEST_F(PageRender, SettersOfRowFourDrawAtOnce) {
  // Row four of the first screen is drawn as soon as its setter is called, with no key press or
  // blink needed.
  myDisplay_ui_firstUi_setRfBr(2400);
  EXPECT_EQ(columnOf(4, "Br.2.400kb"), 95);
  myDisplay_ui_firstUi_setRfparams(7, "125k", 5);
  EXPECT_EQ(columnOf(4, "s7 125k c5"), 95);
}

TEST_F(PageRender, StandAlonePagesHighlightTheirMode) {
  ok();
  // With 1 the continuous entry is highlighted, and with 0 the packet entry is, as the next check
  // shows.
  myDisplay_ui_rf_tx(1);
  expectTexts({{1, "Packet TX", 10}, {2, "Continuous TX", 10, true}});
  EXPECT_TRUE(leftBar());
  myDisplay_ui_rf_rx(0);
  expectTexts({{1, "Packet RX", 10, true}, {2, "Continuous RX", 10}});
  // These pages redraw the screen but leave the page id on the mode page.
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_ITEM_MODE);  // not a page of the table
}

}  // namespace
}  // namespace rfkit::test
