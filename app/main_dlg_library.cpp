// The main window's part in the game library: collecting the page shown into the favourites,
// the favourites manager, and the download of the game shown with its recording.
#include <sys/stat.h>

#include "settings/settings.h"
#include "app/main_dlg.h"
#include "browser/list_page.h"
#include "library/download_dlg.h"
#include "library/favorites_dlg.h"
#include "library/game_list.h"
#include "library/game_paths.h"
#include "platform/desktop.h"

namespace {
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

void CMainDlg::RewriteLeftPane() {
  WriteListPage();
  if (m_pListView) m_pListView->Refresh();
}

LRESULT CMainDlg::OnCollectGame() {
  if (!m_pCurrentView) return 0;
  // The portal's start page is never collected.
  if (SameIgnoringAsciiCase(m_pCurrentView->m_strHome, PortalBase + "/indexs.html")) return 0;
  CGameList list;
  list.SetPath(GameFavoritesListPath());
  list.Load();
  list.Add(m_pCurrentView->m_strTitle, m_pCurrentView->m_strHome);
  list.Save();
  LeftPaneSection = 3;
  RewriteLeftPane();
  return 0;
}

LRESULT CMainDlg::OnManageFavorites() {
  CFavoritesDlg dlg(nullptr);
  if (dlg.DoModal() == IDOK) RewriteLeftPane();
  return 0;
}

BOOL CMainDlg::FindEmbedSource(std::string& url, std::string& localPath) {
  if (!m_pCurrentView) return FALSE;
  std::optional<std::string> source = FindEmbedSourceIn(m_pCurrentView->GetBodyInnerHTML());
  if (!source) return FALSE;
  std::optional<GameTarget> target = GameTargetFromSource(*source, AppDir, PortalBase);
  if (!target) return FALSE;
  MakePathDirs(target->localPath);
  url = target->url;
  localPath = target->localPath;
  return TRUE;
}

void CMainDlg::StartGameDownload() {
  ::mkdir((AppDir + "/flash").c_str(), 0755);
  std::string url, localPath;
  if (!FindEmbedSource(url, localPath)) return;
  m_strDownloadPath = localPath;
  CDownloadDlg dlg(this);
  dlg.m_strLocalPath = localPath;
  dlg.m_strUrl = url;
  dlg.DoModal();
}

LRESULT CMainDlg::OnDownloadDone() {
  CGameList list;
  list.SetPath(GameLocalListPath());
  list.Load();
  list.Add(m_pCurrentView ? m_pCurrentView->m_strTitle : std::string(), m_strDownloadPath);
  list.Save();
  MessageBox(this, "游戏下载完成", "velmorant");
  LeftPaneSection = 2;
  RewriteLeftPane();
  return 0;
}

void CMainDlg::EndGameDownloads() {
  DownloadCancelFlag.exchange(1);
  JoinDownloadWorkers();
}
