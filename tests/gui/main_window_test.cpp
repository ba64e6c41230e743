// The real main window in this process, over a temporary AppDir and the demo portal: start-up
// state, layout with and without the left column, tab bookkeeping, the hot key, the login box
// timer, the commands that must not end the program, and bad input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "app/layout.h"
#include "app/shell_app.h"
#include "app/shell_rules.h"
#include "platform/desktop.h"
#include "platform/instance_channel.h"
#include "platform/self_update.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/window_manager.h"
#include "settings/control_ids.h"

namespace {

bool Requested(const PortalServer& portal, const std::string& path) {
  auto paths = portal.RequestedPaths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

TEST_F(MainWindowTest, StartsFillingTheWorkAreaWithSixSurfacesLoaded) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    RECT wa = GetWorkArea();
    EXPECT_TRUE(dlg.m_bMaximized);
    EXPECT_EQ(VisibleScreenRect(dlg), wa);
    EXPECT_EQ(ToolkitWindowRect(dlg), wa) << "the real window is the visible region";
    EXPECT_TRUE(dlg.IsWindowVisible());
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemText(0), "Velmorant");
    EXPECT_EQ(TabView(dlg, 0), dlg.m_pHomeView);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, dlg.m_pHomeView);
    EXPECT_FALSE(dlg.m_trayIcon.IsShown()) << "no tray host runs here: the icon is not shown";
    EXPECT_EQ(dlg.m_stcTitle.GetWindowText(), "Velmorant - 127.0.0.1");
    EXPECT_EQ(dlg.GetWindowText(), "Velmorant");
    for (const char* path : {"/rtop.html", "/lsearch.html", "/indexs.html", "/home/loginstatus.php"})
      EXPECT_TRUE(Requested(portal, path)) << path;
    EXPECT_NE(dlg.m_pListView->GetLocationURL().find("/local/list.html"), std::string::npos);
    EXPECT_NE(dlg.m_pTopView->GetLocationURL().find("/local/top.html"), std::string::npos);
    // The views sit where the layout puts them with the left column shown.
    int wd = dlg.m_nWidth, ht = dlg.m_nHeight;
    EXPECT_EQ(ChildRect(*dlg.m_pHomeView), (RECT{182, 89, 182 + wd - 192, 89 + ht - 92}));
    EXPECT_EQ(ChildRect(dlg.m_tabBrowser), (RECT{190, 60, 190 + wd - 205, 60 + 29}));
    EXPECT_EQ(ChildRect(*dlg.m_pSearchView), (RECT{5, 33, 175, 58}));
    EXPECT_TRUE(dlg.m_pListView->IsWindowVisible());
    EXPECT_TRUE(dlg.m_pLoginView->IsWindowVisible());
  });
  EXPECT_TRUE(up);
}

TEST_F(MainWindowTest, HiddenLeftColumnMovesTabsAndContentButNotTheSearchBox) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    RECT search = ChildRect(*dlg.m_pSearchView);
    // The toolbar's left-bar action posts the button's command.
    dlg.PostMessage(WM_COMMAND, IDC_BTN_LEFTBAR, 0);
    ASSERT_TRUE(WaitFor([&] { return dlg.m_bLeftBarShown == 0; }, 3000));
    EXPECT_EQ(ChildRect(dlg.m_tabBrowser).left, 10);
    EXPECT_EQ(ChildRect(*dlg.m_pHomeView).left, 10);
    EXPECT_EQ(ChildRect(dlg.m_btnLeftBar).left, 2);
    EXPECT_EQ(ChildRect(*dlg.m_pSearchView), search);
    EXPECT_TRUE(dlg.m_pSearchView->IsWindowVisible());
    EXPECT_FALSE(dlg.m_pListView->IsWindowVisible());
    EXPECT_FALSE(dlg.m_pLoginView->IsWindowVisible());
    dlg.SendMessage(WM_COMMAND, IDC_BTN_LEFTBAR, 0);
    EXPECT_EQ(ChildRect(dlg.m_tabBrowser).left, 190);
    EXPECT_EQ(ChildRect(dlg.m_btnLeftBar).left, 173);
    EXPECT_TRUE(dlg.m_pListView->IsWindowVisible());
  });
}

