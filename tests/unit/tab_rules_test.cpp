// Tab bookkeeping of the main window: finding a tab by address, closing, captions, the hot-key
// flag and the application folder.
#include "app/shell_rules.h"
#include "app/tab_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encoding.h"

namespace {

TEST(FindHomeIndex, WholeAddressWithAsciiCaseFolded) {
  const std::vector<std::string> homes = {
      "http://127.0.0.1:18080/indexs.html",
      "http://Portal.example/Game?id=1",
      "http://portal.example/game?id=1",  // same address again: the first one wins
      "",                                 // a tab opened without an address
      "/home/u/\xC3\xA9t\xC3\xA9.swf",    // "été": not ASCII, not folded
  };
  struct Case {
    std::string text;
    int index;
  } cases[] = {
      {"http://127.0.0.1:18080/indexs.html", 0},
      {"HTTP://PORTAL.EXAMPLE/GAME?ID=1", 1},
      {"http://portal.example/game?id=1", 1},
      {"http://portal.example/game", -1},  // a prefix is not the address
      {"http://portal.example/game?id=10", -1},
      {"", 3},
      {"/home/u/\xC3\xA9t\xC3\xA9.swf", 4},
      {"/home/u/\xC3\x89T\xC3\x89.swf", -1},  // "ÉTÉ"
  };
  for (const auto& c : cases) EXPECT_EQ(FindHomeIndex(homes, c.text), c.index) << c.text;
  EXPECT_EQ(FindHomeIndex({}, ""), -1);
}

TEST(PlanCloseTab, SelectionAfterRemovalNamesTheRightTab) {
  struct Case {
    int index, selected;
    bool ignore, changeSelection;
    const char* selectedAfter;  // the tab selected once the plan is applied
  } cases[] = {
      {0, 0, true, false, "home"},   // the start page's tab stays
      {0, 2, true, false, "b"},
      {-1, 2, true, false, "b"},
      {4, 3, true, false, "c"},      // past the end: no such tab
      {3, 3, false, true, "b"},      // selected last tab: its left neighbour
      {2, 2, false, true, "a"},      // selected middle tab: the left neighbour too
      {1, 1, false, true, "home"},
      {3, 1, false, false, "a"},     // unselected, right of the selection
      {1, 3, false, false, "c"},     // unselected, left of the selection: its index shifts
      {2, 0, false, false, "home"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> strip = {"home", "a", "b", "c"};
    CloseTabPlan plan = PlanCloseTab(c.index, c.selected, static_cast<int>(strip.size()));
    EXPECT_EQ(plan.ignore, c.ignore) << c.index << "/" << c.selected;
    EXPECT_EQ(plan.changeSelection, c.changeSelection) << c.index << "/" << c.selected;
    if (!plan.ignore) strip.erase(strip.begin() + c.index);
    ASSERT_GE(plan.newSelected, 0) << c.index << "/" << c.selected;
    ASSERT_LT(plan.newSelected, static_cast<int>(strip.size())) << c.index << "/" << c.selected;
    EXPECT_EQ(strip[plan.newSelected], c.selectedAfter) << c.index << "/" << c.selected;
  }
}

TEST(TabCaptionFromTitle, AtMostSixteenGbBytesOnACharacterBoundary) {
  struct Case {
    std::string title, caption;
  } cases[] = {
      {"", ""},
      {"Short title", "Short title"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
      // Two bytes a character in the Chinese code page: eight fit (three bytes each in UTF-8).
      {"中文标题测试一二三", "中文标题测试一二"},
      // One ASCII byte first: a ninth half of a character must not be kept.
      {"A中文标题测试一二三", "A中文标题测试一"},
      // A four-byte character that would cross the limit is left out whole.
      {"ABCDEFGHIJKLMN\xF0\x9F\x98\x80", "ABCDEFGHIJKLMN"},
  };
  for (const auto& c : cases) {
    std::string caption = TabCaptionFromTitle(c.title);
    EXPECT_EQ(caption, c.caption) << c.title;
    std::string gb;
    ASSERT_TRUE(Utf8ToGb18030(caption, gb)) << c.title;
    EXPECT_LE(gb.size(), 16u) << c.title;
  }
}

TEST(CScriptedWindowLimit, ScriptsOpenAFewPerSpanAClickAFewAndNobodyPastTheTabBound) {
  CScriptedWindowLimit limit(3, 1000);
  const int kMax = CScriptedWindowLimit::kMaxTabs;
  using V = TabVerdict;
  struct Step {
    uint64_t at;
    bool gesture;
    uint64_t input;
    int tabs;
    V verdict;
  } steps[] = {
      {0, false, 0, 1, V::Open},     {10, false, 0, 2, V::Open},  {20, false, 0, 3, V::Open},
      {30, false, 0, 4, V::ScriptedLimit},  // a fourth within the span: refused
      // The user's click opens the first few windows it asks for, uncounted by the span.
      {40, true, 7, 4, V::Open},     {41, true, 7, 5, V::Open},   {42, true, 7, 6, V::Open},
      {43, true, 7, 7, V::InputLimit}, {44, true, 7, 7, V::InputLimit},
      {50, true, 8, 7, V::Open},  // the next click opens again
      {51, true, 8, 8, V::Open},     {52, true, 8, 9, V::Open},   {53, true, 8, 10, V::InputLimit},
      {999, false, 0, 11, V::ScriptedLimit},
      {1000, false, 0, 11, V::Open},  // the first scripted window has left the span
      {1001, false, 0, 12, V::ScriptedLimit},
      // The engine's permission of a click lasts about a second: what comes later is another's.
      {1051, true, 8, 10, V::Open},
      // Past the bound nothing opens, neither a click's window nor a script's, nor a rule's tab.
      {5000, true, 9, kMax, V::TooManyTabs}, {5001, false, 0, kMax, V::TooManyTabs},
      {5002, true, 9, kMax - 1, V::Open},  // a refusal at the bound did not use the click up
      {5003, true, 9, kMax - 1, V::Open},   {5004, true, 9, kMax - 1, V::Open},
      {5005, true, 9, kMax - 1, V::InputLimit},
      {5006, false, 0, kMax - 1, V::Open},
  };
  for (const Step& s : steps) EXPECT_EQ(limit.Decide(s.gesture, s.input, s.at, s.tabs), s.verdict) << "at " << s.at;
  // A window the user opened never uses up the scripts' share, also while the span has room.
  CScriptedWindowLimit roomy(3, 1000);
  EXPECT_EQ(roomy.Decide(true, 1, 0, 1), V::Open);
  for (uint64_t t : {10, 20, 30}) EXPECT_EQ(roomy.Decide(false, 0, t, 2), V::Open) << "at " << t;
  EXPECT_EQ(roomy.Decide(false, 0, 40, 5), V::ScriptedLimit);
  // A page opening a window every 150 ms for 15 s gets a handful, not a hundred.
  CScriptedWindowLimit fresh;
  int opened = 0;
  for (uint64_t t = 0; t < 100 * 150; t += 150) opened += fresh.Decide(false, 0, t, 1) == V::Open ? 1 : 0;
  EXPECT_EQ(opened, 2 * static_cast<int>(CScriptedWindowLimit::kMaxWindows));
}

// The toggle knows only its flag: a window hidden by another route (the close button) leaves the
// flag at 0, so the next Ctrl+D asks to hide again; the main window test plays that through.
TEST(ToggleHotKeyState, AlternatesOnItsFlag) {
  int flag = 0;
  EXPECT_TRUE(ToggleHotKeyState(flag)) << "the first Ctrl+D hides";
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(ToggleHotKeyState(flag)) << "the second shows";
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(ToggleHotKeyState(flag));
}

TEST(AppDirFromExePath, FolderWithoutTrailingSeparator) {
  struct Case {
    std::string exe, dir;
  } cases[] = {
      {"/opt/x/velmorant", "/opt/x"},
      {"/velmorant", ""},  // executable in the root: files become "/para.dat" and so on
      {"/home/u/my games/velmorant", "/home/u/my games"},
      {"/home/用户/小 游戏/velmorant", "/home/用户/小 游戏"},
      {"velmorant", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AppDirFromExePath(c.exe), c.dir) << c.exe;
}

}  // namespace
