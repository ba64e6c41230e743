// Placement of the main window's children in both column states, and of the frame pieces.
#include "app/layout.h"

#include <gtest/gtest.h>

#include <vector>

// Readable failure messages for placement lists.
void PrintTo(const ChildPlacement& p, std::ostream* os) {
  *os << "{child " << static_cast<int>(p.child) << ": " << p.x << "," << p.y << " " << p.cx << "x"
      << p.cy << "}";
}
void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

using C = LayoutChild;

TEST(LayoutPlacements, BothColumnStatesInPlacementOrder) {
  // Wd = 1000, Ht = 700; the expected numbers are worked out by hand from the layout table.
  const std::vector<ChildPlacement> shown = {
      {C::SearchView, 5, 33, 170, 25},
      {C::ListView, 5, 58, 168, 446},
      {C::LoginView, 7, 504, 168, 193},
      {C::TopView, 190, 30, 545, 30},
      {C::TopRightView, 735, 30, 250, 30},
      {C::TabStrip, 190, 60, 795, 29},
      {C::HomeView, 182, 89, 808, 608},
      {C::CurrentView, 182, 89, 808, 608},
      {C::LeftBarButton, 173, 310, 8, 83},
      {C::MinimizeButton, 878, 1, 36, 21},
      {C::MaximizeButton, 914, 1, 36, 21},
      {C::CloseButton, 950, 1, 36, 21},
  };
  // Hidden column: list and login are left alone, the tabs and content move to x = 10, the
  // toggle to x = 2, and the search box stays where it was.
  const std::vector<ChildPlacement> hidden = {
      {C::SearchView, 5, 33, 170, 25},
      {C::TopView, 190, 30, 545, 30},
      {C::TopRightView, 735, 30, 250, 30},
      {C::TabStrip, 10, 60, 975, 29},
      {C::HomeView, 10, 89, 975, 608},
      {C::CurrentView, 10, 89, 975, 608},
      {C::LeftBarButton, 2, 310, 8, 83},
      {C::MinimizeButton, 878, 1, 36, 21},
      {C::MaximizeButton, 914, 1, 36, 21},
      {C::CloseButton, 950, 1, 36, 21},
  };
  EXPECT_EQ(LayoutPlacements(1000, 700, true), shown);
  EXPECT_EQ(LayoutPlacements(1000, 700, false), hidden);
}

TEST(FramePieceRects, SixPiecesInDrawingOrder) {
  // The bitmap sizes of the default skin; slots 3 and 5 are not square, so a swapped width and
  // height would show.
  const SIZE slots[6] = {{5, 26}, {12, 26}, {5, 26}, {3, 14}, {4, 13}, {31, 16}};
  const std::vector<RECT> expected = {
      {0, 0, 6, 29},          // title bar, left end
      {6, 0, 1278, 29},       // title bar, middle: Ww - B - 6
      {1274, 0, 1280, 29},    // title bar, right end: Ww - 2B - 6 .. Ww - 2B
      {0, 29, 3, 2000},       // left border, as wide as its bitmap
      {1276, 29, 1280, 2000}, // right border
      {1, 798, 1278, 816},    // bottom bar: Ht + 31 - its height .. Ht + 33
  };
  EXPECT_EQ(FramePieceRects(1288, 4, 783, slots), expected);
}

}  // namespace
