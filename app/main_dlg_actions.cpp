// The main window's message map and the actions behind its messages, buttons, hot key, timer
// and menu command; tab bookkeeping keeps the tab strip and the views in step.
#include "settings/settings.h"
#include "app/main_dlg.h"

#include <chrono>
#include <utility>

#include "settings/messages.h"
#include "settings/control_ids.h"
#include "settings/view_kinds.h"
#include "app/close_prompt_dlg.h"
#include "app/preferences.h"
#include "app/recommend_dlg.h"
#include "app/shell_rules.h"
#include "app/tab_rules.h"
#include "platform/desktop.h"

void CopyTextToClipboard(std::string text) {
  SetClipboardText(g_pMainDlg, text);
}

// A case that returns keeps its message from the base class; one that breaks out, and any message
// without a case, ends in the CDialog call at the bottom.
LRESULT CMainDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, lParam);
    case WM_QUERYDRAGICON:
      return m_hIcon;
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_GETMINMAXINFO:
      return OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
    case WM_SIZE:
      // The new client size is packed into lParam, width in the low word and height in the high
      // one: 0x02580320 means 800 by 600.
      return OnSize(wParam, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_CTLCOLOR:
      return OnCtlColor(DCFromWParam(wParam), CtlColorWnd(lParam));
    case WM_ERASEBKGND:
      return OnEraseBkgnd(DCFromWParam(wParam));
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      // Only a changed selection in the tab strip is taken here; notifications of other controls
      // go on to the base class.
      if (nm && nm->idFrom == IDC_TAB_BROWSER && nm->code == TCN_SELCHANGE) {
        m_tabs.ShowSelectedTab();
        return 0;
      }
      break;
    }
    case WM_RELAYOUT:
      // A request that comes before OnInitDialog has chosen the current view is dropped;
      // OnInitDialog posts one itself after setting it.
      if (m_tabs.m_pCurrentView) RecalcLayout();
      return 0;
    case WM_CLOSETAB:
      m_tabs.CloseTab(static_cast<int>(static_cast<intptr_t>(wParam)));
      return 0;
    case WM_UPDATETABTITLE:
      m_tabs.UpdateTabTitle(reinterpret_cast<CHtmlViewEx*>(wParam));
      return 0;
    case WM_RECOMMEND:
      OnRecommend();
      return 0;
    case WM_COLLECTGAME:
      return OnCollectGame();
    case WM_DOWNLOADGAME:
      StartGameDownload();
      return 0;
    case WM_GAMEPAGEREAD:
      OnGamePageRead();
      return 0;
    case WM_MANAGEFAVORITES:
      return OnManageFavorites();
    case WM_RESERVED2035:
      return 0;
    case WM_STARTLOGINTIMER:
      SetTimer(LOGIN_TIMER_ID, m_nLoginTimerMs);
      return 0;
    case WM_HIDEMAIN:
      HideWindowMinimized();
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam);
    case WM_MOVE:
      return 0;
    case WM_TRAYNOTIFY:
      return OnTrayNotify(wParam, lParam);
    case WM_HOTKEY:
      return OnHotKey();
    case WM_HOTKEYLOST:
      OnHotKeyLost();
      return 0;
    case WM_INSTANCEREQUEST:
      return OnInstanceRequest(static_cast<InstanceRequest>(wParam));
    case WM_ACTIVATE:
    case WM_SETFOCUS: {
      // The base class deals with the activation or focus first, and its result is kept across the
      // new layout to be returned.
      LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
      RecalcLayout();
      return r;
    }
    case WM_VIEWREPORTS:
      ActOnReports();
      return 0;
    case WM_RETIREVIEWS:
      m_tabs.RetireViews();
      return 0;
    case WM_PORTALUNREACHED:
      m_offline.OnUnreached();
      return 0;
    case WM_PORTALANSWERED: {
      // The portal is back: the update check that ran without it is made again.
      const bool wasUnreached = m_offline.Unreached();
      // The unreached state is taken before this call because the call may change it. Only a
      // return from unreached asks for an update check, not every answer of the portal.
      m_offline.OnAnswered();
      if (wasUnreached) m_updateChecks.Request();
      return 0;
    }
    case WM_UPDATECHECKED:
      m_updateChecks.Ended();
      return 0;
    case WM_NETWORKBACK:
      // The network is back: ask at once, and start the delays again from the shortest.
      m_offline.OnNetworkBack();
      return 0;
    case WM_TIMER:
      return OnTimer(wParam);
    default:
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

