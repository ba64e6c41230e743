#include "app/shell_app.h"

#include "settings/folders.h"
#include "settings/settings.h"
#include "app/main_dlg.h"
#include "app/pending_update.h"
#include "app/preferences.h"
#include "app/recommend_dlg.h"
#include "app/shell_rules.h"
#include "app/tab_rules.h"
#include "browser/list_page.h"
#include "platform/desktop.h"
#include "platform/html_view.h"
#include "player/page_scripts.h"

CMainDlg* g_pMainDlg = nullptr;

BOOL CShellApp::InitInstance() {
  AppDir = AppDirFromExePath(GetExecutablePath());
  DecideFolders();
  MakeUserFolders();
  CHtmlView::SetAppFolders({AppDir, UserDir(), WebDataDir(), WebCacheDir()});
  GamePlayerInstall(AppDir, UserDir());
  if (StartPendingUpdate()) return FALSE;
  g_strRecommendText = MakeRecommendText(PortalBase);
  LoadPreferences();
  WriteListPage();
  CMainDlg dlg(nullptr);
  g_pMainDlg = &dlg;
  dlg.DoModal();
  g_pMainDlg = nullptr;
  return FALSE;
}
