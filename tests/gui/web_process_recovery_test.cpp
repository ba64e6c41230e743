// The chrome's portal surfaces (strip, search box, login box) share one web process; the toolbar
// has one of its own, and so has the left pane, whose frames are portal pages. A page that hangs
// its process is ended and every surface it served shows its page again; so does each surface
// after its process was killed; the other processes' surfaces are not touched. A surface that
// keeps failing shows a notice and is tried again later. The home view and the tabs are watched
// too: a hung process of theirs is ended and they show a notice in place.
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
// The surfaces showing the client's local pages, each in a process of its own.
std::vector<CHtmlViewEx*> LocalChromeViews(CMainDlg& dlg) { return {dlg.m_pListView, dlg.m_pTopView}; }
// The groups of chrome surfaces that share a process: the portal pages, the toolbar, the left pane.
std::vector<std::vector<CHtmlViewEx*>> ChromeProcessGroups(CMainDlg& dlg) {
  return {PortalChromeViews(dlg), {dlg.m_pTopView}, {dlg.m_pListView}};
}

// A surface shows its page: the same address as before, with a document whose body has content
// and is not the notice shown in place of a page.
bool ShowsItsPage(CHtmlViewEx* view, const std::string& address) {
  std::string body = view->GetBodyInnerHTML();
  return view->GetLocationURL() == address && !body.empty() && body.find("id=\"reload\"") == std::string::npos;
}

// The view shows the notice in place of its page, with its "重新载入" link.
bool ShowsNotice(CHtmlViewEx* view) {
  return Eval(*view, "(function(){var a=document.getElementById('reload'); return a ? a.textContent : '';})()") ==
         "重新载入";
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

// A copy of the demo portal whose page `page` (the top-right strip unless told) runs into an
// endless loop when it is pressed, or once `loopAfterMs` after each load.
struct SpinningStripPortal {
  explicit SpinningStripPortal(const std::string& page = "rtop.html", int loopAfterMs = -1) {
    fs::copy(PortalServer::DefaultRoot(), root, fs::copy_options::recursive);
    std::ofstream(root + "/" + page)
        << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>spinning</title>"
           "<style>html,body{margin:0;height:100%;background:#fff}</style></head>"
           "<body onmousedown=\"for (;;) {}\">spinning"
        << (loopAfterMs >= 0 ? "<script>setTimeout(function() { for (;;) {} }, " + std::to_string(loopAfterMs) + ");</script>"
                             : "")
        << "</body></html>";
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
  void RunOverSpinningStrip(const std::function<void(CMainDlg&, const PortalServer&)>& body,
                            const SpinningStripPortal& site = SpinningStripPortal()) {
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
// times; after the fourth hang each shows a notice with "重新载入" and the log says why. The
// notice's link loads its surface's page at once; the others are tried again after a wait. The
// home view answers.
TEST_F(WebProcessRecoveryTest, ChromeThatKeepsHangingShowsANoticeAndIsTriedAgainLater) {
  struct ShortRetry {
    ShortRetry() { CHtmlView::SetRecoveryRetryMs(20000); }
    ~ShortRetry() { CHtmlView::SetRecoveryRetryMs(30000); }
  } shortRetry;
  RunOverSpinningStrip([&](CMainDlg& dlg, const PortalServer&) {
    CHtmlViewEx* strip = dlg.m_pTopRightView;
    CHtmlViewEx* search = dlg.m_pSearchView;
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
      EXPECT_EQ(log.Count(addresses[view] + " was ended; the page is not loaded again now"), 1) << addresses[view];
      EXPECT_TRUE(WaitFor([&] { return ShowsNotice(view); })) << addresses[view] << " shows the notice";
      EXPECT_EQ(view->GetLocationURL(), addresses[view]) << "under its page's address";
    }
    EXPECT_EQ(log.Count("the page is tried again in 20 s"), 3);
    // The search box's link, long before its wait is over.
    Eval(*search, "document.getElementById('reload').click(), 'clicked'");
    EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(search, addresses[search]); }, 10000));
    // The others after their wait; the search box's wait ended with its link.
    for (CHtmlViewEx* view : {strip, dlg.m_pLoginView}) {
      EXPECT_TRUE(WaitFor([&] { return log.Count("trying the page of " + addresses[view] + " again") == 1; }, 40000))
          << addresses[view];
      EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 20000)) << addresses[view];
    }
    EXPECT_EQ(log.Count("trying the page of " + addresses[search] + " again"), 0) << "the link, not the wait";
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    EXPECT_EQ(dlg.m_pTopView->GetDocumentTitle(), "工具栏");
  });
}

