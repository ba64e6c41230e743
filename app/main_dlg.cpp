// The main window's construction, skin loading and initialisation.
#include "app/main_dlg.h"


#include "settings/settings.h"
#include "settings/messages.h"
#include "settings/control_ids.h"
#include "settings/view_kinds.h"
#include "app/pending_update.h"
#include "app/shell_app.h"
#include "browser/list_page.h"
#include "controls/skin.h"
#include "platform/desktop.h"
#include "res/dialogs.h"
#include "res/strings.h"

namespace {
// The host part of an address "scheme://host[:port][/...]".
std::string HostOf(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  size_t end = url.find_first_of(":/", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A page of the window's chrome is a few kilobytes and loads at once: one that is still loading
// after this long, or announces more than this many bytes (an endless or a huge body), is stopped
// and its surface shows a notice, instead of holding the surface and its process.
constexpr unsigned kChromeDocumentMs = 20 * 1000;
constexpr unsigned long long kChromeDocumentBytes = 4ull << 20;
}  // namespace

CMainDlg::CMainDlg(CWnd* pParent) : CDialog(DialogTemplate(IDD_MAIN_DIALOG), pParent) {
  m_fontTitle.CreateFont(-13, 700, false, false, "宋体");
}

CMainDlg::~CMainDlg() {
  WatchNetworkReturn(0, 0);
  // The update check ends before the window's members do: a stop is requested, then awaited.
  m_updateChecks.Stop();
  EndGameDownloads();
  m_fontTitle.DeleteObject();
  for (CBitmap& b : m_bmpSkin) b.DeleteObject();
  m_imageList.DeleteImageList();
}

void CMainDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STC_TITLE, m_stcTitle);
  DDX_Control(pDX, IDC_BTN_CLOSE, m_btnClose);
  DDX_Control(pDX, IDC_BTN_MAXIMIZE, m_btnMaximize);
  DDX_Control(pDX, IDC_BTN_MINIMIZE, m_btnMinimize);
  DDX_Control(pDX, IDC_BTN_LEFTBAR, m_btnLeftBar);
  DDX_Control(pDX, IDC_BTN_APPICON, m_btnAppIcon);
  DDX_Control(pDX, IDC_TAB_BROWSER, m_tabBrowser);
}

void CMainDlg::LoadSkin() {
  // Frame pieces: title bar left, middle, right; then left edge, bottom band, right edge into
  // their slots 3, 5 and 4.
  static constexpr std::pair<int, int> kFrame[6] = {{0, 144}, {1, 143}, {2, 145}, {3, 135}, {5, 134}, {4, 137}};
  for (const auto& [slot, id] : kFrame) {
    m_bmpSkin[slot].LoadBitmap(id);
    m_bmpSkinInfo[slot] = m_bmpSkin[slot].GetSize();
  }
  // The close boxes of the tabs: two 16 × 16 cells on magenta.
  m_imageList.Create(16, 16, ILC_COLOR16 | ILC_MASK, 0, 10);
  CBitmap closeBoxes;
  closeBoxes.LoadBitmap(131);
  m_imageList.Add(closeBoxes, RGB(255, 0, 255));
  m_imageList.SetImageCount(2);
  m_tabBrowser.SetImageList(&m_imageList);
  ReadSkinIni(AppDir + "/skin/skin.ini");
  m_tabBrowser.LoadSkinBitmaps(AppDir + "/skin/tabbk.bmp", AppDir + "/skin/TabSelHeader.bmp",
                               AppDir + "/skin/TabSelMid.bmp", AppDir + "/skin/TabSelEnd.bmp",
                               AppDir + "/skin/TabUnselHeader.bmp", AppDir + "/skin/TabUnselMid.bmp",
                               AppDir + "/skin/TabUnselEnd.bmp");
  m_tabBrowser.SetTabFonts(600, FALSE, FALSE, 500, FALSE, FALSE);
}

