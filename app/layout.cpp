// Child placement of the main window and the frame pieces, as tables of numbers.
#include "app/layout.h"

#include <algorithm>

#include "settings/messages.h"
#include "app/frame_math.h"

std::vector<ChildPlacement> LayoutPlacements(int Wd, int Ht, bool leftBarShown) {
  using C = LayoutChild;
  const int t = g_nTitleBarHeight;
  // Hiding the left column gives its width to the tab strip and the content area; the search
  // box above it stays, because the toggle hides only the list and the login box.
  const int contentX = leftBarShown ? 182 : 10;
  const int contentW = leftBarShown ? Wd - 192 : Wd - 25;
  std::vector<ChildPlacement> out;
  out.push_back({C::SearchView, 5, t + 8, 170, 25});
  if (leftBarShown) {
    out.push_back({C::ListView, 5, t + 33, 168, Ht - 254});
    out.push_back({C::LoginView, 7, Ht - 196, 168, 193});
  }
  out.push_back({C::TopView, 190, t + 5, Wd - 455, 30});
  out.push_back({C::TopRightView, Wd - 265, t + 5, 250, 30});
  if (leftBarShown) {
    out.push_back({C::TabStrip, 190, t + 35, Wd - 205, 29});
  } else {
    out.push_back({C::TabStrip, 10, t + 35, Wd - 25, 29});
  }
  out.push_back({C::HomeView, contentX, t + 64, contentW, Ht - 92});
  out.push_back({C::CurrentView, contentX, t + 64, contentW, Ht - 92});
  out.push_back({C::LeftBarButton, leftBarShown ? 173 : 2, 310, 8, 83});
  out.push_back({C::MinimizeButton, Wd - 122, 1, 36, 21});
  out.push_back({C::MaximizeButton, Wd - 86, 1, 36, 21});
  out.push_back({C::CloseButton, Wd - 50, 1, 36, 21});
  return out;
}

SIZE MinimumLayoutSize() {
  // The toolbar (TopView, Wd - 455 wide) shows its six links in 494 pixels (a few more are kept
  // for another face of the same size); the tab strip (Wd - 205 wide) needs a tab (240), its
  // left margin (2) and two arrows (2 × 16).
  constexpr int kToolbarWidth = 500;
  constexpr int kOneTabStrip = 2 + 240 + 2 * 16;
  int width = std::max(455 + kToolbarWidth, 205 + kOneTabStrip);
  // The left column's toggle reaches down to 393; the content area ends 3 above Ht.
  constexpr int kHeight = 400;
  return {width, kHeight};
}

std::vector<RECT> FramePieceRects(int Ww, int B, int Ht, const SIZE (&slotSize)[6]) {
  // The middle piece reaches under the right end (which is drawn after it), so the title bar
  // has no gap whatever the border width.
  return {
      RECT{0, 0, 6, 29},
      RECT{6, 0, Ww - B - 6, 29},
      RECT{Ww - 2 * B - 6, 0, Ww - 2 * B, 29},
      RECT{0, 29, slotSize[3].cx, 2000},
      RECT{Ww - 2 * B - 4, 29, Ww - 2 * B, 2000},
      RECT{1, Ht + 31 - slotSize[5].cy, Ww - 2 * B - 2, Ht + 33},
  };
}
