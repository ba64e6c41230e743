/*
 * Takes a start from the claim on its folder to the end of the main window. ClaimInstance lets
 * this process go on or passes the start to the copy already running; InitInstance sets the
 * folders, gives a waiting update its turn and runs the window modally. Later starts reach that
 * window through g_instanceWindow, which is zeroed before the channel closes.
 */
#include "app/shell_app.h"

#include <cstdio>

#include "settings/folders.h"
#include "settings/settings.h"
#include "settings/messages.h"
#include "app/main_dlg.h"
#include "app/pending_update.h"
#include "app/preferences.h"
#include "app/recommend_dlg.h"
#include "app/shell_rules.h"
#include "app/tab_rules.h"
#include "browser/list_page.h"
#include "platform/desktop.h"
#include "platform/html_view.h"
#include "platform/self_update.h"
#include "player/page_scripts.h"

CMainDlg* g_pMainDlg = nullptr;
std::atomic<uintptr_t> g_instanceWindow{0};

namespace {
// How long a start waits for a copy of its AppDir that is still starting to listen.
constexpr int kInstanceWaitMs = 10000;
}  // namespace

int CShellApp::ClaimInstance(bool toggle) {
  // Worked out here because InitInstance is what sets AppDir: "/opt/velmorant/velmorant" gives
  // "/opt/velmorant".
  const std::string appDir = AppDirFromExePath(GetExecutablePath());
  std::string why;
  const std::string folder = UserInstanceChannelFolder(kInstanceChannelProgram, why);
  if (folder.empty()) {
    std::fprintf(stderr, "velmorant: %s; this copy runs beside any other of its folder\n", why.c_str());
    return -1;
  }
  // Runs on the channel's thread, so it only posts to the handle and leaves the window object
  // alone.
  auto onRequest = [](InstanceRequest request) {
    if (uintptr_t hwnd = g_instanceWindow.load()) CWnd::PostMessageTo(hwnd, WM_INSTANCEREQUEST, static_cast<WPARAM>(request));
  };
  switch (m_instance.ClaimOrAsk(folder, appDir, toggle ? InstanceRequest::kToggle : InstanceRequest::kShow,
                                kInstanceWaitMs, onRequest, why)) {
    case CInstanceChannel::Outcome::kFirst:
      return -1;
    case CInstanceChannel::Outcome::kAnswered:
      return 0;
    case CInstanceChannel::Outcome::kNoAnswer:
      std::fprintf(stderr, "velmorant: %s; not starting a second copy\n", why.c_str());
      return 1;
    case CInstanceChannel::Outcome::kUnavailable:
      break;
  }
  std::fprintf(stderr, "velmorant: %s; this copy runs beside any other of its folder\n", why.c_str());
  return -1;
}

BOOL CShellApp::InitInstance() {
  AppDir = AppDirFromExePath(GetExecutablePath());
  DecideFolders();
  MakeUserFolders();
  CHtmlView::SetAppFolders({AppDir, UserDir(), WebDataDir(), WebCacheDir()});
  TraceStartup("folders decided");
  GamePlayerInstall(AppDir, UserDir());
  TraceStartup("player scripts read");
  // Needs AppDir, where the updater is looked for; comes before the preferences and the window,
  // which a process about to end has no use for.
  if (StartPendingUpdate()) return FALSE;
  g_strRecommendText = MakeRecommendText(PortalBase);
  LoadPreferences();
  WriteListPage();
  TraceStartup("preferences read, list page written");
  CMainDlg dlg(nullptr);
  g_pMainDlg = &dlg;
  dlg.DoModal();
  // The window is gone and the program ends: a start from now on is a copy of its own, not a
  // request that nothing would carry out.
  g_instanceWindow = 0;
  m_instance.Close();
  // `dlg` lives on this stack frame, so the pointer must not outlast it.
  g_pMainDlg = nullptr;
  return FALSE;
}
