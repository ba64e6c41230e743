// The skinned tab strip on the real toolkit: what it paints and in which order, the line under
// the row, the close boxes' exact pixels, the fonts, the 240-pixel tabs and scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/browser_tab_ctrl.h"
#include "controls/skin.h"
#include "platform/desktop.h"
#include "platform/gui/wnd_private.h"
#include "settings/messages.h"
#include "settings/control_ids.h"
#include "tests/support/wait.h"

namespace {


class Owner : public CWnd {
 public:
  std::vector<WPARAM> closed;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_CLOSETAB) closed.push_back(w);
    return CWnd::WindowProc(msg, w, l);
  }
};

// Records the calls of the painting loop.
class RecordingTabs : public CBrowserTabCtrl {
 public:
  std::vector<std::string> calls;
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    calls.push_back("item " + std::to_string(dis->itemID) + (dis->itemState & ODS_SELECTED ? " sel" : ""));
  }
  void DrawTabUnderline(DRAWITEMSTRUCT* dis) override { calls.push_back("line " + std::to_string(dis->itemID)); }
};

std::string SkinPath(const char* file) { return std::string(VM_TEST_SOURCE_DIR) + "/data/skin/" + file; }

class SkinTabCtrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }

  // A strip of `width` pixels, skinned as the main window skins it, with `tabs` tabs.
  void Make(CBrowserTabCtrl& tab, int width, int tabs) {
    ASSERT_TRUE(owner.CreateTopLevel("tabs", RECT{0, 0, width, 60}, WS_VISIBLE));
    ASSERT_TRUE(tab.CreateChild(&owner, RECT{0, 0, width, 29}, IDC_TAB_BROWSER));
    tab.PreSubclassWindow();
    images.Create(16, 16, ILC_COLOR16 | ILC_MASK, 0, 10);
    CBitmap boxes;
    ASSERT_TRUE(boxes.LoadBitmap(131));
    images.Add(boxes, RGB(255, 0, 255));
    tab.SetImageList(&images);
    tab.LoadSkinBitmaps(SkinPath("tabbk.bmp"), SkinPath("TabSelHeader.bmp"), SkinPath("TabSelMid.bmp"),
                        SkinPath("TabSelEnd.bmp"), SkinPath("TabUnselHeader.bmp"), SkinPath("TabUnselMid.bmp"),
                        SkinPath("TabUnselEnd.bmp"));
    tab.SetTabFonts(600, FALSE, FALSE, 500, FALSE, FALSE);
    tab.SetItemSize({240, 22});
    tab.SetMinTabWidth(70);
    for (int i = 0; i < tabs; ++i) tab.InsertItem(i, "Tab " + std::to_string(i), 0);
  }

  // What the strip paints, as a bitmap of its client area.
  static CBitmap Render(CTabCtrl& tab) {
    CBitmap bmp;
    RECT rc = tab.GetClientRect();
    auto dc = CDC::ForBitmap(bmp, rc.Width(), rc.Height());
    PrintClient(&tab, dc.get());
    return bmp;
  }

  Owner owner;
  CImageList images;
};

TEST_F(SkinTabCtrlTest, SelectedTabIsPaintedLastEachWithItsLine) {
  RecordingTabs tab;
  Make(tab, 800, 0);
  Render(tab);
  EXPECT_TRUE(tab.calls.empty()) << "no tabs: nothing but the background";
  for (int i = 0; i < 3; ++i) tab.InsertItem(i, "t", 0);
  tab.SetCurSel(1);
  Render(tab);
  EXPECT_EQ(tab.calls, (std::vector<std::string>{"item 2", "line 2", "item 0", "line 0", "item 1 sel", "line 1"}));
  EXPECT_TRUE(tab.GetStyle() & TCS_OWNERDRAWFIXED);
}

TEST_F(SkinTabCtrlTest, PaintsSkinPiecesAndTheLineIsInterruptedOnlyBelowTheSelectedTab) {
  CBrowserTabCtrl tab;
  Make(tab, 800, 3);
  g_crSkinBorder = RGB(1, 2, 250);
  tab.SetCurSel(1);
  CBitmap shot = Render(tab);
  RECT r;
  ASSERT_TRUE(tab.GetItemRect(1, &r));
  EXPECT_EQ(r.Width(), 240) << "the item size set by the window is the width of every tab";
  int y = r.bottom + 3;
  for (int x : {0, r.left, r.right - 1, 799}) EXPECT_EQ(shot.GetPixel(x, y), g_crSkinBorder) << "line at x=" << x;
  for (int x : {r.left + 1, r.left + 100, r.right - 2}) EXPECT_NE(shot.GetPixel(x, y), g_crSkinBorder) << "gap at x=" << x;
  // The strip is painted from the skin: background at the right end, the selected tab's middle
  // piece inside the tab, the red close box of the selected tab.
  EXPECT_EQ(shot.GetPixel(790, 2), tab.m_bmpBack.GetPixel(1, 2));
  EXPECT_EQ(shot.GetPixel(r.left + 120, r.top + 1 + 2), tab.m_bmpSelMid.GetPixel(3, 2));
  COLORREF box = shot.GetPixel(r.right - 22 + 8, r.top + 5 + 3);
  EXPECT_GT(GetRValue(box), 150);
  EXPECT_LT(GetGValue(box), 100);
  g_crSkinBorder = kDefaultSkinBorder;
}