BOOL CMainDlg::OnInitDialog() {
  TraceStartup("main window made");
  CDialog::OnInitDialog();
  BindReports(this, WM_VIEWREPORTS);
  g_instanceWindow = GetSafeHwnd();

  // The chrome's portal pages (strip, search box, login box) share one web process. The toolbar,
  // the client's own page with no portal content, has a process of its own, and so has the left
  // pane, whose frames are portal pages (and whose windows become tabs in its process): nothing
  // a portal page does can hang or crash the toolbar. The home view has a process of its own,
  // which the tabs opened for the chrome's pages share, so that a heavy game cannot freeze the
  // chrome.
  m_pTopRightView = new CHtmlViewEx;
  m_pSearchView = new CHtmlViewEx;
  m_pListView = new CHtmlViewEx;
  m_pTopView = new CHtmlViewEx;
  m_pHomeView = new CHtmlViewEx;
  m_pLoginView = new CHtmlViewEx;
  const RECT tiny{0, 0, 1, 1};
  m_pTopRightView->Create(this, tiny, 108, nullptr);
  m_pSearchView->Create(this, tiny, 107, m_pTopRightView);
  m_pTopView->Create(this, tiny, 103, nullptr);
  m_pListView->Create(this, tiny, 102, nullptr);
  m_pHomeView->Create(this, tiny, 104, nullptr);
  m_pLoginView->Create(this, tiny, 106, m_pTopRightView);
  TraceStartup("six views made");
  m_pTopRightView->m_nKind = VIEW_TOPRIGHT;
  m_pSearchView->m_nKind = VIEW_SEARCH;
  m_pListView->m_nKind = VIEW_LEFTPANE;
  m_pTopView->m_nKind = VIEW_TOOLBAR;
  m_pHomeView->m_nKind = VIEW_HOME;
  m_pLoginView->m_nKind = VIEW_LOGIN;
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pListView, m_pTopView, m_pHomeView, m_pLoginView})
    view->m_pOwner = this;
  m_offline.SetPortalSurfaces({m_pTopRightView, m_pSearchView, m_pHomeView, m_pLoginView});
  // Each surface gets its page support before its first load: the left pane's access to the
  // application folder (a downloaded game) must not wait for a navigation decision.
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pListView, m_pTopView, m_pHomeView, m_pLoginView})
    view->PreparePageSupport();
  TraceStartup("page support given");
  // A page that hangs a chrome process (a loop in a portal page) would freeze its surfaces, and a
  // crash would leave them blank: the process is ended when it hangs, and each surface shows its
  // page again (or, when that keeps failing, a notice, and its page later). A page that takes too
  // long or is too large is stopped before it is taken for a hang.
  // The surfaces are too small to show a script dialog, and one would hold up the whole process
  // until it was closed: the pages there get none.
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pListView, m_pTopView, m_pLoginView}) {
    view->SetWebProcessRecovery(true);
    view->SetDocumentLimits(kChromeDocumentMs, kChromeDocumentBytes);
    view->SetScriptDialogsShown(false);
  }
  const std::pair<CHtmlViewEx*, std::string> starts[] = {
      {m_pTopRightView, PortalBase + "/rtop.html"},
      {m_pSearchView, PortalBase + "/lsearch.html"},
      {m_pListView, ListPagePath()},
      {m_pTopView, AppDir + "/local/top.html"},
      {m_pHomeView, PortalBase + "/indexs.html"},
      {m_pLoginView, PortalBase + "/home/loginstatus.php"},
  };
  for (const auto& [view, url] : starts) view->ShowWindow(SW_SHOW);
  for (const auto& [view, url] : starts) {
    view->Navigate(url);
    view->m_strHome = url;
  }
  TraceStartup("six first loads asked");
  // The rest of the window is made while the web processes load the first pages: none of it
  // is shown before the message loop runs, and the pages were the longest wait of a start.
  // A copy from another AppDir cannot have the key; it runs without it.
  if (!RegisterHotKey(this, 0, MOD_CONTROL, 0x44, WM_HOTKEYLOST)) OnHotKeyLost();
  TraceStartup("hot key registered");
  m_trayIcon.SetNotifyTarget(this, WM_TRAYNOTIFY);
  m_trayIcon.SetIconById(128);
  TraceStartup("tray icon added");
  LoadSkin();
  TraceStartup("skin loaded");

  m_stcTitle.SetFont(&m_fontTitle, TRUE);
  m_stcTitle.SetWindowText(std::string(kProgramName) + " - " + HostOf(PortalBase));
  SetWindowText(kProgramName);
  SetIconById(m_hIcon);

  m_tabs.SetHomeView(m_pHomeView);
  m_tabs.m_pCurrentView = m_pHomeView;
  m_tabBrowser.SetItemSize({240, 22});
  m_tabBrowser.SetMinTabWidth(70);

  m_btnLeftBar.SetIcons(132, 8, 82, 0, 0, 0);
  m_btnLeftBar.SetTransparent(FALSE);
  m_btnAppIcon.SetIcons(160, 16, 16, 0, 0, 0);
  m_btnClose.SetIcons(147, 146);
  m_btnClose.SetTransparent(FALSE);
  m_btnMaximize.SetIcons(149, 148);
  m_btnMaximize.SetTransparent(FALSE);
  m_btnMinimize.SetIcons(151, 150);
  m_btnMinimize.SetTransparent(FALSE);

  m_tabBrowser.InsertItem(0, kProgramName, reinterpret_cast<LPARAM>(m_pHomeView));
  PostMessage(WM_RELAYOUT);
  MaximizeToWorkArea();
  // Now and then the engine leaves one of several views that start together with a load that
  // never goes on: no page, no error, no end. A look after a while starts such a view again.
  SetTimer(FIRST_PAGES_TIMER_ID, m_nFirstPagesTimerMs);
  SetTimer(PREPARED_PLAY_TIMER_ID, PREPARED_PLAY_CHECK_MS);
  WatchNetworkReturn(GetSafeHwnd(), WM_NETWORKBACK);
  TraceStartup("network watch started");
  // The check's thread gets the window's handle, never the object; the destructor stops it and
  // waits for it. An installed copy is updated by its package, never by itself: it checks nothing.
  if (PortableLayout()) {
    m_updateChecks.SetCheck([hWnd = GetSafeHwnd()](std::stop_token stop) { UpdateThreadProc(stop, hWnd); });
    m_updateChecks.Request();
    SetTimer(UPDATE_CHECK_TIMER_ID, m_nUpdateCheckMs);
  }
  TraceStartup("main window initialised");
  return TRUE;
}
