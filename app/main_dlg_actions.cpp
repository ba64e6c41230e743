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
#include "platform/text.h"

void CopyTextToClipboard(std::string text) {
  SetClipboardText(g_pMainDlg, text);
}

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
      return OnSize(wParam, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_CTLCOLOR:
      return OnCtlColor(DCFromWParam(wParam), CtlColorWnd(lParam));
    case WM_ERASEBKGND:
      return OnEraseBkgnd(DCFromWParam(wParam));
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (nm && nm->idFrom == IDC_TAB_BROWSER && nm->code == TCN_SELCHANGE) {
        ShowSelectedTab();
        return 0;
      }
      break;
    }
    case WM_RELAYOUT:
      if (m_pCurrentView) RecalcLayout();
      return 0;
    case WM_CLOSETAB:
      return OnCloseTab(wParam);
    case WM_UPDATETABTITLE:
      return OnUpdateTabTitle(wParam);
    case WM_RECOMMEND:
      OnRecommend();
      return 0;
    case WM_COLLECTGAME:
      return OnCollectGame();
    case WM_DOWNLOADGAME:
      StartGameDownload();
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
    case WM_ACTIVATE:
    case WM_SETFOCUS: {
      LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
      RecalcLayout();
      return r;
    }
    case WM_VIEWREPORTS:
      ActOnReports();
      return 0;
    case WM_RETIREVIEWS:
      for (CHtmlViewEx* view : std::exchange(m_retiredViews, {})) view->DestroyWindow();
      return 0;
    case WM_PORTALUNREACHED:
      m_offline.OnUnreached();
      return 0;
    case WM_PORTALANSWERED:
      m_offline.OnAnswered();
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

int CMainDlg::FindTabByUrl(const std::string& text) {
  std::vector<std::string> homes;
  for (int i = 0; i < m_tabBrowser.GetItemCount(); ++i) {
    auto* view = reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(i));
    // A tab without a view matches nothing.
    homes.push_back(view ? view->m_strHome : std::string(1, '\0'));
  }
  return FindHomeIndex(homes, text);
}

void CMainDlg::ShowView(CHtmlViewEx* view) {
  if (m_pCurrentView && m_pCurrentView != view) m_pCurrentView->ShowWindow(SW_HIDE);
  view->ShowWindow(SW_SHOW);
  m_pCurrentView = view;
  RecalcLayout();
}

CHtmlViewEx* CMainDlg::NewTabView(CHtmlViewEx* opener) {
  auto* view = new CHtmlViewEx;
  view->Create(this, RECT{0, 0, 1, 1}, 104 + m_nNextViewId, opener);
  view->m_pOwner = this;
  ++m_nNextViewId;
  view->ShowWindow(SW_SHOW);
  return view;
}

CHtmlViewEx* CMainDlg::OpenUrlInTab(const std::string& url, CHtmlViewEx* opener) {
  // An empty address (a new window whose address the view loads next) reuses a tab that has no
  // home yet, so that blank new windows do not pile up as tabs.
  int i = FindTabByUrl(url);
  auto* found = i >= 0 ? reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(i)) : nullptr;
  if (found && opener && url.empty()) {
    // A new window's view must be made for it, sharing the opener's web process, so the tab
    // without a home takes a new view in place of its old one, which goes. The opener itself
    // stays: it is the page asking, and a new tab is made instead.
    if (found == opener) {
      found = nullptr;
    } else {
      CHtmlViewEx* view = NewTabView(opener);
      m_tabBrowser.SetItemData(i, reinterpret_cast<LPARAM>(view));
      if (m_pCurrentView == found) m_pCurrentView = nullptr;
      found->DestroyWindow();  // the view deletes itself with its window
      found = view;
    }
  }
  if (found) {
    m_tabBrowser.SetCurSel(i);
    ShowView(found);
    return found;
  }
  CHtmlViewEx* view = NewTabView(opener);
  if (!url.empty()) {
    view->Navigate(url);
    view->m_strHome = url;
  }
  int index = m_tabBrowser.InsertItem(m_tabBrowser.GetItemCount(), "", reinterpret_cast<LPARAM>(view));
  m_tabBrowser.SetCurSel(index);
  ShowView(view);
  return view;
}

