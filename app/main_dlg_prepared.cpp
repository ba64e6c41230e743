// The view prepared for the next play page. A game's first frame is mostly the player's own
// start (its WebAssembly module fetched, compiled and started anew for every document), so one
// hidden view keeps a document at the next play page's address with the player started; a new
// tab whose first page is a play page hands the page to it, and it takes the tab's place.
#include "app/main_dlg.h"

#include <utility>

#include "settings/messages.h"
#include "settings/view_kinds.h"
#include "player/play_page.h"

void CMainDlg::PreparePlayView() {
  // Not before the six surfaces have their first pages: preparing compiles the player, which
  // would otherwise compete with the start-up for the processor.
  constexpr unsigned kAllFixedViews = (1u << (VIEW_TOPRIGHT + 1)) - 1;
  if ((CHtmlViewEx::FirstDocumentsSeen() & kAllFixedViews) != kAllFixedViews) return;
  KillTimer(PREPARED_PLAY_TIMER_ID);
  if (m_pPreparedView || !m_pHomeView) return;
  // Related to the home view, as the tabs are: it shares their web process, so it costs a
  // document's memory and no process of its own.
  CHtmlViewEx* view = NewTabView(m_pHomeView);
  view->ShowWindow(SW_HIDE);
  view->PreparePageSupport();
  view->PreparePlayPage(NextPlayPagePath());
  m_pPreparedView = view;
}

void CMainDlg::DropPreparedView() {
  if (!m_pPreparedView) return;
  m_retiredViews.push_back(std::exchange(m_pPreparedView, nullptr));
  PostMessage(WM_RETIREVIEWS);
  SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
}

void CMainDlg::ShowPlayPage(CHtmlViewEx* view, const PlayPage& page, const std::string& game) {
  CHtmlViewEx* prepared = m_pPreparedView;
  int index = -1;
  for (int i = 0; i < m_tabBrowser.GetItemCount(); ++i)
    if (reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(i)) == view) index = i;
  // Only a tab that has shown nothing yet is replaced: the home view keeps its place, and a tab
  // that has shown pages keeps them to go back to.
  bool replaceable = prepared && view != prepared && index >= 0 && !view->HasShownADocument() &&
                     prepared->HasShownADocument() && prepared->PreparedPlayPage() == page.path;
  if (!replaceable) {
    // Every play page is shown through here: once the page the view was prepared for is no
    // longer the next one, it is prepared anew for the next.
    if (prepared && view != prepared && prepared->PreparedPlayPage() != NextPlayPagePath()) DropPreparedView();
    view->ShowPlayPage(page, game);
    return;
  }
  m_pPreparedView = nullptr;
  if (!view->m_strHome.empty()) prepared->m_strHome = view->m_strHome;
  prepared->m_strTitle = view->m_strTitle;
  prepared->ShowPlayPage(page, game);
  m_tabBrowser.SetItemData(index, reinterpret_cast<LPARAM>(prepared));
  if (m_pCurrentView == view) {
    view->ShowWindow(SW_HIDE);
    m_pCurrentView = nullptr;
    ShowView(prepared);
  }
  // The tab's first view may still be inside a wait of its own (a document read): it goes once
  // the message loop is back.
  m_retiredViews.push_back(view);
  PostMessage(WM_RETIREVIEWS);
  OnUpdateTabTitle(reinterpret_cast<WPARAM>(prepared));
  SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_AGAIN_MS);
}
