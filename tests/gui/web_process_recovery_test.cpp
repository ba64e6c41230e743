// The chrome's portal surfaces (strip, search box, login box) share one web process, its local
// pages (toolbar, left pane) another. A page that hangs its process is ended and every surface
// it served shows its page again; so does each surface after its process was killed; the other
// process's surfaces are not touched.
// The real main window in this process over the demo portal (or a copy of it with a hostile
// strip page); the web processes are found by their effect on a view and stopped by their id.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "tests/support/main_window_harness.h"
#include "tests/support/files.h"

namespace {

// The surfaces showing portal pages, which share one process.
std::vector<CHtmlViewEx*> PortalChromeViews(CMainDlg& dlg) {
  return {dlg.m_pTopRightView, dlg.m_pSearchView, dlg.m_pLoginView};
}
// The surfaces showing the client's local pages, which share another.
std::vector<CHtmlViewEx*> LocalChromeViews(CMainDlg& dlg) { return {dlg.m_pListView, dlg.m_pTopView}; }

// A surface shows its page: the same address as before, with a document whose body has content.
bool ShowsItsPage(CHtmlViewEx* view, const std::string& address) {
  return view->GetLocationURL() == address && !view->GetBodyInnerHTML().empty();
}

void SaveScreenshot(const std::string& name) {
  const char* dir = getenv("VM_SCREENSHOT_DIR");
  if (!dir) return;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return;
  gdk_pixbuf_save(shot, (std::string(dir) + "/" + name).c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// A copy of the demo portal whose top-right strip runs into an endless loop when it is pressed.
struct SpinningStripPortal {
  SpinningStripPortal() {
    fs::copy(PortalServer::DefaultRoot(), root, fs::copy_options::recursive);
    std::ofstream(root + "/rtop.html")
        << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>strip</title>"
           "<style>html,body{margin:0;height:30px;background:#fff}</style></head>"
           "<body onmousedown=\"for (;;) {}\">strip</body></html>";
  }
  TempFolder folder{"vm-portal-"};
  const std::string root = folder.path;
};

class WebProcessRecoveryTest : public MainWindowTest {
 protected:
  // A user's click in the middle of a window.
  static bool PressCentre(CWnd& wnd) {
    RECT r = wnd.GetWindowRect();
    return Run("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " +
               std::to_string((r.top + r.bottom) / 2) + " click 1");
  }
  // Runs the real window over a copy of the demo portal whose strip loops when pressed; `body`
  // gets the window and the portal's server.
  void RunOverSpinningStrip(const std::function<void(CMainDlg&, const PortalServer&)>& body) {
    SpinningStripPortal site;
    PortalServer portal(site.root);
    ASSERT_TRUE(portal.Started());
    TempAppDir app;
    RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) { body(dlg, portal); });
  }
  WarningLog log;  // the warnings of the whole test
};

// A press on a strip whose page then loops: the search box, in the same process, stops
// answering; the toolbar, in the local pages' process, answers throughout. Within a bound the
// hung process is ended, each of its three surfaces loads its page once more, and the search box
// answers again. The home view and the local pages are left alone.
TEST_F(WebProcessRecoveryTest, HungChromeProcessIsEndedAndItsSurfacesComeBack) {
  RunOverSpinningStrip([&](CMainDlg& dlg, const PortalServer& portal) {
    CHtmlViewEx* toolbar = dlg.m_pTopView;
    CHtmlViewEx* search = dlg.m_pSearchView;
    ASSERT_TRUE(WaitFor([&] { return toolbar->GetDocumentTitle() == "工具栏"; }));
    std::map<CHtmlViewEx*, std::string> addresses;
    for (CHtmlViewEx* view : PortalChromeViews(dlg)) addresses[view] = view->GetLocationURL();
    for (CHtmlViewEx* view : LocalChromeViews(dlg)) addresses[view] = view->GetLocationURL();
    const int home = CountRequests(portal, "/indexs.html");

    ASSERT_TRUE(PressCentre(*dlg.m_pTopRightView));
    EXPECT_TRUE(WaitFor([&] { return !search->HasHtmlDocument(); }, 10000))
        << "the strip's loop holds up the search box, which shares its process";
    EXPECT_EQ(toolbar->GetDocumentTitle(), "工具栏") << "the toolbar's process is another";

    EXPECT_TRUE(WaitFor([&] { return search->HasHtmlDocument(); }, 45000))
        << "the search box answers again once the hung process is ended and its page loaded again";
    for (CHtmlViewEx* view : PortalChromeViews(dlg))
      EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 20000)) << addresses[view];
    EXPECT_GE(log.Count("still does not answer; ending it"), 1);
    for (CHtmlViewEx* view : PortalChromeViews(dlg))
      EXPECT_EQ(log.Count(addresses[view] + " was ended; loading the page again"), 1)
          << addresses[view] << ": loaded again once for the one incident";
    for (CHtmlViewEx* view : LocalChromeViews(dlg))
      EXPECT_EQ(log.Count(addresses[view] + " was ended"), 0) << addresses[view] << " was not touched";
    EXPECT_EQ(CountRequests(portal, "/indexs.html"), home) << "the home view's own process was not touched";
  });
}