bool CMainDlg::MayOpenWindow(bool userGesture) {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  TabVerdict verdict =
      m_scriptedWindows.Decide(userGesture, CHtmlView::UserInputSerial(),
                               static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
                               m_tabBrowser.GetItemCount());
  if (verdict == TabVerdict::Open) return true;
  // A runaway page asks again and again: the log says so at the 1st, 10th, 100th… refusal.
  if (IsPowerOfTen(++m_nRefusedTabs))
    LogMessage(std::string("a tab was not opened: ") + CScriptedWindowLimit::Reason(verdict) + " (" +
               std::to_string(m_nRefusedTabs) + " refused so far)");
  return false;
}

CHtmlViewEx* CMainDlg::OpenTabForPage(const std::string& url, CHtmlViewEx* from, bool userGesture) {
  if (url.empty()) return nullptr;
  // Selecting the tab that already shows the address opens nothing.
  if (FindTabByUrl(url) >= 0) return OpenUrlInTab(url);
  if (!MayOpenWindow(userGesture)) return nullptr;
  // The tab shares the process of the page that asked for it, so a page cannot start processes
  // without end. The chrome's processes stay the chrome's: tabs its surfaces ask for share the
  // home view's.
  bool fromContent = from && (from == m_pHomeView || from->m_nKind < 0 || from->m_nKind > VIEW_TOPRIGHT);
  return OpenUrlInTab(url, fromContent ? from : m_pHomeView);
}

CHtmlViewEx* CMainDlg::NewWindowView(CHtmlViewEx* opener, bool userGesture) {
  if (!MayOpenWindow(userGesture)) return nullptr;
  return OpenUrlInTab("", opener);
}

void CMainDlg::ActOn(CHtmlViewEx* view, ViewReport& report) {
  std::weak_ptr<void> life = view->LifeToken();
  if (report.playPage) ShowPlayPage(view, *report.playPage, report.game);
  if (report.openInTab) OpenTabForPage(*report.openInTab, life.expired() ? nullptr : view, report.userGesture);
  if (report.refreshCurrent && m_pCurrentView) m_pCurrentView->Refresh();
  if (report.post) PostMessage(report.post->message, report.post->wParam, 0);
  if (life.expired()) return;
  if (report.titleChanged) OnUpdateTabTitle(reinterpret_cast<WPARAM>(view));
  if (report.documentShown) m_offline.DocumentShown(view, *report.documentShown);
}

void CMainDlg::ShowSelectedTab() {
  auto* view = reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(m_tabBrowser.GetCurSel()));
  if (!view) return;
  ShowView(view);
}

LRESULT CMainDlg::OnCloseTab(WPARAM wParam) {
  int index = static_cast<int>(static_cast<intptr_t>(wParam));
  CloseTabPlan plan = PlanCloseTab(index, m_tabBrowser.GetCurSel(), m_tabBrowser.GetItemCount());
  if (plan.ignore) return 0;
  auto* view = reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(index));
  m_tabBrowser.DeleteItem(index);
  if (view) {
    if (view == m_pCurrentView) m_pCurrentView = nullptr;
    view->DestroyWindow();  // the view deletes itself with its window
  }
  if (!plan.changeSelection) return 0;
  m_tabBrowser.SetCurSel(plan.newSelected);
  auto* next = reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(plan.newSelected));
  if (!next) {
    m_tabBrowser.SetCurSel(0);
    next = m_pHomeView;
  }
  ShowView(next);
  return 0;
}

LRESULT CMainDlg::OnUpdateTabTitle(WPARAM wParam) {
  auto* view = reinterpret_cast<CHtmlViewEx*>(wParam);
  if (!view) return 0;
  // The view is looked for among the tabs before it is touched: a closed tab's view is gone.
  for (int i = 0; i < m_tabBrowser.GetItemCount(); ++i) {
    if (reinterpret_cast<CHtmlViewEx*>(m_tabBrowser.GetItemData(i)) != view) continue;
    if (i == 0) return 0;
    m_tabBrowser.SetItemText(i, TabCaptionFromTitle(view->m_strTitle));
    return 0;
  }
  return 0;
}

