// The frame arithmetic of the main window. Every function works on a snapshot of the window and
// client rectangles, so the platform can ask again whenever the window has moved.
#include "app/frame_math.h"

#include "settings/messages.h"

FrameMetrics ComputeFrameMetrics(const RECT& window, const RECT& client, int cySize) {
  FrameMetrics m;
  m.window = window;
  m.client = client;
  m.cy = cySize;
  // Integer division truncates toward zero, which is the rounding the frame has always used.
  m.B = (window.Height() - client.Height() - cySize) / 2;
  m.T = cySize + m.B;
  return m;
}

RECT VisibleRegion(const FrameMetrics& m) {
  return RECT{4, m.B + m.cy + 1, m.window.Width() - 4, m.window.Height() - m.B};
}

int LayoutHeight(const FrameMetrics& m) {
  return m.window.Height() - g_nTitleBarHeight - m.B - 15;
}

int FrameHitTest(const FrameMetrics& m, POINT p, bool maximized) {
  const RECT& w = m.window;
  const int y0 = w.top + m.cy + m.B;
  const int yb = w.bottom - m.B;  // bottom edge of the visible region
  const RECT caption{w.left + 2, w.top + 26, w.right - 2, w.bottom - 2};
  // The own-maximised window fills the work area; it must be neither resized nor (the system
  // command table sees to that) dragged, so only the caption row stays live.
  if (maximized) return caption.Contains(p) ? HTCAPTION : HTNOWHERE;

  // Order matters: the corner rows overlap the edge rows and the caption covers nearly all.
  const struct {
    int result;
    RECT rect;
  } rows[] = {
      {HTTOPLEFT, {w.left, y0, w.left + 8, y0 + 4}},
      {HTTOPRIGHT, {w.right - 8, y0, w.right, y0 + 4}},
      {HTBOTTOMLEFT, {w.left + 4, yb - 8, w.left + 12, yb}},
      {HTBOTTOMRIGHT, {w.right - 16, yb - 8, w.right, yb}},
      {HTLEFT, {w.left + 4, y0 + 4, w.left + 12, yb}},
      {HTRIGHT, {w.right - 12, y0 + 4, w.right - 4, yb}},
      {HTTOP, {w.left + 8, y0, w.right - 8, y0 + 4}},
      {HTBOTTOM, {w.left + 8, yb - 4, w.right - 8, yb}},
      {HTCAPTION, caption},
  };
  for (const auto& row : rows) {
    if (row.rect.Contains(p)) return row.result;
  }
  return HTNOWHERE;
}

RECT MaximizedWindowRect(const RECT& wa, const FrameMetrics& m) {
  // The hidden standard frame (4 pixels at the sides, T + 1 above, B below) is pushed off the
  // work area so that exactly the visible region covers it.
  const int x = wa.left - 4;
  const int y = wa.top - m.T - 1;
  return RECT{x, y, x + wa.Width() + 8, y + wa.Height() + m.T + m.B + 1};
}

SysCommandAction SystemCommandAction(UINT nID, bool maximized) {
  switch (nID) {
    case SC_DRAGMOVE:
      // A maximised window stays where it is: dragging the caption must not tear it loose.
      return maximized ? SysCommandAction::Ignore : SysCommandAction::Default;
    case SC_MAXIMIZE:
    case SC_MAXIMIZE_CAPTION:
      // The standard maximise would show the hidden frame; the own maximise replaces it.
      return SysCommandAction::ToggleMaximize;
    case SC_CLOSE:
      return SysCommandAction::CloseButton;
    default:
      return SysCommandAction::Default;
  }
}