// A chrome web process that dies (killed here by its id) leaves no surface blank: the surfaces
// it served show their pages again, those of the other chrome processes and the home view are not
// touched. First the portal pages' process, then the toolbar's, then the left pane's.
TEST_F(WebProcessRecoveryTest, KilledChromeProcessBringsBackItsSurfaces) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    std::map<CHtmlViewEx*, std::string> addresses;
    const auto groups = ChromeProcessGroups(dlg);
    for (const auto& group : groups)
      for (CHtmlViewEx* view : group) {
        addresses[view] = view->GetLocationURL();
        ASSERT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); })) << addresses[view];
      }
    const pid_t home = WebProcessOf(*dlg.m_pHomeView);
    const int homeRequests = CountRequests(portal, "/indexs.html");
    std::vector<pid_t> processes;
    for (const auto& group : groups) {
      processes.push_back(WebProcessOf(*group[0]));
      ASSERT_GT(processes.back(), 0) << "no web process of this program holds up " << addresses[group[0]];
      ASSERT_NE(home, processes.back()) << "the home view has a process of its own";
    }
    std::sort(processes.begin(), processes.end());
    ASSERT_EQ(std::unique(processes.begin(), processes.end()), processes.end())
        << "portal surfaces, toolbar and left pane each have a process of their own";
    for (const auto& killed : groups) {
      pid_t chrome = WebProcessOf(*killed[0]);
      ASSERT_GT(chrome, 0) << addresses[killed[0]];
      ASSERT_EQ(kill(chrome, SIGKILL), 0);
      // Once a surface has heard of the crash, a document read can only be answered by its page
      // loaded again in a new process (the web pages may come from the cache).
      for (CHtmlViewEx* view : killed) {
        std::string line = addresses[view] + " crashed; loading the page again";
        EXPECT_TRUE(WaitFor([&] { return log.Count(line) > 0; }, 30000)) << line;
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 30000)) << addresses[view];
        EXPECT_EQ(log.Count(line), 1) << "loaded again once for the one crash";
      }
    }
    for (const auto& group : groups)
      for (CHtmlViewEx* view : group) EXPECT_EQ(log.Count(addresses[view] + " crashed"), 1) << addresses[view];
    EXPECT_EQ(CountRequests(portal, "/indexs.html"), homeRequests);
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    // A picture for the eye; nothing tells when the pages' frames have reached the screen.
    Settle(500);
    SaveScreenshot("chrome-process-killed-and-back.png");
  });
}

// The left pane's frames are portal pages: one that loops for good hangs the pane's process, and
// the toolbar, in a process of its own, still acts on "隐藏左栏" at once.
TEST_F(WebProcessRecoveryTest, ToolbarActsWhileALeftPaneFrameLoops) {
  RunOverSpinningStrip(
      [&](CMainDlg& dlg, const PortalServer&) {
        CHtmlViewEx* pane = dlg.m_pListView;
        CHtmlViewEx* toolbar = dlg.m_pTopView;
        ASSERT_TRUE(WaitFor([&] { return toolbar->GetDocumentTitle() == "工具栏"; }));
        // The pane's frame has started its loop: the pane's document no longer answers.
        ASSERT_TRUE(WaitFor([&] { return !pane->HasHtmlDocument(); }, 20000));
        ASSERT_TRUE(pane->IsWindowVisible());
        EXPECT_EQ(Eval(*toolbar, "document.querySelector('a[href$=\"#leftbar\"]').click(), 'clicked'", 5000), "clicked")
            << "the toolbar answers";
        EXPECT_TRUE(WaitFor([&] { return !pane->IsWindowVisible(); }, 6000)) << "the left pane is hidden at once";
        EXPECT_EQ(log.Count(AppDir + "/local/top.html was ended"), 0) << "the toolbar's process was not touched";
      },
      SpinningStripPortal("soft/left_flash.htm", 1000));
}

// A press on a home page that then loops: the home view's process (which its tabs share) is
// found hung and ended, the home view and the tab show a notice in place of their pages, the
// chrome answers throughout, and the notice's "重新载入" brings the home page back.
TEST_F(WebProcessRecoveryTest, HungHomeProcessIsEndedAndItsViewsShowANotice) {
  RunOverSpinningStrip(
      [&](CMainDlg& dlg, const PortalServer& portal) {
        CHtmlViewEx* home = dlg.m_pHomeView;
        const std::string address = home->GetLocationURL();
        CHtmlViewEx* tab = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/search.html", home);
        ASSERT_TRUE(tab);
        ASSERT_TRUE(WaitFor([&] { return tab->HasHtmlDocument(); }));
        dlg.m_tabBrowser.SetCurSel(0);
        dlg.m_tabs.ShowSelectedTab();
        ASSERT_TRUE(WaitFor([&] { return home->IsWindowVisible(); }));
        ASSERT_TRUE(PressCentre(*home));
        bool chromeAnswered = true;
        EXPECT_TRUE(WaitFor([&] {
          chromeAnswered = chromeAnswered && dlg.m_pTopView->GetDocumentTitle() == "工具栏" &&
                           dlg.m_pSearchView->HasHtmlDocument();
          return log.Count("still does not answer; ending it") > 0;
        }, 45000)) << "the hung home process is found";
        EXPECT_TRUE(chromeAnswered) << "the chrome's processes answer all along";
        for (CHtmlViewEx* view : {home, tab}) EXPECT_TRUE(WaitFor([&] { return ShowsNotice(view); }, 20000));
        EXPECT_EQ(home->GetLocationURL(), address);
        Eval(*home, "document.getElementById('reload').click(), 'clicked'");
        EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(home, address); }, 20000)) << "the link loads the page again";
      },
      SpinningStripPortal("indexs.html"));
}

}  // namespace