void CMainDlg::ToggleLeftBar() {
  m_bLeftBarShown = !m_bLeftBarShown;
  m_btnLeftBar.SetIcons(m_bLeftBarShown ? 132 : 133, 8, 82, 0, 0, 0);
  m_btnLeftBar.SetTransparent(FALSE);
  int show = m_bLeftBarShown ? SW_SHOW : SW_HIDE;
  if (m_pListView) m_pListView->ShowWindow(show);
  if (m_pLoginView) m_pLoginView->ShowWindow(show);
  RecalcLayout();
}

void CMainDlg::HideWindowMinimized() {
  ShowWindow(SW_MINIMIZE);
  ShowWindow(SW_HIDE);
}

void CMainDlg::ShowAgain() {
  ShowWindow(SW_SHOW);
  ShowWindow(SW_RESTORE);
  if (m_bMaximized) MaximizeToWorkArea();
}

LRESULT CMainDlg::OnTrayNotify(WPARAM, LPARAM mouseMsg) {
  if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_LBUTTONDBLCLK) ShowAgain();
  return 0;
}

LRESULT CMainDlg::OnHotKey() {
  if (ToggleHotKeyState(m_bHiddenByHotKey)) ShowWindow(SW_HIDE);
  else ShowAgain();
  return 0;
}

LRESULT CMainDlg::OnTimer(WPARAM id) {
  if (id == LOGIN_TIMER_ID) {
    KillTimer(LOGIN_TIMER_ID);
    if (m_pLoginView) m_pLoginView->Refresh();
  }
  if (id == FIRST_PAGES_TIMER_ID) RetryStuckFirstPages();
  if (id == PORTAL_RETRY_TIMER_ID) m_offline.Retry();
  if (id == PREPARED_PLAY_TIMER_ID) PreparePlayView();
  return CDialog::WindowProc(WM_TIMER, id, 0);
}

void CMainDlg::RetryStuckFirstPages() {
  KillTimer(FIRST_PAGES_TIMER_ID);
  bool retried = false;
  for (CHtmlViewEx* view : {m_pTopRightView, m_pSearchView, m_pListView, m_pTopView, m_pHomeView, m_pLoginView}) {
    // A view that shows anything (its page, an error page, a page it went on to) is left alone.
    if (!view || view->HasShownADocument() || view->m_strHome.empty()) continue;
    LogMessage(view->m_strHome + " showed nothing since start-up; loading it again");
    view->Navigate(view->m_strHome);
    retried = true;
  }
  if (retried && ++m_nFirstPagesRetries < FIRST_PAGES_RETRIES) SetTimer(FIRST_PAGES_TIMER_ID, m_nFirstPagesTimerMs);
}

void CMainDlg::OnExitCommand() {
  SavePreferences();
  DestroyWindow();
}

void CMainDlg::OnCloseButton() {
  if (g_bNoClosePrompt == 0) {
    CClosePromptDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
  }
  if (g_nCloseAction != 0) OnExitCommand();
  else ShowWindow(SW_HIDE);
}

std::string CMainDlg::SavePathForDownload(CHtmlViewEx*, const std::string&, const std::string& name, bool userAsked) {
  // A file a page asks for on its own is refused without a question, and the user is asked about
  // one file at a time: a page cannot put dialog after dialog in front of the user.
  if (!userAsked || m_bAskingSavePath) return "";
  m_bAskingSavePath = true;
  std::string path = AskSavePath(this, name);
  m_bAskingSavePath = false;
  return path;
}

void CMainDlg::OnRecommend() {
  CopyTextToClipboard(g_strRecommendText);
  CRecommendDlg dlg(nullptr);
  dlg.m_strText = g_strRecommendText;
  dlg.DoModal();
}
