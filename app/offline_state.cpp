#include "app/offline_state.h"

#include <algorithm>

#include "settings/settings.h"
#include "settings/messages.h"
#include "settings/view_kinds.h"
#include "app/main_dlg.h"
#include "app/offline_pages.h"
#include "browser/html_view_ex.h"
#include "browser/list_page.h"
#include "library/game_list.h"

COfflineState::COfflineState(CWnd& window, std::function<void()> rewriteLeftPane,
                             std::function<std::vector<CHtmlViewEx*>()> tabViews)
    : m_window(window), m_rewriteLeftPane(std::move(rewriteLeftPane)), m_tabViews(std::move(tabViews)) {}

std::string COfflineState::PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status) {
  if (!ShowsOfflinePage(view->m_nKind, url, view->m_strHome, status, PortalBase)) return "";
  std::erase(m_asked, view);
  // Called from within the engine's event: the window's own changes wait for the message loop.
  m_window.PostMessage(WM_PORTALUNREACHED);
  if (view->m_nKind != VIEW_HOME && view->m_nKind != VIEW_TAB) return BuildOfflineSurfacePage(view->m_nKind);
  CGameList list;
  list.SetPath(GameLocalListPath());
  list.Load();
  std::vector<GameItem> games;
  for (int i = 0; i < list.GetCount(); ++i) games.push_back(list.GetItem(i));
  // A tab tries again the page it was asked for.
  return BuildOfflineHomePage(games, view->m_nKind == VIEW_TAB ? url : view->m_strHome);
}

void COfflineState::DocumentShown(CHtmlViewEx* view, const std::string& url) {
  std::erase(m_asked, view);
  if (m_bUnreached && IsPortalAddress(url, PortalBase)) m_window.PostMessage(WM_PORTALANSWERED);
}

void COfflineState::OnUnreached() {
  if (m_bUnreached) return;
  m_bUnreached = true;
  m_nRetries = 0;
  SetListPagePortalFrames(false);
  m_rewriteLeftPane();
  m_window.SetTimer(PORTAL_RETRY_TIMER_ID, NextRetryDelayMs());
}

void COfflineState::OnNetworkBack() {
  m_nRetries = 0;
  if (m_bUnreached) Retry();
}

void COfflineState::Retry() {
  m_window.KillTimer(PORTAL_RETRY_TIMER_ID);
  if (!m_bUnreached) return;
  m_asked.clear();
  for (CHtmlViewEx* view : m_surfaces) {
    if (!view->ShowsPageInPlaceOfError() || view->m_strHome.empty()) continue;
    m_asked.push_back(view);
    view->Navigate(view->m_strHome);
  }
  // No surface waits for the portal any more (each has gone on to a page of its own): only the
  // left pane is left to restore.
  if (m_asked.empty()) {
    OnAnswered();
    return;
  }
  ++m_nRetries;
  m_window.SetTimer(PORTAL_RETRY_TIMER_ID, NextRetryDelayMs());
}

void COfflineState::OnAnswered() {
  if (!m_bUnreached) return;
  m_bUnreached = false;
  m_nRetries = 0;
  m_window.KillTimer(PORTAL_RETRY_TIMER_ID);
  SetListPagePortalFrames(true);
  m_rewriteLeftPane();
  for (CHtmlViewEx* view : m_surfaces) {
    bool onItsWay = std::find(m_asked.begin(), m_asked.end(), view) != m_asked.end();
    if (view->ShowsPageInPlaceOfError() && !onItsWay && !view->m_strHome.empty()) view->Navigate(view->m_strHome);
  }
  m_asked.clear();
  // A tab asks again for the page it could not have, whose address it kept.
  for (CHtmlViewEx* view : m_tabViews ? m_tabViews() : std::vector<CHtmlViewEx*>{})
    if (view->m_nKind == VIEW_TAB && view->ShowsPageInPlaceOfError()) view->Navigate(view->GetLocationURL());
}