LRESULT CMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The low word names the control or menu command; the cases here do not look at the notification
  // code in the high word.
  switch (LOWORD(wParam)) {
    case IDC_BTN_LEFTBAR:
      ToggleLeftBar();
      return 0;
    case IDC_BTN_CLOSE:
      OnCloseButton();
      return 0;
    case IDC_BTN_MINIMIZE:
      ShowWindow(SW_MINIMIZE);
      return 0;
    case IDC_BTN_MAXIMIZE:
      ToggleMaximize();
      return 0;
    case ID_TRAY_EXIT:
      OnExitCommand();
      return 0;
    default:
      // IDOK and IDCANCEL end up in the empty OnOK and OnCancel.
      return CDialog::WindowProc(WM_COMMAND, wParam, lParam);
  }
}

// The caller needs its answer at once, so this does not go through a report as in ActOn. Null
// refuses the window; the tab set decides that from the user gesture.
CHtmlViewEx* CMainDlg::NewWindowView(CHtmlViewEx* opener, bool userGesture) {
  if (!m_tabs.MayOpenWindow(userGesture)) return nullptr;
  return m_tabs.OpenUrlInTab("", opener);
}

void CMainDlg::ActOn(CHtmlViewEx* view, ViewReport& report) {
  // The steps below can close tabs, and the reporting view with them. The weak token tells whether
  // the view still exists without keeping it alive.
  std::weak_ptr<void> life = view->LifeToken();
  // Dropping goes first, so a report that drops one play page and names another does not lose the
  // new one.
  if (report.playPageDropped) m_tabs.DropPlayPageAhead(view);
  if (report.playPage && report.playPageAhead) m_tabs.PlayPageAhead(view, *report.playPage, report.game);
  if (report.playPage && !report.playPageAhead) m_tabs.ShowPlayPage(view, *report.playPage, report.game);
  // The page still opens when the view that asked for it is gone; it then has no opener.
  if (report.openInTab) m_tabs.OpenTabForPage(*report.openInTab, life.expired() ? nullptr : view, report.userGesture);
  if (report.refreshCurrent && m_tabs.m_pCurrentView) m_tabs.m_pCurrentView->Refresh();
  // Posted, not sent, so the message is handled only after this report is done.
  if (report.post) PostMessage(report.post->message, report.post->wParam, 0);
  // Everything below uses the view itself, so the report of a view that is gone ends here, with
  // its refresh and message already carried out.
  if (life.expired()) return;
  if (report.backBeforeStart) m_tabs.ShowViewBehind(view);
  if (report.titleChanged) m_tabs.UpdateTabTitle(view);
  if (report.documentShown) m_offline.DocumentShown(view, *report.documentShown);
}

void CMainDlg::ToggleLeftBar() {
  m_bLeftBarShown = !m_bLeftBarShown;
  m_btnLeftBar.SetIcons(m_bLeftBarShown ? 132 : 133, 8, 82, 0, 0, 0);
  m_btnLeftBar.SetTransparent(FALSE);
  int show = m_bLeftBarShown ? SW_SHOW : SW_HIDE;
  // LayoutPlacements leaves these two views out while the column is hidden, so they have to be
  // hidden here. The content area takes their room: for a layout 1000 wide it goes from 808 at x
  // 182 to 975 at x 10.
  if (m_pListView) m_pListView->ShowWindow(show);
  if (m_pLoginView) m_pLoginView->ShowWindow(show);
  RecalcLayout();
}

void CMainDlg::HideWindowMinimized() {
  ShowWindow(SW_MINIMIZE);
  if (m_trayIcon.InTray()) ShowWindow(SW_HIDE);
}

// Undoes both ways of putting the window away: the show is for a hidden window, the restore for a
// minimised one.
void CMainDlg::ShowAgain() {
  ShowWindow(SW_SHOW);
  ShowWindow(SW_RESTORE);
  // The window's own maximised state is not the system's, so the restore knows nothing of it and
  // the placement over the work area is made again.
  if (m_bMaximized) MaximizeToWorkArea();
}

LRESULT CMainDlg::OnTrayNotify(WPARAM, LPARAM mouseMsg) {
  if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_LBUTTONDBLCLK) ShowAgain();
  return 0;
}

LRESULT CMainDlg::OnHotKey() {
  // The decision rests on m_bHiddenByHotKey, not on whether the window is visible. A --toggle
  // request comes through here too and shares that flag.
  if (ToggleHotKeyState(m_bHiddenByHotKey)) ShowWindow(SW_HIDE);
  else ShowAgain();
  return 0;
}

