// Page model: navigation, cursor, editing, enter callback and blink, seen
// through the callback and the screen.
#include <string>
#include <vector>

#include "display.h"
#include "display_board.h"

namespace rfkit::test {
namespace {

struct Call {
  int page, item, status, value;
  bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

void recordCall(int page, int item, int status, int value, const char*) {
  calls.push_back({page, item, status, value});
}

enum : std::uint8_t { kUp = 1, kDown = 0 };

class PageModel : public DisplayBoard {
 protected:
  void SetUp() override {
    calls.clear();
    myDisplay_init(recordCall);
  }
  void ok() { myDisplay_enter(ENTER_NEXT_PAGE); }
  void back() { myDisplay_enter(ENTER_LAST_PAGE); }
  void press(std::uint8_t direct, int times) {
    for (int i = 0; i < times; ++i) myDisplay_change(direct);
  }
  // First screen -> mode page -> mode item k.
  void openFromMode(int k) {
    ok();
    press(kDown, k);
    ok();
  }
  bool highlighted(int r, const std::string& s) const { return row(r).highlighted(s); }
};

TEST_F(PageModel, NavigationGraph) {
  struct Case {
    const char* label;  // mode page item k, on row k + 1
    const char* title;
    int index;
  };
  const Case cases[] = {
      {"Enter RF Transmiter", "Packet TX", UI_PAGE_ID_TX_PACKET},
      {"Enter RF Receiver", "Packet RX", UI_PAGE_ID_RX_PACKET},
      {"Enter RF Continuous", "Continuous", UI_PAGE_ID_RF_CONTINUOUS},
      {"Enter RF Setting", "Setting", UI_PAGE_ID_SETTING},
      {"Enter Device Infor", "Infor", UI_PAGE_ID_DEVICE_INFOR},
  };
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_FIRST_UI);
  ok();  // first screen -> mode page; links call nothing
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_ITEM_MODE);
  EXPECT_TRUE(calls.empty());

  for (int k = 0; k < 5; ++k) {
    const Case& c = cases[k];
    EXPECT_TRUE(highlighted(k + 1, c.label)) << c.label;
    ok();
    EXPECT_EQ(myDisplay_getPageId(), c.index) << c.title;
    EXPECT_EQ(columnOf(1, c.title), 96 - static_cast<int>(std::string(c.title).size()) * 4);
    back();  // back to the mode page, which kept its cursor
    EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_ITEM_MODE) << c.title;
    EXPECT_TRUE(highlighted(k + 1, c.label)) << c.label;
    press(kDown, 1);
  }
  // Return on the mode page does nothing.
  const auto frames = lcd.frames();
  calls.clear();
  back();
  EXPECT_EQ(lcd.frames(), frames);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PageModel, ReturnOnTheFirstScreenDoesNothing) {
  const auto frames = lcd.frames();
  back();
  EXPECT_EQ(lcd.frames(), frames);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_FIRST_UI);
}

