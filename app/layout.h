// Placement of the main window's children and of the painted frame pieces, as tables.
#pragma once
#include <vector>

#include "platform/win_types.h"

enum class LayoutChild {
  SearchView, ListView, LoginView, TopView, TopRightView, TabStrip, HomeView, CurrentView,
  LeftBarButton, MinimizeButton, MaximizeButton, CloseButton
};

struct ChildPlacement {
  LayoutChild child;
  int x, y, cx, cy;  // client coordinates
  bool operator==(const ChildPlacement&) const = default;
};

// In the order the children are placed (each placement raises that child above its siblings).
// Wd = layout width, Ht = layout height; with the left column hidden the list and login views
// are not placed.
std::vector<ChildPlacement> LayoutPlacements(int Wd, int Ht, bool leftBarShown);

// The smallest layout (Wd, Ht) that keeps every part usable: the caption buttons clear of the
// caption, the whole toolbar, one whole tab with its close box beside the strip's scroll arrows,
// and the left column's list, toggle and login box.
SIZE MinimumLayoutSize();

// Destination rectangles (client coordinates) of the six frame pieces, in drawing order.
// Ww = width of the window rectangle, B and Ht as for the layout; slotSize = each bitmap's size.
std::vector<RECT> FramePieceRects(int Ww, int B, int Ht, const SIZE (&slotSize)[6]);