TEST_F(MainWindowTest, TabsOpenSelectCloseAndTakeCutTitles) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    std::string a = portal.BaseUrl() + "/xiaoyouxi/indexs.html";
    std::string b = portal.BaseUrl() + "/dongzuohtml/indexs.html";
    CHtmlViewEx* va = dlg.m_tabs.OpenUrlInTab(a);
    CHtmlViewEx* vb = dlg.m_tabs.OpenUrlInTab(b);
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), 3);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 2);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, vb);
    EXPECT_FALSE(dlg.m_pHomeView->IsWindowVisible());
    // The same address in other letters selects the existing tab.
    std::string upper = a;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(dlg.m_tabs.OpenUrlInTab(upper), va);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 3);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 1);
    EXPECT_TRUE(va->IsWindowVisible());
    EXPECT_FALSE(vb->IsWindowVisible());

    // Titles: 20 bytes are cut on a character boundary; the first tab keeps its name.
    va->m_strTitle = "小游戏大全游戏";  // 7 characters, 14 GB18030 bytes... plus 6 more below
    va->m_strTitle += "abcdef";       // 20 bytes in GB18030
    dlg.SendMessage(WM_UPDATETABTITLE, reinterpret_cast<WPARAM>(va));
    dlg.m_pHomeView->m_strTitle = "首页标题";
    dlg.SendMessage(WM_UPDATETABTITLE, reinterpret_cast<WPARAM>(dlg.m_pHomeView));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemText(1), "小游戏大全游戏ab");
    EXPECT_EQ(dlg.m_tabBrowser.GetItemText(0), "Velmorant");

    // Index 0 and negative indexes change nothing.
    dlg.SendMessage(WM_CLOSETAB, 0);
    dlg.SendMessage(WM_CLOSETAB, static_cast<WPARAM>(-1));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 3);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, va);
    // Closing a tab that is not selected keeps the selection and the current view.
    dlg.SendMessage(WM_CLOSETAB, 2);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 1);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, va);
    // Closing the selected last tab selects the one to its left.
    dlg.SendMessage(WM_CLOSETAB, 1);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 0);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, dlg.m_pHomeView);
    EXPECT_TRUE(dlg.m_pHomeView->IsWindowVisible());
    EXPECT_EQ(ChildRect(*dlg.m_pHomeView).left, 182);
  });
}

TEST_F(MainWindowTest, TabStripPressesSelectAndCloseBoxesClose) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/xiaoyouxi/indexs.html");
    dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/dongzuohtml/indexs.html");
    ASSERT_TRUE(WaitFor([&] {
      return dlg.m_tabBrowser.GetItemCount() == 3 && gtk_widget_is_drawable(WidgetOf(&dlg.m_tabBrowser));
    }));
    auto click = [&](int x, int y) {
      POINT p{x, y};
      dlg.m_tabBrowser.ClientToScreen(&p);
      Run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    };
    RECT r1, r0;
    dlg.m_tabBrowser.GetItemRect(1, &r1);
    dlg.m_tabBrowser.GetItemRect(0, &r0);
    // A press on tab 1 outside its close box selects it and shows its view.
    click(r1.right - 30, r1.top + 10);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetCurSel() == 1; }, 5000));
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, TabView(dlg, 1));
    // Tab 0 has no close box: a press where others have theirs selects it.
    click(r0.right - 12, r0.top + 8);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetCurSel() == 0; }, 5000));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 3);
    // The close box of an unselected tab closes it without selecting it.
    dlg.m_tabBrowser.GetItemRect(2, &r1);
    click(r1.right - 12, r1.top + 8);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2; }, 5000));
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 0);
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, dlg.m_pHomeView);
  });
}

TEST_F(MainWindowTest, DialogCommandsAndTheUpdaterMessageChangeNothing) {
  PortalServer portal;
  TempAppDir app;
  bool aliveAfter = false;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    RECT before = dlg.GetWindowRect();
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) dlg.SendMessage(WM_KEYDOWN, key, 0);
    for (int id : {IDOK, IDCANCEL}) dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    dlg.SendMessage(WM_CLOSE);  // the dialog's close command goes to Cancel, which does nothing
    dlg.SendMessage(WM_UPDATERCLOSE, 0, 0);
    dlg.SendMessage(WM_RESERVED2035, 0, 0);
    // Each was sent, so it did its work before the call returned; whatever it might have posted
    // leaves no sign to wait for, and is given a moment.
    Settle(300);
    aliveAfter = dlg.IsWindow() && dlg.IsWindowVisible();
    EXPECT_EQ(dlg.GetWindowRect(), before);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
    EXPECT_TRUE(dlg.m_bMaximized);
  });
  EXPECT_TRUE(aliveAfter);
}

