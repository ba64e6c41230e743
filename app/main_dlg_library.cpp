// The main window's part in the game library: collecting the page shown into the favourites,
// the favourites manager, and the download of the game shown with its recording.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "settings/settings.h"
#include "app/main_dlg.h"
#include "browser/list_page.h"
#include "library/download_dlg.h"
#include "library/favorites_dlg.h"
#include "library/game_list.h"
#include "library/game_paths.h"
#include "platform/desktop.h"
#include "platform/file_util.h"
#include "platform/text.h"

void CMainDlg::RewriteLeftPane() {
  WriteListPage();
  if (m_pListView) m_pListView->Refresh();
}

LRESULT CMainDlg::OnCollectGame() {
  if (!m_pCurrentView || m_bManagingFavorites) return 0;
  // The portal's start page is never collected.
  if (EqualsIgnoringAsciiCase(m_pCurrentView->m_strHome, PortalBase + "/indexs.html")) return 0;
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
  // The manager writes back the whole list it showed: while it runs, nothing else may change
  // that list. It is modal to the main window, which takes no input meanwhile, and a second
  // request (or a collect or download a page asks for) waits for nothing: it is dropped.
  if (m_bManagingFavorites) return 0;
  m_bManagingFavorites = true;
  CFavoritesDlg dlg(this);
  intptr_t result = dlg.DoModal();
  m_bManagingFavorites = false;
  if (result == IDOK) RewriteLeftPane();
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

namespace {

bool PathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::string x, y;
  return ReadWholeFile(a, x) && ReadWholeFile(b, y) && x == y;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

void CMainDlg::StartGameDownload() {
  if (m_bManagingFavorites) return;
  ::mkdir((AppDir + "/flash").c_str(), 0755);
  std::string url, localPath;
  if (!FindEmbedSource(url, localPath)) return;
  // The game's name is the title of the page shown now; a page without one (a play page) gives
  // the file's name, never the title of a page shown before it.
  std::string title = m_pCurrentView ? m_pCurrentView->GetDocumentTitle() : std::string();
  // Another address may have given a file of this name already (two folders on the portal hold
  // a "same.swf"): that game stays, and this one goes beside it under a free name.
  std::string target = FreeFilePath(localPath, PathTaken);
  if (target.empty()) {
    MessageBox(this, DownloadFailureText({DownloadFailure::WriteFailed}), "velmorant");
    return;
  }
  CDownloadDlg dlg(this);
  dlg.m_strLocalPath = target;
  dlg.m_strUrl = url;
  intptr_t result = dlg.DoModal();
  // The dialog is gone here: its outcome is told over the main window alone.
  if (result == IDABORT) {
    MessageBox(this, dlg.m_strFailure, "velmorant");
    return;
  }
  if (result != IDOK) return;
  m_bDownloadIsNewFile = true;
  // The same game fetched again is the file it was before: it keeps its one file.
  if (target != localPath && SameBytes(target, localPath)) {
    ::unlink(target.c_str());
    target = localPath;
    m_bDownloadIsNewFile = false;
  }
  m_strDownloadPath = target;
  m_strDownloadName = title.empty() ? FileNameOf(target) : title;
  OnDownloadDone();
}

LRESULT CMainDlg::OnDownloadDone() {
  if (m_strDownloadPath.empty()) return 0;
  CGameList list;
  list.SetPath(GameLocalListPath());
  list.Load();
  list.Add(m_strDownloadName, m_strDownloadPath);
  bool saved = list.Save();
  int error = errno;
  std::string path = std::exchange(m_strDownloadPath, std::string());
  if (!saved) {
    // A game the list does not hold cannot be reached: its new file goes, and the user hears why.
    if (m_bDownloadIsNewFile) ::unlink(path.c_str());
    MessageBox(this, ListSaveFailureText(error), "velmorant");
    return 0;
  }
  MessageBox(this, "游戏下载完成", "velmorant");
  LeftPaneSection = 2;
  RewriteLeftPane();
  return 0;
}

void CMainDlg::EndGameDownloads() {
  DownloadCancelFlag.exchange(1);
  JoinDownloadWorkers();
}
