#include "library/library_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "library/download_dlg.h"
#include "library/favorites_dlg.h"
#include "library/game_list.h"
#include "library/game_paths.h"
#include "platform/file_util.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace {

bool g_bManagingFavorites = false;

bool PathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Records the game at `path` under `name`; a game the list names already keeps its one entry.
// A game the list cannot hold goes again when this download made its file (`newFile`), since
// nothing could reach it.
LibraryOutcome RecordGame(const std::string& name, const std::string& path, bool newFile) {
  CGameList list;
  list.SetPath(GameLocalListPath());
  list.Load();
  const LibraryOutcome done{true, 2, "游戏下载完成", "游戏下载完成：" + name};
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i).m_strUrl == path) return done;
  list.Add(name, path);
  if (!list.Save()) {
    int error = errno;
    if (newFile) ::unlink(path.c_str());
    return {false, 0, ListSaveFailureText(error)};
  }
  return done;
}

}  // namespace

LibraryOutcome CollectFavorite(const std::string& title, const std::string& home, const std::string& portalStart) {
  if (g_bManagingFavorites || EqualsIgnoringAsciiCase(home, portalStart)) return {};
  CGameList list;
  list.SetPath(GameFavoritesListPath());
  list.Load();
  list.Add(title, home);
  list.Save();
  return {true, 3, ""};
}

bool FavoritesManagerRunning() { return g_bManagingFavorites; }

LibraryOutcome ManageFavorites(CWnd* owner) {
  if (g_bManagingFavorites) return {};
  g_bManagingFavorites = true;
  CFavoritesDlg dlg(owner);
  intptr_t result = dlg.DoModal();
  g_bManagingFavorites = false;
  // The pane is written for the section it shows.
  return {result == IDOK, LeftPaneSection, ""};
}

LibraryOutcome DownloadGameOfPage(CWnd* owner, const std::string& bodyHtml, const std::string& title) {
  if (g_bManagingFavorites) return {};
  std::optional<std::string> source = FindEmbedSourceIn(bodyHtml);
  if (!source) return {false, 0, "这个页面里没有可以下载的游戏。"};
  std::optional<GameTarget> game = GameTargetFromSource(*source, UserDir(), PortalBase);
  if (!game) return {false, 0, "这个页面里的游戏地址无法下载。"};
  ::mkdir((UserDir() + "/flash").c_str(), 0755);
  MakePathDirs(game->localPath);
  // Another address may have given a file of this name already (two folders on the portal hold
  // a "same.swf"): that game stays, and this one goes beside it under a free name.
  std::string target = FreeFilePath(game->localPath, PathTaken);
  if (target.empty()) return {false, 0, DownloadFailureText({DownloadFailure::WriteFailed})};
  CDownloadDlg dlg(owner);
  dlg.m_strLocalPath = target;
  dlg.m_strUrl = game->url;
  intptr_t result = dlg.DoModal();
  if (result == IDABORT) return {false, 0, dlg.m_strFailure};
  if (result != IDOK) return {};
  bool newFile = true;
  // The same game fetched again is the file it was before, whichever of the numbered names it
  // took: it keeps its one file.
  if (target != game->localPath) {
    std::string stored = StoredCopyOf(game->localPath, target);
    if (stored != target) {
      ::unlink(target.c_str());
      target = stored;
      newFile = false;
    }
  }
  return RecordGame(title.empty() ? FileNameOf(target) : title, target, newFile);
}

LibraryOutcome GamePageNotRead(bool pageGone) {
  if (pageGone) return {false, 0, "页面在读出其中的游戏之前已经关闭，游戏没有下载。"};
  return {false, 0, "页面没有回应，无法读出其中的游戏，请稍后再试。"};
}

void EndGameDownloads() {
  DownloadCancelFlag.exchange(1);
  JoinDownloadWorkers();
}