TEST_F(MainWindowTest, HotKeyHidesAndShowsAgainInTheMaximisedState) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // A synthetic key can change the display's keyboard mapping as it goes down; the hot-key
    // grab is then let go and taken again, and a D arriving in between is lost. The pause
    // between Ctrl and D lets the grab come back first. Should a press still be lost, it leaves
    // the hot-key flag as it was: only then is it pressed again, so a press is never doubled.
    auto pressCtrlD = [&] {
      const int before = dlg.m_bHiddenByHotKey;
      for (int attempt = 0; attempt < 3; ++attempt) {
        Run("xdotool key --clearmodifiers --delay 400 ctrl+d");
        if (WaitFor([&] { return dlg.m_bHiddenByHotKey != before; }, 2500)) return true;
      }
      return false;
    };
    RECT wa = GetWorkArea();
    ASSERT_TRUE(pressCtrlD()) << "the hot key reaches the window";
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }, 5000)) << "Ctrl+D hides";
    ASSERT_TRUE(pressCtrlD());
    ASSERT_TRUE(WaitFor([&] { return dlg.IsWindowVisible(); }, 5000)) << "Ctrl+D shows";
    EXPECT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg) == wa; }, 5000));
    EXPECT_TRUE(dlg.m_bMaximized);
    // Hidden by another route (the tray's; here, with no tray, the page's hide link would only
    // minimise), the next Ctrl+D repeats the present state and the one after that shows the
    // window.
    dlg.ShowWindow(SW_HIDE);
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }, 3000));
    // The key was taken once the flag changed, in the step that would have shown the window.
    ASSERT_TRUE(pressCtrlD());
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(dlg.m_bHiddenByHotKey);
    ASSERT_TRUE(pressCtrlD());
    EXPECT_TRUE(WaitFor([&] { return dlg.IsWindowVisible(); }, 5000));
    // A left click on the tray icon shows a hidden window too.
    dlg.ShowWindow(SW_HIDE);
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }, 3000));
    dlg.PostMessage(WM_TRAYNOTIFY, 128, WM_LBUTTONDOWN);
    EXPECT_TRUE(WaitFor([&] { return dlg.IsWindowVisible(); }, 3000));
  });
}

TEST_F(MainWindowTest, LoginTimerRestartsAndRefreshesTheLoginBoxOnce) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string login = "/home/loginstatus.php";
    dlg.m_nLoginTimerMs = 1500;
    int before = CountRequests(portal, login);
    using Clock = std::chrono::steady_clock;
    // Sent, not posted: each start is handled at the moment it is taken.
    dlg.SendMessage(WM_STARTLOGINTIMER);
    Settle(1000);  // the first start is now two thirds of its delay old
    const Clock::time_point restart = Clock::now();
    dlg.SendMessage(WM_STARTLOGINTIMER);  // restarts the delay
    ASSERT_TRUE(WaitFor([&] { return CountRequests(portal, login) > before; }, 10000));
    // The refresh is seen no earlier than it happened, so a correct timer always passes this; a
    // delay that was not restarted fires half a second after the restart.
    EXPECT_GE(Clock::now() - restart, std::chrono::milliseconds(1500)) << "the second start restarted the delay";
    // Once only: nothing more comes within more than one further delay. An absence can only be
    // watched for a while.
    Settle(2000);
    EXPECT_EQ(CountRequests(portal, login), before + 1);
  });
}

TEST_F(MainWindowTest, CaptionDoubleClickRestoresTheTemplateSizeAndMaximisesAgain) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    RECT wa = GetWorkArea();
    RECT templ = MapDialogRect(dlg.Template(), 0, 0, 675, 453);
    // An empty spot of the painted title bar.
    int x = wa.left + 500, y = wa.top + 8;
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitFor([&] { return !dlg.m_bMaximized; }, 3000));
    RECT w = dlg.GetWindowRect();
    EXPECT_EQ(w.Width(), templ.Width() + 8);
    EXPECT_EQ(w.Height(), templ.Height() + 26);
    EXPECT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg) == VisibleScreenRect(dlg); }, 5000));
    // Dragging the title bar moves the restored window.
    RECT g = ToolkitWindowRect(dlg);
    int sx = g.left + 300, sy = g.top + 8;
    Run("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy) +
        " mousedown 1 sleep 0.2 mousemove " + std::to_string(sx + 40) + " " + std::to_string(sy + 30) +
        " sleep 0.2 mousemove " + std::to_string(sx + 80) + " " + std::to_string(sy + 60) + " sleep 0.2 mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return dlg.GetWindowRect().left == w.left + 80 && dlg.GetWindowRect().top == w.top + 60; }, 5000))
        << dlg.GetWindowRect().left << "," << dlg.GetWindowRect().top;
    // The maximise button maximises again.
    dlg.SendMessage(WM_COMMAND, IDC_BTN_MAXIMIZE, 0);
    EXPECT_TRUE(dlg.m_bMaximized);
    EXPECT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg) == wa; }, 5000));
  });
}