// A strip that hangs every time it is pressed: its process, which the three portal surfaces
// share again after each reload, is ended every time, but the surfaces are loaded again only three
// times; after the fourth hang they stay blank, and the log says why. The home view answers.
TEST_F(WebProcessRecoveryTest, ChromeThatKeepsHangingIsLoadedAgainThreeTimesThenLeftBlank) {
  RunOverSpinningStrip([&](CMainDlg& dlg, const PortalServer&) {
    CHtmlViewEx* strip = dlg.m_pTopRightView;
    std::map<CHtmlViewEx*, std::string> addresses;
    for (CHtmlViewEx* view : PortalChromeViews(dlg)) addresses[view] = view->GetLocationURL();
    for (int incident = 1; incident <= 4; ++incident) {
      for (CHtmlViewEx* view : PortalChromeViews(dlg))
        ASSERT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 20000))
            << addresses[view] << " before press " << incident;
      ASSERT_TRUE(PressCentre(*strip));
      ASSERT_TRUE(WaitFor([&] { return log.Count(addresses[strip] + " was ended") == incident; }, 45000))
          << "the hung process is ended, incident " << incident;
    }
    for (CHtmlViewEx* view : PortalChromeViews(dlg)) {
      EXPECT_TRUE(WaitFor([&] { return log.Count(addresses[view] + " was ended") == 4; })) << addresses[view];
      EXPECT_EQ(log.Count(addresses[view] + " was ended; loading the page again"), 3) << addresses[view];
      EXPECT_EQ(log.Count(addresses[view] + " was ended; the page is not loaded again"), 1) << addresses[view];
      EXPECT_FALSE(ShowsItsPage(view, addresses[view])) << addresses[view] << " is left blank";
    }
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    EXPECT_EQ(dlg.m_pTopView->GetDocumentTitle(), "工具栏");
  });
}

// A chrome web process that dies (killed here by its id) leaves no surface blank: the surfaces
// it served show their pages again, those of the other chrome process and the home view are not
// touched. First the portal pages' process, then the local pages'.
TEST_F(WebProcessRecoveryTest, KilledChromeProcessBringsBackItsSurfaces) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    std::map<CHtmlViewEx*, std::string> addresses;
    for (auto group : {PortalChromeViews(dlg), LocalChromeViews(dlg)})
      for (CHtmlViewEx* view : group) {
        addresses[view] = view->GetLocationURL();
        ASSERT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); })) << addresses[view];
      }
    const pid_t home = WebProcessOf(*dlg.m_pHomeView);
    const int homeRequests = CountRequests(portal, "/indexs.html");
    struct Group {
      std::vector<CHtmlViewEx*> killed, spared;
    } groups[] = {{PortalChromeViews(dlg), LocalChromeViews(dlg)}, {LocalChromeViews(dlg), PortalChromeViews(dlg)}};
    for (const Group& g : groups) {
      pid_t chrome = WebProcessOf(*g.killed[0]);
      ASSERT_GT(chrome, 0) << "no web process of this program holds up " << addresses[g.killed[0]];
      ASSERT_NE(WebProcessOf(*g.spared[0]), chrome) << "the other chrome surfaces have a process of their own";
      ASSERT_NE(home, chrome) << "the home view has a process of its own";
      ASSERT_EQ(kill(chrome, SIGKILL), 0);
      // Once a surface has heard of the crash, a document read can only be answered by its page
      // loaded again in a new process (the web pages may come from the cache).
      for (CHtmlViewEx* view : g.killed) {
        std::string line = addresses[view] + " crashed; loading the page again";
        EXPECT_TRUE(WaitFor([&] { return log.Count(line) > 0; }, 30000)) << line;
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 30000)) << addresses[view];
        EXPECT_EQ(log.Count(line), 1) << "loaded again once for the one crash";
      }
    }
    for (auto group : {PortalChromeViews(dlg), LocalChromeViews(dlg)})
      for (CHtmlViewEx* view : group) EXPECT_EQ(log.Count(addresses[view] + " crashed"), 1) << addresses[view];
    EXPECT_EQ(CountRequests(portal, "/indexs.html"), homeRequests);
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    // A picture for the eye; nothing tells when the pages' frames have reached the screen.
    Settle(500);
    SaveScreenshot("chrome-process-killed-and-back.png");
  });
}

}  // namespace
