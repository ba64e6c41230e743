// The main window while the portal cannot be reached: each surface shows a quiet page of its own
// (the home view one with the downloaded games), the left pane its sections without the portal's
// frames, and the surfaces ask for their pages again, after a growing delay or at once when the
// network comes back, until the portal answers; then every surface shows its own page again.
// Tabs the user opened are left as they are.
#include "app/main_dlg.h"

#include <algorithm>

#include "settings/settings.h"
#include "app/offline_pages.h"
#include "browser/list_page.h"
#include "library/game_list.h"
#include "settings/view_kinds.h"

std::vector<CHtmlViewEx*> CMainDlg::PortalSurfaces() const {
  std::vector<CHtmlViewEx*> views;
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pHomeView, m_pLoginView})
    if (view) views.push_back(view);
  return views;
}

std::string CMainDlg::PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status) {
  if (!ShowsOfflinePage(view->m_nKind, url, view->m_strHome, status, PortalBase)) return "";
  std::erase(m_portalAsked, view);
  // Called from within the engine's event: the window's own changes wait for the message loop.
  PostMessage(WM_PORTALUNREACHED);
  if (view->m_nKind != VIEW_HOME) return BuildOfflineSurfacePage(view->m_nKind);
  CGameList list;
  list.SetPath(GameLocalListPath());
  list.Load();
  std::vector<GameItem> games;
  for (int i = 0; i < list.GetCount(); ++i) games.push_back(list.GetItem(i));
  return BuildOfflineHomePage(games, view->m_strHome);
}

void CMainDlg::DocumentShown(CHtmlViewEx* view, const std::string& url) {
  std::erase(m_portalAsked, view);
  if (m_bPortalUnreached && IsPortalAddress(url, PortalBase)) PostMessage(WM_PORTALANSWERED);
}

void CMainDlg::OnPortalUnreached() {
  if (m_bPortalUnreached) return;
  m_bPortalUnreached = true;
  m_nPortalRetries = 0;
  SetListPagePortalFrames(false);
  RewriteLeftPane();
  SetTimer(PORTAL_RETRY_TIMER_ID, PortalRetryDelayMs(0));
}

void CMainDlg::RetryPortal() {
  KillTimer(PORTAL_RETRY_TIMER_ID);
  if (!m_bPortalUnreached) return;
  m_portalAsked.clear();
  for (CHtmlViewEx* view : PortalSurfaces()) {
    if (!view->ShowsPageInPlaceOfError() || view->m_strHome.empty()) continue;
    m_portalAsked.push_back(view);
    view->Navigate(view->m_strHome);
  }
  // No surface waits for the portal any more (each has gone on to a page of its own): only the
  // left pane is left to restore.
  if (m_portalAsked.empty()) {
    OnPortalAnswered();
    return;
  }
  SetTimer(PORTAL_RETRY_TIMER_ID, PortalRetryDelayMs(++m_nPortalRetries));
}

void CMainDlg::OnPortalAnswered() {
  if (!m_bPortalUnreached) return;
  m_bPortalUnreached = false;
  m_nPortalRetries = 0;
  KillTimer(PORTAL_RETRY_TIMER_ID);
  SetListPagePortalFrames(true);
  RewriteLeftPane();
  for (CHtmlViewEx* view : PortalSurfaces()) {
    bool onItsWay = std::find(m_portalAsked.begin(), m_portalAsked.end(), view) != m_portalAsked.end();
    if (view->ShowsPageInPlaceOfError() && !onItsWay && !view->m_strHome.empty()) view->Navigate(view->m_strHome);
  }
  m_portalAsked.clear();
}