// Under a window manager, which moves the window itself once asked, a press anywhere on the
// caption drags the restored window: on the title's text (a label, which leaves the pointer to
// the window beneath), beyond the text on the label, and on the bare title bar.
TEST_F(MainWindowTest, TheWholeCaptionDragsTheWindowUnderAWindowManager) {
  WindowManager wm;
  ASSERT_TRUE(wm.Started()) << "openbox could not be started";
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    dlg.ToggleMaximize();
    ASSERT_FALSE(dlg.m_bMaximized);
    RECT wa = GetWorkArea();
    RECT size = dlg.GetWindowRect();
    RECT title = ChildRect(dlg.m_stcTitle);
    ASSERT_GT(title.Width(), 100);
    ASSERT_LT(size.Height() + 60, wa.bottom - wa.top) << "the window is to be dragged clear of the screen's edges";
    const struct {
      const char* where;
      int x;  // press point relative to the visible window, 8 pixels below its top
    } points[] = {
        {"on the title's label beyond its text", title.right - 12},
        {"on the title's text", title.left + 12},
        {"on the bare title bar", title.right + 40},
    };
    for (const auto& p : points) {
      // Well inside the work area, so that no edge of the screen holds the window back.
      dlg.MoveWindow(wa.left + 60, wa.top + 20, size.Width(), size.Height(), TRUE);
      ASSERT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg).left == wa.left + 64; }, 5000)) << p.where;
      RECT g = ToolkitWindowRect(dlg);
      RECT before = dlg.GetWindowRect();
      int sx = g.left + p.x, sy = g.top + 8;
      DragPointer(sx, sy, 60, 30);
      EXPECT_TRUE(WaitFor([&] {
        RECT now = dlg.GetWindowRect();
        return now.left == before.left + 60 && now.top == before.top + 30;
      }, 5000)) << p.where << ": " << dlg.GetWindowRect().left << "," << dlg.GetWindowRect().top << " from "
                << before.left << "," << before.top;
    }
  });
}

TEST_F(MainWindowTest, RestoredWindowKeepsItsSmallestUsableSizeAndResizesFromEveryEdge) {
  PortalServer portal;
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    dlg.ToggleMaximize();
    ASSERT_FALSE(dlg.m_bMaximized);
    // Asked for a window far too small, it takes its smallest size, at which the toolbar shows
    // all of its links, the strip one whole tab, and the caption buttons stay right of the icon.
    RECT wa = GetWorkArea();
    dlg.MoveWindow(wa.left + 100, wa.top + 100, 147, 120, TRUE);
    SIZE least = MinimumLayoutSize();
    ASSERT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg) == VisibleScreenRect(dlg); }, 5000));
    EXPECT_EQ(dlg.m_nWidth, least.cx);
    EXPECT_EQ(dlg.m_nHeight, least.cy);
    EXPECT_EQ(ToolkitWindowRect(dlg).Width(), least.cx - 8) << "the toolkit window keeps the smallest size too";
    int toolbar = std::stoi("0" + Eval(*dlg.m_pTopView, "String(Math.ceil(document.body.lastElementChild.getBoundingClientRect().right))"));
    EXPECT_GT(toolbar, 0);
    EXPECT_LE(toolbar, dlg.m_pTopView->GetClientRect().Width()) << "the toolbar's links are cut";
    EXPECT_GE(dlg.m_tabBrowser.GetClientRect().Width(), 2 + 240 + 2 * 16);
    EXPECT_GT(ChildRect(dlg.m_btnMinimize).left, 16 + 200) << "caption buttons over the caption";

    // A press within the frame's width of any edge resizes, over a caption button or a view too.
    const struct {
      const char* edge;
      int x, y, dx, dy;  // press point relative to the visible window; drag
      int dw, dh;        // change of the window's size
    } edges[] = {
        {"right, over the page", -3, 300, 60, 0, 60, 0},
        {"bottom", 300, -2, 0, 50, 0, 50},
        {"left", 1, 300, -40, 0, 40, 0},
        {"top, over the minimise button", -100, 1, 0, -30, 0, 30},
    };
    for (const auto& e : edges) {
      RECT g = ToolkitWindowRect(dlg);
      RECT before = dlg.GetWindowRect();
      int x = e.x < 0 ? g.right + e.x : g.left + e.x, y = e.y < 0 ? g.bottom + e.y : g.top + e.y;
      DragPointer(x, y, e.dx, e.dy);
      EXPECT_TRUE(WaitFor([&] {
        RECT now = dlg.GetWindowRect();
        return now.Width() == before.Width() + e.dw && now.Height() == before.Height() + e.dh;
      }, 5000)) << e.edge << ": " << dlg.GetWindowRect().Width() << "x" << dlg.GetWindowRect().Height() << " from "
                << before.Width() << "x" << before.Height();
      EXPECT_TRUE(dlg.IsWindowVisible()) << e.edge << ": the press reached a caption button";
    }
  });
}

