// The main window's own frame: metrics, visible region, hit test, own maximise, system commands.
#include "app/frame_math.h"

#include <gtest/gtest.h>

namespace {

// A window at (100, 50), 800 x 600, with a 4-pixel frame and an 18-pixel caption button:
// B = 4, T = 22, so the hit-test rows start at Y0 = 72 and the visible bottom is at 646.
constexpr int kCy = 18;
const RECT kWindow{100, 50, 900, 650};
const RECT kClient{0, 0, 792, 574};

TEST(FrameMetrics, BorderIsTruncatedTowardZero) {
  struct Case {
    int windowHeight, clientHeight, cy, B;
  } cases[] = {
      {600, 574, 18, 4},  // even frame
      {600, 573, 18, 4},  // 9 / 2
      {600, 585, 18, -1}, // -3 / 2: truncation, not floor (-2)
  };
  for (const auto& c : cases) {
    FrameMetrics m = ComputeFrameMetrics(RECT{0, 0, 800, c.windowHeight},
                                         RECT{0, 0, 792, c.clientHeight}, c.cy);
    EXPECT_EQ(m.B, c.B) << c.clientHeight;
    EXPECT_EQ(m.T, c.cy + c.B) << c.clientHeight;
  }
}

TEST(FrameMetrics, RegionAndLayoutHeight) {
  FrameMetrics m = ComputeFrameMetrics(kWindow, kClient, kCy);
  EXPECT_EQ(VisibleRegion(m), (RECT{4, 23, 796, 596}));
  EXPECT_EQ(LayoutHeight(m), 600 - 25 - 4 - 15);
}

TEST(FrameHitTest, RowsInOrderWithRightAndBottomEdgesExcluded) {
  FrameMetrics m = ComputeFrameMetrics(kWindow, kClient, kCy);
  struct Case {
    POINT p;
    int normal;     // result in the normal state
    int maximized;  // result while own-maximised: only the caption row
  } cases[] = {
      // Row 1, top-left (100, 72)-(108, 76).
      {{100, 72}, HTTOPLEFT, HTNOWHERE},
      {{108, 72}, HTTOP, HTNOWHERE},
      {{100, 76}, HTNOWHERE, HTNOWHERE},
      // Row 2, top-right (892, 72)-(900, 76).
      {{892, 72}, HTTOPRIGHT, HTNOWHERE},
      {{900, 72}, HTNOWHERE, HTNOWHERE},
      {{892, 76}, HTRIGHT, HTCAPTION},
      // Row 3, bottom-left (104, 638)-(112, 646).
      {{104, 638}, HTBOTTOMLEFT, HTCAPTION},
      {{112, 638}, HTCAPTION, HTCAPTION},
      {{104, 646}, HTCAPTION, HTCAPTION},
      // Row 4, bottom-right (884, 638)-(900, 646).
      {{884, 638}, HTBOTTOMRIGHT, HTCAPTION},
      {{900, 638}, HTNOWHERE, HTNOWHERE},
      {{884, 646}, HTCAPTION, HTCAPTION},
      // Row 5, left (104, 76)-(112, 646).
      {{104, 76}, HTLEFT, HTCAPTION},
      {{112, 76}, HTCAPTION, HTCAPTION},
      // Row 6, right (888, 76)-(896, 646).
      {{888, 76}, HTRIGHT, HTCAPTION},
      {{896, 76}, HTCAPTION, HTCAPTION},
      {{888, 646}, HTCAPTION, HTCAPTION},
      // Row 7, top (108, 72)-(892, 76): its right end belongs to row 2.
      {{500, 72}, HTTOP, HTNOWHERE},
      {{892, 72}, HTTOPRIGHT, HTNOWHERE},
      {{108, 76}, HTLEFT, HTCAPTION},
      // Row 8, bottom (108, 642)-(892, 646): its corners lie under rows 3 and 4, earlier in order.
      {{108, 642}, HTBOTTOMLEFT, HTCAPTION},
      {{500, 642}, HTBOTTOM, HTCAPTION},
      {{892, 642}, HTBOTTOMRIGHT, HTCAPTION},
      {{500, 646}, HTCAPTION, HTCAPTION},
      // Row 9, caption (102, 76)-(898, 648).
      {{102, 76}, HTCAPTION, HTCAPTION},
      {{500, 60}, HTNOWHERE, HTNOWHERE},  // the hidden standard caption
      {{898, 300}, HTNOWHERE, HTNOWHERE},
      {{500, 648}, HTNOWHERE, HTNOWHERE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameHitTest(m, c.p, false), c.normal) << c.p.x << "," << c.p.y;
    EXPECT_EQ(FrameHitTest(m, c.p, true), c.maximized) << c.p.x << "," << c.p.y << " maximised";
  }
}

TEST(MaximizedWindowRect, VisibleRegionCoversTheWorkAreaExactly) {
  const RECT workAreas[] = {
      {0, 0, 1280, 800},
      {0, 27, 1280, 800},        // a panel along the top
      {1280, 0, 3200, 1040},     // a second monitor with a panel along the bottom
      {-1920, 100, -64, 1180},   // left of the primary monitor, panel on its right
  };
  // Frames whose border comes out even and truncated.
  const RECT clients[] = {kClient, RECT{0, 0, 792, 573}};
  for (const RECT& client : clients) {
    FrameMetrics now = ComputeFrameMetrics(kWindow, client, kCy);
    const int nonClient = kWindow.Height() - client.Height();
    for (const RECT& wa : workAreas) {
      RECT r = MaximizedWindowRect(wa, now);
      EXPECT_EQ(r.left, wa.left - 4);
      EXPECT_EQ(r.top, wa.top - now.T - 1);
      EXPECT_EQ(r.Width(), wa.Width() + 8);
      EXPECT_EQ(r.Height(), wa.Height() + now.T + now.B + 1);
      // Moved there, the window keeps its frame; its visible region on screen is the work area.
      FrameMetrics moved = ComputeFrameMetrics(
          r, RECT{0, 0, r.Width() - 8, r.Height() - nonClient}, kCy);
      RECT vis = VisibleRegion(moved);
      RECT onScreen{r.left + vis.left, r.top + vis.top, r.left + vis.right, r.top + vis.bottom};
      EXPECT_EQ(onScreen, wa) << wa.left << "," << wa.top << " B=" << now.B;
    }
  }
}

TEST(SystemCommandAction, Table) {
  struct Case {
    UINT id;
    bool maximized;
    SysCommandAction action;
  } cases[] = {
      {SC_DRAGMOVE, false, SysCommandAction::Default},
      {SC_DRAGMOVE, true, SysCommandAction::Ignore},
      {SC_MAXIMIZE, false, SysCommandAction::ToggleMaximize},
      {SC_MAXIMIZE, true, SysCommandAction::ToggleMaximize},
      {SC_MAXIMIZE_CAPTION, true, SysCommandAction::ToggleMaximize},
      {SC_CLOSE, false, SysCommandAction::CloseButton},
      {SC_CLOSE, true, SysCommandAction::CloseButton},
      {SC_MINIMIZE, true, SysCommandAction::Default},
      {SC_RESTORE, true, SysCommandAction::Default},
      {SC_MOVE, true, SysCommandAction::Default},  // keyboard move is not the caption drag
      {SC_SIZE, true, SysCommandAction::Default},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemCommandAction(c.id, c.maximized), c.action)
        << std::hex << c.id << " maximised=" << c.maximized;
  }
}

}  // namespace
