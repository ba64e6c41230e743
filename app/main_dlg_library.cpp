// The main window's part in the game library: it hands the library's operations what the page
// shown gives (library/library_actions.h), tells the user what came of them and shows the
// changed list in the left pane.
#include "settings/settings.h"
#include "app/main_dlg.h"
#include "browser/list_page.h"
#include "library/library_actions.h"
#include "platform/desktop.h"
#include "res/strings.h"

void CMainDlg::RewriteLeftPane() {
  WriteListPage();
  if (m_pListView) m_pListView->Refresh();
}

void CMainDlg::ShowLibraryOutcome(const LibraryOutcome& outcome) {
  if (!outcome.message.empty()) MessageBox(this, outcome.message, kProgramName);
  if (!outcome.listChanged) return;
  LeftPaneSection = outcome.paneSection;
  RewriteLeftPane();
}

LRESULT CMainDlg::OnCollectGame() {
  if (!m_tabs.m_pCurrentView) return 0;
  ShowLibraryOutcome(CollectFavorite(m_tabs.m_pCurrentView->m_strTitle, m_tabs.m_pCurrentView->m_strHome, PortalBase + "/indexs.html"));
  return 0;
}

LRESULT CMainDlg::OnManageFavorites() {
  ShowLibraryOutcome(ManageFavorites(this));
  return 0;
}

void CMainDlg::StartGameDownload() {
  if (!m_tabs.m_pCurrentView || FavoritesManagerRunning()) return;
  // Both reads wait for the page; the view may go meanwhile.
  CHtmlViewEx* view = m_tabs.m_pCurrentView;
  std::weak_ptr<void> life = view->LifeToken();
  std::string body = view->GetBodyInnerHTML();
  if (life.expired()) return;
  ShowLibraryOutcome(DownloadGameOfPage(this, body, [&] { return life.expired() ? std::string() : view->GetDocumentTitle(); }));
}