TEST_F(MainWindowTest, ExitCommandEndsTheModalRun) {
  PortalServer portal;
  TempAppDir app;
  bool ended = false;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    dlg.PostMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
    ended = WaitFor([&] { return !dlg.IsWindow(); }, 3000);
  });
  EXPECT_TRUE(ended);
}

// What later starts and the updater ask through the AppDir's channel reaches the window: toggle
// hides it (as Ctrl+D), show brings it back, close ends the program as its exit command does.
TEST_F(MainWindowTest, RequestsThroughTheSingleInstanceChannelReachTheWindow) {
  PortalServer portal;
  TempAppDir app;
  CShellApp shell;
  ASSERT_EQ(shell.ClaimInstance(false), -1) << "another copy of this folder holds the channel";
  std::string why;
  const std::string folder = UserInstanceChannelFolder(kInstanceChannelProgram, why);
  const std::string appDir = AppDirFromExePath(GetExecutablePath());
  bool ended = false;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    ASSERT_EQ(AskInstance(folder, appDir, InstanceRequest::kToggle, 2000), getpid());
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }, 5000)) << "toggle did not hide";
    ASSERT_EQ(AskInstance(folder, appDir, InstanceRequest::kShow, 2000), getpid());
    ASSERT_TRUE(WaitFor([&] { return dlg.IsWindowVisible(); }, 5000)) << "show did not show";
    ASSERT_EQ(AskInstance(folder, appDir, InstanceRequest::kClose, 2000), getpid());
    ended = WaitFor([&] { return !dlg.IsWindow(); }, 5000);
  });
  EXPECT_TRUE(ended) << "close did not end the window";
}

// A socket bound to a free loopback port; the port is written to `port`.
int BoundLoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// A portal that takes every request and never answers: the pages asked of it never begin to
// show. Counts the requests by path.
// A portal that never answers the first request for each page (the connection stays open, as
// with a load that started and never went on) and answers every later one with a small page.
class StallingPortal {
 public:
  StallingPortal() {
    m_listen = BoundLoopbackSocket(&m_port);
    listen(m_listen, 64);
    m_thread = std::thread([this] { Serve(); });
  }
  ~StallingPortal() {
    m_stop = true;
    m_thread.join();
    close(m_listen);
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests[path];
  }

 private:
  void Serve() {
    std::vector<int> conns;
    std::map<int, std::string> pending;
    while (!m_stop) {
      std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
      for (int c : conns) fds.push_back({c, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) conns.push_back(accept(m_listen, nullptr, nullptr));
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0) {
          close(fds[i].fd);
          std::erase(conns, fds[i].fd);
          continue;
        }
        std::string& text = pending[fds[i].fd];
        text.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = text.find("\r\n\r\n")) != std::string::npos; text.erase(0, end + 4)) {
          size_t a = text.find(' '), b = text.find(' ', a + 1);
          std::string path = text.substr(a + 1, b - a - 1);
          int seen = 0;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            seen = ++m_requests[path];
          }
          if (seen == 1) continue;
          std::string body = "<html><head><title>page</title></head><body>" + path + "</body></html>";
          std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
          (void)!write(fds[i].fd, reply.data(), reply.size());
        }
      }
    }
    for (int c : conns) close(c);
  }
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::map<std::string, int> m_requests;
  std::thread m_thread;
};

