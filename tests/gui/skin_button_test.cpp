// The icon push button on the real toolkit: hover from the real pointer (xdotool), the edges and
// icons of each state, the press shift and centring, double clicks, the parent snapshot.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "controls/skin_button.h"
#include "platform/desktop.h"
#include "tests/support/wait.h"

namespace {


// Runs a command and keeps the window's events flowing until it ends.
bool RunCommand(const std::string& cmd) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(cmd.c_str(), nullptr, &argv, nullptr)) return false;
  GPid pid = 0;
  bool ok = g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                          nullptr, nullptr, &pid, nullptr);
  g_strfreev(argv);
  if (!ok) return false;
  bool done = false;
  g_child_watch_add(pid, [](GPid p, gint, gpointer d) { *static_cast<bool*>(d) = true; g_spawn_close_pid(p); }, &done);
  return WaitFor([&] { return done; }, 20000);
}

class Parent : public CWnd {
 public:
  int clicks = 0;
  COLORREF back = RGB(200, 30, 40);
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND && LOWORD(w) == 1002 && HIWORD(w) == BN_CLICKED) ++clicks;
    if (msg == WM_ERASEBKGND) {
      DCFromWParam(w)->FillSolidRect(GetClientRect(), back);
      return 1;
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

class SkinButtonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }
  void SetUp() override {
    ASSERT_TRUE(parent.CreateTopLevel("buttons", RECT{100, 100, 400, 250}, WS_VISIBLE));
    ASSERT_TRUE(btn.CreateChild(&parent, RECT{50, 20, 50 + 36, 20 + 21}, 1002));
    btn.PreSubclassWindow();
    parent.ShowWindow(SW_SHOW);
    WaitFor([&] { return btn.IsWindowVisible(); });
    PumpMessagesUntil([] { return false; }, 300);
  }
  // The pointer to a client point of the parent.
  std::string At(int x, int y) {
    POINT p{x, y};
    parent.ClientToScreen(&p);
    return std::to_string(p.x) + " " + std::to_string(p.y);
  }
  CBitmap Draw(UINT state) {
    CBitmap bmp;
    auto dc = CDC::ForBitmap(bmp, 36, 21);
    DRAWITEMSTRUCT dis;
    dis.itemState = state;
    dis.hwndItem = &btn;
    dis.pDC = dc.get();
    dis.rcItem = btn.GetClientRect();
    btn.DrawItem(&dis);
    return bmp;
  }
  Parent parent;
  CSkinButton btn;
};

TEST_F(SkinButtonTest, IconOriginIsCentredTowardTheTopLeftAndShiftedWhilePressed) {
  struct Case {
    RECT rc;
    SIZE icon;
    bool pressed;
    POINT want;
  } cases[] = {
      {{0, 0, 21, 21}, {16, 16}, false, {2, 2}},
      {{0, 0, 21, 21}, {16, 16}, true, {3, 3}},
      {{0, 0, 36, 21}, {36, 21}, false, {0, 0}},
      {{10, 5, 15, 87}, {8, 82}, false, {9, 5}},  // an icon wider than the button: toward zero
  };
  for (const Case& c : cases) {
    POINT p = SkinIconOrigin(c.rc, c.icon, c.pressed);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
  }
}

TEST_F(SkinButtonTest, EachStateDrawsItsEdgeAndIcon) {
  ASSERT_EQ(btn.SetIcons(147, 146), 0);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), hi = GetSysColor(COLOR_BTNHILIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
  CBitmap idle = Draw(0);
  EXPECT_EQ(idle.GetPixel(0, 0), face) << "no edge while idle";
  btn.m_bHover = TRUE;
  CBitmap hover = Draw(0);
  EXPECT_EQ(hover.GetPixel(0, 0), hi);
  EXPECT_EQ(hover.GetPixel(35, 20), sh);
  CBitmap pressed = Draw(ODS_SELECTED);
  EXPECT_EQ(pressed.GetPixel(0, 0), sh);
  EXPECT_EQ(pressed.GetPixel(35, 20), hi);
  // Idle shows the idle icon, hover the active one; pressed shows the active one a pixel further.
  int differ = 0, shifted = 0, inner = 0;
  for (int y = 2; y < 19; ++y)
    for (int x = 2; x < 34; ++x) {
      differ += idle.GetPixel(x, y) != hover.GetPixel(x, y);
      ++inner;
      shifted += pressed.GetPixel(x + 1, y + 1) == hover.GetPixel(x, y);
    }
  EXPECT_GT(differ, 20) << "idle and active icons differ";
  EXPECT_GT(shifted, inner * 9 / 10);
  // A button with only an active icon shows it in every state.
  btn.m_bHover = FALSE;
  ASSERT_EQ(btn.SetIcons(147, 0), 0);
  CBitmap only = Draw(0);
  for (int x = 2; x < 34; ++x) EXPECT_EQ(only.GetPixel(x, 10), hover.GetPixel(x, 10)) << x;
}

