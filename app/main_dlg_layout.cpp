// Placement of the main window's children: the window region and both placement tables.
#include "app/frame_math.h"
#include "app/layout.h"
#include "app/main_dlg.h"
#include "platform/desktop.h"

// Measures the frame anew, cuts the window to its visible region, stores the layout size and then
// moves each child to the rectangle LayoutPlacements gives for that size and the left bar's state.
void CMainDlg::RecalcLayout() {
  FrameMetrics m = ComputeFrameMetrics(GetWindowRect(), GetClientRect(), GetSystemMetrics(SM_CYSIZE));
  SetWindowRgn(VisibleRegion(m), TRUE);
  m_nWidth = m.window.Width();
  m_nHeight = LayoutHeight(m);
  // Without a current view no child is placed, but the region and size above are already up to
  // date; OnEraseBkgnd draws the frame pieces from m_nHeight, so those steps must stay ahead of
  // this return.
  if (!m_tabs.m_pCurrentView || !m_tabs.m_pCurrentView->IsWindow()) return;
  for (const ChildPlacement& p : LayoutPlacements(m_nWidth, m_nHeight, m_bLeftBarShown != 0)) {
    CWnd* child = nullptr;
    switch (p.child) {
      case LayoutChild::SearchView: child = m_pSearchView; break;
      case LayoutChild::ListView: child = m_pListView; break;
      case LayoutChild::LoginView: child = m_pLoginView; break;
      case LayoutChild::TopView: child = m_pTopView; break;
      case LayoutChild::TopRightView: child = m_pTopRightView; break;
      case LayoutChild::TabStrip: child = &m_tabBrowser; break;
      case LayoutChild::HomeView: child = m_pHomeView; break;
      case LayoutChild::CurrentView: child = m_tabs.m_pCurrentView; break;
      case LayoutChild::LeftBarButton: child = &m_btnLeftBar; break;
      case LayoutChild::MinimizeButton: child = &m_btnMinimize; break;
      case LayoutChild::MaximizeButton: child = &m_btnMaximize; break;
      case LayoutChild::CloseButton: child = &m_btnClose; break;
    }
    // A child that is null or has no window yet is skipped, and the rest are still placed.
    if (child && child->IsWindow()) child->SetWindowPos(p.x, p.y, p.cx, p.cy);
  }
}
