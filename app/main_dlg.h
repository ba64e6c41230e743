// The main window: the dialog of template 102 that hosts the six fixed browser views, the
// browser tabs, the tab strip, the title-bar buttons and the caption, draws its own frame and
// carries out the messages the views, the tab strip, the tray icon and the hot key send it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/offline_state.h"
#include "app/tab_rules.h"
#include "app/tab_set.h"
#include "app/tray_icon.h"
#include "app/update_checks.h"
#include "browser/html_view_ex.h"
#include "browser/view_owner.h"
#include "library/library_actions.h"
#include "controls/browser_tab_ctrl.h"
#include "controls/skin_button.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/instance_channel.h"

// Background of the main window and of the left toggle button.
extern CBrush g_brushBackground;

// Puts `text` on the clipboard as plain text with the main window as owner; nothing happens
// when the clipboard cannot be opened.
void CopyTextToClipboard(std::string text);

class CMainDlg;

// The main window's timers.
constexpr int LOGIN_TIMER_ID = 2;
constexpr UINT LOGIN_TIMER_MS = 10000;
// Looks, some time after start, for fixed surfaces whose first page never began to show.
constexpr int FIRST_PAGES_TIMER_ID = 3;
constexpr UINT FIRST_PAGES_TIMER_MS = 10000;
constexpr int FIRST_PAGES_RETRIES = 3;
// Asks the portal again while it cannot be reached (the delay grows, see PortalRetryDelayMs).
constexpr int PORTAL_RETRY_TIMER_ID = 4;
// Prepares a view for the next play page once the six surfaces have loaded (and again after a
// play page took the prepared view); it looks every PREPARED_PLAY_CHECK_MS until then.
constexpr int PREPARED_PLAY_TIMER_ID = 5;
constexpr UINT PREPARED_PLAY_CHECK_MS = 500;
constexpr UINT PREPARED_PLAY_AGAIN_MS = 3000;
// Checks for a new version again once a day while the program runs (it may live in the tray
// for weeks); the check also runs at start and when the portal answers after it could not be
// reached.
constexpr int UPDATE_CHECK_TIMER_ID = 6;
constexpr UINT UPDATE_CHECK_INTERVAL_MS = 24u * 60 * 60 * 1000;
// How long a game download waits for the page shown to answer the read of its game (a page
// whose process is busy starting a player answers late), before it tells the user it did not.
constexpr int GAME_PAGE_READ_TIMER_ID = 7;
constexpr UINT GAME_PAGE_READ_MS = 20000;

// The one main window, published while it runs (set before it is shown, reset when it is gone);
// used only on the user-interface thread.
extern CMainDlg* g_pMainDlg;

class CMainDlg : public CDialog, public CViewOwner {
 public:
  explicit CMainDlg(CWnd* pParent = nullptr);
  ~CMainDlg() override;

  // What the views ask of their owner at once (CViewOwner).
  CHtmlViewEx* NewWindowView(CHtmlViewEx* opener, bool userGesture) override;
  // While the portal cannot be reached (m_offline): the surfaces' own pages.
  std::string PageInPlaceOfUnavailable(CHtmlViewEx* view, const std::string& url, int status) override {
    return m_offline.PageInPlaceOfUnavailable(view, url, status);
  }
  std::string SavePathForDownload(CHtmlViewEx* view, const std::string& url, const std::string& name,
                                  bool userAsked) override;
  void ToggleLeftBar();
  void OnExitCommand();
  void OnCloseButton();
  void OnRecommend();

  // Layout and frame.
  void RecalcLayout();
  void MaximizeToWorkArea();
  void RestoreFromMaximized();
  void ToggleMaximize();
  void LoadSkin();

  // The game library's actions (main_dlg_library.cpp). A download starts with a read of the
  // page shown that does not hold up the window; the download itself follows its answer
  // (WM_GAMEPAGEREAD), or a message when none comes within m_nGamePageReadMs.
  void StartGameDownload();
  // A game download asked for still waits for its page's answer, or for its turn once it came.
  bool GameDownloadWaitsForPage() const { return m_bReadingGamePage || m_gamePage.has_value(); }

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // Carries out what a view reported (CViewOwner), once its handler has returned.
  void ActOn(CHtmlViewEx* view, ViewReport& report) override;

 public:

  // Members in the system's declaration order.
  CSkinButton m_btnAppIcon;
  CStatic m_stcTitle;
  CSkinButton m_btnClose;
  CSkinButton m_btnMaximize;
  CSkinButton m_btnMinimize;
  CSkinButton m_btnLeftBar;
  CBrowserTabCtrl m_tabBrowser;
  // The tabs and their views, the view shown, the view prepared for the next play page.
  CTabSet m_tabs{*this, m_tabBrowser, *this, [this] { RecalcLayout(); }};
  int m_bLeftBarShown = 1;
  WINDOWPLACEMENT m_wpRestore;
  int m_nWidth = 0;
  int m_nHeight = 0;
  BOOL m_bMaximized = FALSE;
  CHtmlViewEx* m_pListView = nullptr;
  CHtmlViewEx* m_pSearchView = nullptr;
  CHtmlViewEx* m_pTopView = nullptr;
  CHtmlViewEx* m_pHomeView = nullptr;
  CHtmlViewEx* m_pLoginView = nullptr;
  CHtmlViewEx* m_pTopRightView = nullptr;
  CTrayIcon m_trayIcon{128};
  // A save dialog for a page's file is open (one at a time).
  bool m_bAskingSavePath = false;
  CImageList m_imageList;  // the tab close boxes
  CBitmap m_bmpSkin[6];
  SIZE m_bmpSkinInfo[6];
  CFont m_fontTitle;
  BOOL m_bHiddenByHotKey = FALSE;
  BOOL m_bHotKeyLossLogged = FALSE;  // the log has said once that Ctrl+D is not global
  int m_hIcon = 128;  // the window icon, by resource number
  // Delay of the login box refresh; the system's value, shortened only by tests.
  UINT m_nLoginTimerMs = LOGIN_TIMER_MS;
  // The portal could not be reached: the left pane shows no portal frames, and the surfaces
  // showing their offline page ask for their pages again after a growing delay.
  COfflineState m_offline{*this, [this] { RewriteLeftPane(); }, [this] { return m_tabs.TabViews(); }};
  // Delay of the look for fixed surfaces still without a page (tests shorten it).
  UINT m_nFirstPagesTimerMs = FIRST_PAGES_TIMER_MS;
  // Interval of the update check while the program runs (tests shorten it).
  UINT m_nUpdateCheckMs = UPDATE_CHECK_INTERVAL_MS;
  // The update check's thread, one check at a time.
  CUpdateChecks m_updateChecks;
  // How long a game download waits for its page's answer (tests shorten it).
  UINT m_nGamePageReadMs = GAME_PAGE_READ_MS;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Enter, Escape and the dialog's OK and Cancel commands never end the main window.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  // Handlers of the message map.
  LRESULT OnSize(WPARAM type, int cx, int cy);
  LRESULT OnNcHitTest(LPARAM point);
  LRESULT OnGetMinMaxInfo(MINMAXINFO* mmi);
  LRESULT OnSysCommand(WPARAM nID, LPARAM lParam);
  LRESULT OnEraseBkgnd(CDC* dc);
  LRESULT OnCtlColor(CDC* dc, CWnd* ctrl);
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMsg);
  LRESULT OnHotKey();
  LRESULT OnInstanceRequest(InstanceRequest request);
  // Says once in the log that Ctrl+D cannot be had and names --toggle.
  void OnHotKeyLost();
  LRESULT OnTimer(WPARAM id);
  void RetryStuckFirstPages();
  LRESULT OnCollectGame();
  // The answer of the page a game download was asked for, and the wait for it given up.
  void OnGamePageRead();
  void GamePageReadTimedOut();
  LRESULT OnManageFavorites();
  // After a list file changed: the left pane is written for LeftPaneSection and reloaded.
  void RewriteLeftPane();
  // Tells the user what came of a library operation and shows a changed list in the left pane.
  void ShowLibraryOutcome(const LibraryOutcome& outcome);
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  // Hides the window to the tray icon; with no icon in a tray, which could bring it back, the
  // window is minimised instead.
  void HideWindowMinimized();
  void ShowAgain();
  int m_nFirstPagesRetries = 0;
  // The read of the page a game download was asked for: whether one is under way (one at a
  // time: further clicks meanwhile end in its dialog or message), the view read, which read it
  // is (a late answer of a read given up is dropped) and the page's answer, from its coming to
  // WM_GAMEPAGEREAD.
  bool m_bReadingGamePage = false;
  std::weak_ptr<void> m_gamePageLife;
  unsigned long m_nGamePageRead = 0;
  std::optional<CHtmlView::DocumentText> m_gamePage;
};