// Now and then the engine leaves a surface with a load that started and never goes on. A
// surface without a page after a while is started again and then shows its page; surfaces
// that show a page are left alone.
TEST_F(MainWindowTest, StalledFirstPagesAreStartedAgainAndShowTheirPage) {
  StallingPortal portal;
  TempAppDir app;
  const char* portalPages[] = {"/rtop.html", "/lsearch.html", "/indexs.html", "/home/loginstatus.php"};
  RunWindow(
      app.dir, portal.BaseUrl(),
      [&](CMainDlg& dlg) {
        for (CHtmlViewEx* view : {dlg.m_pTopRightView, dlg.m_pSearchView, dlg.m_pHomeView, dlg.m_pLoginView})
          EXPECT_TRUE(WaitFor([&] { return view->HasShownADocument(); }, 60000)) << view->m_strHome;
        for (const char* path : portalPages) EXPECT_GE(portal.Requests(path), 2) << path;
        EXPECT_NE(dlg.m_pTopView->GetLocationURL().find("/local/top.html"), std::string::npos);
        EXPECT_NE(dlg.m_pListView->GetLocationURL().find("/local/list.html"), std::string::npos);
      },
      /*waitReady=*/false, [](CMainDlg& dlg) { dlg.m_nFirstPagesTimerMs = 1500; });
}

// The update check runs again each interval while the window runs, and one at a time: against a
// portal that answers every later request, each interval asks it again; against one that never
// answers the first request, the checks asked for meanwhile wait for the first, and the window
// still closes (stopping it).
TEST_F(MainWindowTest, TheUpdateCheckRunsAgainEachIntervalOneAtATime) {
  auto shortInterval = [](CMainDlg& dlg) { dlg.m_nUpdateCheckMs = 300; };
  {
    PortalServer portal;
    ASSERT_TRUE(portal.Started());
    TempAppDir app;
    auto checks = [&] {
      auto paths = portal.RequestedPaths();
      return std::count(paths.begin(), paths.end(), "/update/update.ini");
    };
    RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg&) { EXPECT_TRUE(WaitFor([&] { return checks() >= 3; }, 30000)); },
              /*waitReady=*/false, shortInterval);
  }
  StallingPortal portal;
  TempAppDir app;
  RunWindow(
      app.dir, portal.BaseUrl(),
      [&](CMainDlg& dlg) {
        ASSERT_TRUE(WaitFor([&] { return portal.Requests("/update/update.ini") == 1; }, 30000));
        EXPECT_TRUE(WaitFor([&] { return dlg.m_updateChecks.Asked() >= 5; }, 30000));
        EXPECT_EQ(portal.Requests("/update/update.ini"), 1) << "a second check while the first waits";
        EXPECT_EQ(dlg.m_updateChecks.Started(), 1);
      },
      /*waitReady=*/false, shortInterval);
}

// Bad input: a missing toolbar page, a portal nobody serves, an AppDir with spaces and Chinese
// characters. Each surface shows what it can; the window works as ever.
TEST_F(MainWindowTest, MissingPagesAndUnreachablePortalLeaveTheWindowWorking) {
  TempAppDir app("应用 目录", /*withTopPage=*/false);
  // A port held bound but never listening: every connection to it is refused, and no other
  // process can start serving it while the test runs.
  int deadPort = 0;
  int held = BoundLoopbackSocket(&deadPort);
  ASSERT_GE(held, 0);
  bool up = RunWindow(app.dir, "http://127.0.0.1:" + std::to_string(deadPort), [&](CMainDlg& dlg) {
    EXPECT_EQ(VisibleScreenRect(dlg), GetWorkArea());
    EXPECT_NE(dlg.m_pListView->GetLocationURL().find("list.html"), std::string::npos);
    CHtmlViewEx* v = dlg.m_tabs.OpenUrlInTab("http://127.0.0.1:" + std::to_string(deadPort) + "/x.html");
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, v);
    dlg.SendMessage(WM_CLOSETAB, 1);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
  });
  EXPECT_TRUE(up) << "every surface finishes, with an error page where its page is missing";
  close(held);
}

}  // namespace
