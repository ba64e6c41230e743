// The main window's own frame as arithmetic: the frame metrics, the visible region, the
// hit-test table, the own-maximised placement and the system-command table. Toolkit-free, so
// the rules are tested by tables; the platform turns results into drags and moves.
#pragma once
#include "platform/win_types.h"

// The height the layout keeps for the title bar, a constant of the window's layout.
constexpr int g_nTitleBarHeight = 25;

// W = window rectangle (screen), C = client rectangle, cy = caption button height,
// B = (height of W - height of C - cy) / 2 truncated toward zero, T = cy + B.
struct FrameMetrics {
  RECT window;
  RECT client;
  int cy = 0;
  int B = 0;
  int T = 0;
};

FrameMetrics ComputeFrameMetrics(const RECT& window, const RECT& client, int cySize);

// The visible region in window coordinates: (4, B + cy + 1) to (width of W - 4, height of W - B).
RECT VisibleRegion(const FrameMetrics& m);

// Layout height: height of W - g_nTitleBarHeight - B - 15.
int LayoutHeight(const FrameMetrics& m);

// The hit-test table for a point in screen coordinates; HTNOWHERE means "default processing".
// While maximised only the caption row is tested.
int FrameHitTest(const FrameMetrics& m, POINT screenPt, bool maximized);

// Window rectangle (screen) that makes the visible region cover the work area exactly.
RECT MaximizedWindowRect(const RECT& workArea, const FrameMetrics& m);

enum class SysCommandAction { Default, Ignore, ToggleMaximize, CloseButton };
SysCommandAction SystemCommandAction(UINT nID, bool maximized);