TEST_F(SkinTabCtrlTest, MissingSkinFilesLeaveEmptyPieces) {
  CBrowserTabCtrl tab;
  Make(tab, 600, 2);
  EXPECT_TRUE(tab.LoadSkinBitmaps("/none/a.bmp", "/none/b.bmp", "/none/c.bmp", "/none/d.bmp", "/none/e.bmp",
                                  "/none/f.bmp", "/none/g.bmp"));
  EXPECT_EQ(tab.m_sizeBack.cx, 0);
  EXPECT_EQ(tab.m_sizeSelMid.cy, 0);
  EXPECT_TRUE(tab.m_bmpUnselEnd.IsNull());
  Render(tab);  // draws what it has, and nothing where a piece is missing
}

TEST_F(SkinTabCtrlTest, CloseBoxHasItsExactPixelsAndNeverSelects) {
  CBrowserTabCtrl tab;
  Make(tab, 800, 3);
  tab.SetCurSel(2);
  RECT r0, r1;
  tab.GetItemRect(0, &r0);
  tab.GetItemRect(1, &r1);
  struct Case {
    const char* name;
    POINT pt;
    int closes;   // index posted with WM_CLOSETAB, or -1
    int selects;  // selection afterwards
  } cases[] = {
      {"top-left pixel of the box", {r1.right - 22, r1.top}, 1, 2},
      {"bottom-right pixel of the box", {r1.right - 5, r1.top + 17}, 1, 2},
      {"one left of the box", {r1.right - 23, r1.top + 5}, -1, 1},
      {"one right of the box", {r1.right - 4, r1.top + 5}, -1, 1},
      {"one below the box", {r1.right - 10, r1.top + 18}, -1, 1},
      {"tab 0 where others have a box", {r0.right - 22, r0.top}, -1, 0},
      {"empty strip", {790, 10}, -1, 2},
  };
  for (const Case& c : cases) {
    tab.SetCurSel(2);
    owner.closed.clear();
    DeliverInput(&tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.pt.x, c.pt.y));
    WaitFor([&] { return !owner.closed.empty(); }, c.closes >= 0 ? 5000 : 100);
    EXPECT_EQ(owner.closed, c.closes >= 0 ? std::vector<WPARAM>{static_cast<WPARAM>(c.closes)} : std::vector<WPARAM>{})
        << c.name;
    EXPECT_EQ(tab.GetCurSel(), c.selects) << c.name;
  }
}

TEST_F(SkinTabCtrlTest, ControlMeasuresWithTheHeavierFontAndCaptionsUseTheSecond) {
  CBrowserTabCtrl tab;
  Make(tab, 600, 1);
  EXPECT_EQ(tab.GetFont(), &tab.m_fontBold);
  EXPECT_EQ(tab.m_fontBold.Weight(), 600);
  EXPECT_EQ(tab.m_fontText.Weight(), 500);
  LOGFONT menu;
  ASSERT_TRUE(GetMenuLogFont(&menu));
  EXPECT_EQ(tab.m_fontText.PixelHeight(), -menu.lfHeight) << "the desktop's interface font is the base";
  tab.SetTabFonts(500, FALSE, FALSE, 500, FALSE, FALSE);
  EXPECT_EQ(tab.GetFont(), &tab.m_fontText);
}

TEST_F(SkinTabCtrlTest, TabsThatDoNotFitScrollAndEveryTabCanBeReached) {
  CBrowserTabCtrl tab;
  Make(tab, 800, 20);
  ASSERT_TRUE(tab.IsScrolling());
  RECT left = tab.ScrollArrowRect(false), right = tab.ScrollArrowRect(true);
  EXPECT_EQ(tab.HitTest({right.left + 2, right.top + 2}), -1) << "the arrows are no tab";
  // Selecting the last tab brings it into view, where a press reaches it.
  tab.SetCurSel(19);
  RECT r;
  tab.GetItemRect(19, &r);
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, left.left);
  EXPECT_EQ(tab.HitTest({(r.left + r.right) / 2, 10}), 19);
  // The left arrow brings the earlier tabs back one at a time; tab 16 is pressed and selected.
  int first = tab.GetFirstVisible();
  DeliverInput(&tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left.left + 4, left.top + 4));
  EXPECT_EQ(tab.GetFirstVisible(), first - 1);
  while (tab.GetFirstVisible() > 16) DeliverInput(&tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left.left + 4, left.top + 4));
  tab.GetItemRect(16, &r);
  DeliverInput(&tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 20, r.top + 10));
  EXPECT_EQ(tab.GetCurSel(), 16);
  // The close box of a tab far to the right is pressed and that tab is asked to close.
  tab.GetItemRect(17, &r);
  owner.closed.clear();
  DeliverInput(&tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 12, r.top + 6));
  ASSERT_TRUE(WaitFor([&] { return !owner.closed.empty(); }));
  EXPECT_EQ(owner.closed[0], 17u);
  // Deleting tabs until they fit stops the scrolling.
  while (tab.GetItemCount() > 2) tab.DeleteItem(tab.GetItemCount() - 1);
  EXPECT_FALSE(tab.IsScrolling());
  EXPECT_EQ(tab.GetFirstVisible(), 0);
}

}  // namespace