void CMainDlg::OnHotKeyLost() {
  if (m_bHotKeyLossLogged) return;
  m_bHotKeyLossLogged = TRUE;
  LogMessage("Ctrl+D cannot be had as a global key here (another program holds it, or the desktop offers no "
             "global shortcuts); a desktop shortcut to \"velmorant --toggle\" shows and hides the window");
}

LRESULT CMainDlg::OnInstanceRequest(InstanceRequest request) {
  // Another start of this AppDir brings the window to the front, as a click on the tray icon
  // does; --toggle does what Ctrl+D does; the updater's request ends the program as its menu's
  // exit does.
  switch (request) {
    case InstanceRequest::kShow:
      ShowAgain();
      break;
    case InstanceRequest::kToggle:
      OnHotKey();
      break;
    case InstanceRequest::kClose:
      OnExitCommand();
      break;
  }
  return 0;
}

LRESULT CMainDlg::OnTimer(WPARAM id) {
  if (id == LOGIN_TIMER_ID) {
    // A timer repeats until it is killed; this gives one refresh of the login box for a request.
    KillTimer(LOGIN_TIMER_ID);
    if (m_pLoginView) m_pLoginView->Refresh();
  }
  if (id == FIRST_PAGES_TIMER_ID) RetryStuckFirstPages();
  if (id == PORTAL_RETRY_TIMER_ID) m_offline.Retry();
  if (id == PREPARED_PLAY_TIMER_ID) m_tabs.PreparePlayView();
  if (id == UPDATE_CHECK_TIMER_ID) m_updateChecks.Request();
  if (id == GAME_PAGE_READ_TIMER_ID) GamePageReadTimedOut();
  return CDialog::WindowProc(WM_TIMER, id, 0);
}

void CMainDlg::RetryStuckFirstPages() {
  // Stopped first and set again at the end only if some view was loaded again, so the looks end
  // once every surface shows something.
  KillTimer(FIRST_PAGES_TIMER_ID);
  bool retried = false;
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pListView, m_pTopView, m_pHomeView, m_pLoginView}) {
    // A view that shows anything (its page, an error page, a page it went on to) is left alone.
    if (!view || view->HasShownADocument() || view->m_strHome.empty()) continue;
    LogMessage(view->m_strHome + " showed nothing since start-up; loading it again");
    view->Navigate(view->m_strHome);
    retried = true;
  }
  // The count rises only when a look loaded something again. With a limit of 3, the first and
  // second such looks set the timer again and the third does not.
  if (retried && ++m_nFirstPagesRetries < FIRST_PAGES_RETRIES) SetTimer(FIRST_PAGES_TIMER_ID, m_nFirstPagesTimerMs);
}

// The tray menu, the close button and the instance request to close all end here, so each of them
// saves the preferences before the window is destroyed.
void CMainDlg::OnExitCommand() {
  SavePreferences();
  DestroyWindow();
}

void CMainDlg::OnCloseButton() {
  if (g_bNoClosePrompt == 0) {
    CClosePromptDlg dlg(this, m_trayIcon.InTray());
    // Anything but OK leaves the window open. After OK the dialog has already written
    // g_nCloseAction, so the test below acts on the choice just made.
    if (dlg.DoModal() != IDOK) return;
  }
  if (g_nCloseAction != 0) OnExitCommand();
  else if (m_trayIcon.InTray()) ShowWindow(SW_HIDE);
  else ShowWindow(SW_MINIMIZE);
}

std::string CMainDlg::SavePathForDownload(CHtmlViewEx*, const std::string&, const std::string& name, bool userAsked) {
  // A file a page asks for on its own is refused without a question, and the user is asked about
  // one file at a time: a page cannot put dialog after dialog in front of the user.
  if (!userAsked || m_bAskingSavePath) return "";
  // Held while the dialog is open: a request that arrives while AskSavePath waits gets the empty
  // path instead of a second dialog.
  m_bAskingSavePath = true;
  std::string path = AskSavePath(this, name);
  m_bAskingSavePath = false;
  return path;
}

void CMainDlg::OnRecommend() {
  // Copied before the dialog opens, so the text is on the clipboard however the dialog is closed.
  CopyTextToClipboard(g_strRecommendText);
  CRecommendDlg dlg(nullptr);
  dlg.m_strText = g_strRecommendText;
  dlg.DoModal();
}