TEST_F(SkinButtonTest, HoverFollowsThePointerButNotADragFromElsewhere) {
  btn.SetIcons(147, 146);
  // A warp alone may bring the pointer in without a motion event; a real pointer always moves.
  ASSERT_TRUE(RunCommand("xdotool mousemove " + At(60, 30) + " mousemove " + At(61, 31)));
  ASSERT_TRUE(WaitFor([&] { return btn.m_bHover != FALSE; })) << "no hover with the pointer on the button";
  // Holding the button down while on it keeps the hover.
  ASSERT_TRUE(RunCommand("xdotool mousedown 1 mousemove " + At(70, 32)));
  PumpMessagesUntil([] { return false; }, 300);
  EXPECT_TRUE(btn.m_bHover);
  ASSERT_TRUE(RunCommand("xdotool mouseup 1 mousemove " + At(200, 100)));
  ASSERT_TRUE(WaitFor([&] { return btn.m_bHover == FALSE; })) << "leaving did not end the hover";
  // A press elsewhere carried over the button starts no hover.
  ASSERT_TRUE(RunCommand("xdotool mousemove " + At(10, 10) + " mousedown 1 mousemove " + At(55, 25) + " mousemove " + At(60, 30)));
  PumpMessagesUntil([] { return false; }, 400);
  EXPECT_FALSE(btn.m_bHover);
  ASSERT_TRUE(RunCommand("xdotool mouseup 1 mousemove " + At(200, 100)));
  // The same rule where the toolkit does not already keep such moves away: with the pointer on
  // the button, a move reported with the left button held starts no hover, one without does.
  ASSERT_TRUE(RunCommand("xdotool mousemove " + At(60, 30) + " mousemove " + At(61, 31)));
  ASSERT_TRUE(WaitFor([&] { return btn.m_bHover != FALSE; }));
  btn.CancelHover();
  btn.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(11, 11));
  EXPECT_FALSE(btn.m_bHover);
  btn.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(11, 11));
  EXPECT_TRUE(btn.m_bHover);
}

TEST_F(SkinButtonTest, DoubleClickCountsAsTwoClicks) {
  ASSERT_TRUE(RunCommand("xdotool mousemove " + At(60, 30) + " mousemove " + At(61, 31) + " click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(WaitFor([&] { return parent.clicks >= 2; }));
  PumpMessagesUntil([] { return false; }, 300);
  EXPECT_EQ(parent.clicks, 2);
}

TEST_F(SkinButtonTest, TransparentButtonReusesOneSnapshotUntilToldToTakeAnother) {
  btn.SetIcons(147, 146);
  btn.SetTransparent(FALSE);
  EXPECT_FALSE(btn.HasParentSnapshot());
  EXPECT_EQ(Draw(0).GetPixel(1, 1), parent.back) << "the parent's painting shows around the icon";
  EXPECT_TRUE(btn.HasParentSnapshot());
  parent.back = RGB(10, 200, 10);
  EXPECT_EQ(Draw(0).GetPixel(1, 1), RGB(200, 30, 40)) << "the snapshot is reused, not taken again";
  btn.SetIcons(149, 148);
  btn.SetTransparent(FALSE);
  EXPECT_EQ(Draw(0).GetPixel(1, 1), RGB(10, 200, 10)) << "a fresh snapshot after SetTransparent";
  parent.back = RGB(0, 0, 200);
  btn.SendMessage(WM_SYSCOLORCHANGE);
  EXPECT_FALSE(btn.HasParentSnapshot());
  EXPECT_EQ(Draw(0).GetPixel(1, 1), RGB(0, 0, 200));
}

TEST_F(SkinButtonTest, DefaultStateFollowsTheStyleAndTheButtonStaysOwnerDrawn) {
  EXPECT_EQ(btn.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  struct Case {
    WPARAM style;
    BOOL wantDefault;
  } cases[] = {{BS_DEFPUSHBUTTON, TRUE}, {BS_AUTOCHECKBOX, TRUE}, {BS_PUSHBUTTON, FALSE}};
  for (const Case& c : cases) {
    btn.SendMessage(BM_SETSTYLE, c.style, TRUE);
    EXPECT_EQ(btn.m_bDefault, c.wantDefault) << c.style;
    EXPECT_EQ(btn.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW) << c.style;
    EXPECT_EQ(btn.SendMessage(WM_GETDLGCODE), c.wantDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
  }
}

}  // namespace
