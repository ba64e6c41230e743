// The main window's own frame: own maximise, size tracking, hit test, system commands,
// background and caption colours.
#include "app/frame_math.h"
#include "app/layout.h"
#include "app/main_dlg.h"
#include "platform/desktop.h"

CBrush g_brushBackground(RGB(176, 226, 243));

void CMainDlg::MaximizeToWorkArea() {
  // First, so that the size messages of the move below leave m_wpRestore alone.
  m_bMaximized = TRUE;
  m_btnMaximize.SetIcons(153, 152);
  m_btnMaximize.SetTransparent(FALSE);
  if (DesktopMaximizes()) {
    // The desktop knows its work area and puts the window there; a compositor ignores the
    // place a window asks for, so a window that sized itself would stay where it was.
    ShowWindow(SW_MAXIMIZE);
    RecalcLayout();
    return;
  }
  RECT wa = GetWorkArea();
  FrameMetrics m = ComputeFrameMetrics(GetWindowRect(), GetClientRect(), GetSystemMetrics(SM_CYSIZE));
  RECT r = MaximizedWindowRect(wa, m);
  MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
  RecalcLayout();
}

void CMainDlg::RestoreFromMaximized() {
  m_bMaximized = FALSE;
  SetWindowPlacement(&m_wpRestore);
  m_btnMaximize.SetIcons(149, 148);
  m_btnMaximize.SetTransparent(FALSE);
}

void CMainDlg::ToggleMaximize() {
  if (m_bMaximized) RestoreFromMaximized();
  else MaximizeToWorkArea();
}

LRESULT CMainDlg::OnSize(WPARAM type, int cx, int cy) {
  if (type == SIZE_MAXIMIZED) {
    MaximizeToWorkArea();
    Invalidate(TRUE);
    return 0;
  }
  CDialog::WindowProc(WM_SIZE, type, MAKELPARAM(cx, cy));
  Invalidate(TRUE);
  if (m_pListView && m_pListView->IsWindow()) RecalcLayout();
  if (!m_bMaximized) GetWindowPlacement(&m_wpRestore);
  return 0;
}

LRESULT CMainDlg::OnNcHitTest(LPARAM point) {
  FrameMetrics m = ComputeFrameMetrics(GetWindowRect(), GetClientRect(), GetSystemMetrics(SM_CYSIZE));
  int hit = FrameHitTest(m, POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)}, m_bMaximized != 0);
  if (hit != HTNOWHERE) return hit;
  return CDialog::WindowProc(WM_NCHITTEST, 0, point);
}

LRESULT CMainDlg::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  // The layout is as wide as the window rectangle and lower than it by the caption and border.
  FrameMetrics m = ComputeFrameMetrics(GetWindowRect(), GetClientRect(), GetSystemMetrics(SM_CYSIZE));
  SIZE least = MinimumLayoutSize();
  mmi->ptMinTrackSize = POINT{least.cx, least.cy + m.window.Height() - LayoutHeight(m)};
  return 0;
}

LRESULT CMainDlg::OnSysCommand(WPARAM nID, LPARAM lParam) {
  switch (SystemCommandAction(static_cast<UINT>(nID), m_bMaximized != 0)) {
    case SysCommandAction::Ignore:
      return 0;
    case SysCommandAction::ToggleMaximize:
      ToggleMaximize();
      return 0;
    case SysCommandAction::CloseButton:
      OnCloseButton();
      return 0;
    case SysCommandAction::Default:
      break;
  }
  return CDialog::WindowProc(WM_SYSCOMMAND, nID, lParam);
}

LRESULT CMainDlg::OnEraseBkgnd(CDC* dc) {
  CDialog::WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  FrameMetrics m = ComputeFrameMetrics(GetWindowRect(), GetClientRect(), GetSystemMetrics(SM_CYSIZE));
  std::vector<RECT> pieces = FramePieceRects(m.window.Width(), m.B, m_nHeight, m_bmpSkinInfo);
  for (size_t k = 0; k < pieces.size() && k < 6; ++k) {
    const RECT& r = pieces[k];
    dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), m_bmpSkin[k], 0, 0, m_bmpSkinInfo[k].cx,
                   m_bmpSkinInfo[k].cy);
  }
  return 1;
}

LRESULT CMainDlg::OnCtlColor(CDC* dc, CWnd* ctrl) {
  LRESULT brush = CDialog::WindowProc(WM_CTLCOLOR, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctrl));
  if (ctrl == &m_stcTitle) {
    // The caption is written straight onto the painted title bar.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    return reinterpret_cast<LRESULT>(CBrush::Hollow());
  }
  if (ctrl == this || ctrl == &m_btnLeftBar) return reinterpret_cast<LRESULT>(&g_brushBackground);
  return brush;
}