TEST_F(PageModel, CursorWrapsBothWays) {
  ok();
  press(kUp, 1);  // item 0 -> item 4
  EXPECT_TRUE(highlighted(5, "Enter Device Infor"));
  EXPECT_FALSE(highlighted(1, "Enter RF Transmiter"));
  press(kDown, 1);  // item 4 -> item 0
  EXPECT_TRUE(highlighted(1, "Enter RF Transmiter"));
  EXPECT_FALSE(highlighted(5, "Enter Device Infor"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(PageModel, EditingWrapsAtTheLimitsAndCallsBackOnEveryPress) {
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_TYPE, 4, 0, 4, 1);
  myDisplay_setSettingParamsProfile(SET_ITEM_INDEX_PACKET_LEN, 32, 1, 255, 1);
  openFromMode(MD_ITEM_INDX_SETTING);

  ok();  // type item: editing on
  press(kUp, 1);
  press(kDown, 1);
  press(kDown, 1);
  EXPECT_EQ(calls, (std::vector<Call>{{6, 0, 1, 4}, {6, 0, 1, 0}, {6, 0, 1, 4}, {6, 0, 1, 3}}));
  ok();  // editing off
  EXPECT_EQ(calls.back(), (Call{6, 0, 0, 3}));

  // Packet length (item 9): the declared maximum 255 is reachable, 256 is not.
  press(kUp, 1);  // cursor 0 -> 9
  ok();
  calls.clear();
  press(kDown, 31);  // 32 -> 1
  press(kDown, 1);   // 1 -> 255
  press(kUp, 1);     // 255 -> 1
  ASSERT_EQ(calls.size(), 33u);
  EXPECT_EQ(calls[30], (Call{6, 9, 1, 1}));
  EXPECT_EQ(calls[31], (Call{6, 9, 1, 255}));
  EXPECT_EQ(calls[32], (Call{6, 9, 1, 1}));
}

TEST_F(PageModel, ReturnEndsEveryEditOfThePage) {
  openFromMode(MD_ITEM_INDX_TX_PACKET);
  ok();  // START on
  EXPECT_EQ(calls, (std::vector<Call>{{3, 0, 1, 0}}));
  // While editing, up/down keep the cursor and call back with state 1.
  press(kDown, 1);
  EXPECT_EQ(calls.back(), (Call{3, 0, 1, 0}));
  back();  // leaves with state 0, then the mode page
  EXPECT_EQ(calls.back(), (Call{3, 0, 0, 0}));
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_ITEM_MODE);

  ok();  // reopen: START is idle again, so OK switches it on
  ok();
  EXPECT_EQ(calls.back(), (Call{3, 0, 1, 0}));
  ok();
  EXPECT_EQ(calls.back(), (Call{3, 0, 0, 0}));
  press(kDown, 1);  // idle: the cursor moves
  EXPECT_TRUE(highlighted(5, "TXWA"));
  EXPECT_FALSE(highlighted(4, "START"));
}

TEST_F(PageModel, FirstScreenEntryMarkBlinks) {
  EXPECT_FALSE(row(5).contains("ENTER"));  // not drawn with the frame
  uiTimerFlash_callBack();
  EXPECT_TRUE(highlighted(5, "ENTER"));
  uiTimerFlash_callBack();
  EXPECT_TRUE(row(5).contains("ENTER"));
  EXPECT_FALSE(highlighted(5, "ENTER"));
  uiTimerFlash_callBack();
  EXPECT_TRUE(highlighted(5, "ENTER"));

  // Up/down: step 0 keeps the value, the callback still comes, then a redraw.
  uiTimerFlash_callBack();
  myDisplay_change(kUp);
  EXPECT_EQ(calls, (std::vector<Call>{{1, 0, 1, 0}}));
  EXPECT_TRUE(highlighted(5, "ENTER"));
}

TEST_F(PageModel, PageWithoutItemsIgnoresKeysAndBlink) {
  openFromMode(MD_ITEM_INDX_MAX);  // device information
  const auto frames = lcd.frames();
  const auto screen = lcd.screen();
  press(kUp, 1);
  press(kDown, 1);
  ok();
  uiTimerFlash_callBack();
  EXPECT_EQ(lcd.frames(), frames);
  EXPECT_EQ(lcd.screen(), screen);
  EXPECT_TRUE(calls.empty());
  back();
  EXPECT_EQ(calls, (std::vector<Call>{{7, 0, 0, 0}}));
  EXPECT_EQ(myDisplay_getPageId(), UI_PAGE_ID_ITEM_MODE);
}

TEST_F(PageModel, BlinkLeavesAnIdleCursorAlone) {
  openFromMode(MD_ITEM_INDX_RX_PACKET);
  const auto frames = lcd.frames();
  uiTimerFlash_callBack();
  EXPECT_EQ(lcd.frames(), frames);
  ok();  // editing: the cursor item blinks
  uiTimerFlash_callBack();
  const bool phase1 = highlighted(5, "START");
  uiTimerFlash_callBack();
  EXPECT_NE(highlighted(5, "START"), phase1);
}

}  // namespace
}  // namespace rfkit::test
