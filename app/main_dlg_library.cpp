// The main window's part in the game library: it hands the library's operations what the page
// shown gives (library/library_actions.h), tells the user what came of them and shows the
// changed list in the left pane.
#include "settings/settings.h"
#include "app/main_dlg.h"
#include "browser/list_page.h"
#include "library/library_actions.h"
#include "platform/desktop.h"
#include "platform/tray.h"
#include "res/strings.h"

#include <utility>

void CMainDlg::RewriteLeftPane() {
  WriteListPage();
  if (m_pListView) m_pListView->Refresh();
}

void CMainDlg::ShowLibraryOutcome(const LibraryOutcome& outcome) {
  // A window hidden (or minimised) while a download ran: the desktop tells the user it ended.
  if (!outcome.notice.empty() && (!IsWindowVisible() || IsIconic())) ShowDesktopNotice(kProgramName, outcome.notice);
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
  // The read under way ends in the download dialog or a message: a second click adds nothing.
  if (m_bReadingGamePage) return;
  // The page's process may be busy for seconds (starting a game's player): the read waits for
  // its answer without holding up the window, which goes on when it comes.
  CHtmlViewEx* view = m_tabs.m_pCurrentView;
  m_bReadingGamePage = true;
  m_gamePageLife = view->LifeToken();
  const unsigned long read = ++m_nGamePageRead;
  SetTimer(GAME_PAGE_READ_TIMER_ID, m_nGamePageReadMs);
  view->ReadDocumentText([this, read](const CHtmlView::DocumentText& page) {
    if (!m_bReadingGamePage || read != m_nGamePageRead) return;
    m_bReadingGamePage = false;
    KillTimer(GAME_PAGE_READ_TIMER_ID);
    m_gamePage = page;
    // The download's dialog runs its own loop: it starts from the window's message, not from
    // within the engine's answer.
    PostMessage(WM_GAMEPAGEREAD);
  });
}

void CMainDlg::OnGamePageRead() {
  if (!m_gamePage) return;
  CHtmlView::DocumentText page = std::move(*m_gamePage);
  m_gamePage.reset();
  if (!page.ok) {
    ShowLibraryOutcome(GamePageNotRead(false));
    return;
  }
  ShowLibraryOutcome(DownloadGameOfPage(this, page.bodyHtml, page.title));
}

void CMainDlg::GamePageReadTimedOut() {
  KillTimer(GAME_PAGE_READ_TIMER_ID);
  if (!m_bReadingGamePage) return;
  m_bReadingGamePage = false;
  ShowLibraryOutcome(GamePageNotRead(m_gamePageLife.expired()));
}
