// The five chrome surfaces share one web process. A page that hangs it is ended and every
// surface it served shows its page again; so does each surface after its process was killed.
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

#include "main_window_harness.h"

namespace {

// This program's web processes (the engine starts them as its children), those still running.
std::vector<pid_t> OwnWebProcesses() {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z' && comm.rfind("WebKitWebProc", 0) == 0) pids.push_back(std::stoi(name));
  }
  return pids;
}

// The web process that serves `view`: the one of this program's web processes that, held
// stopped, leaves the view's document unanswered. -1 if none does.
pid_t WebProcessOf(CHtmlView& view) {
  unsigned timeout = CHtmlView::ScriptTimeoutMs();
  CHtmlView::SetScriptTimeoutMs(1000);
  pid_t found = -1;
  for (pid_t pid : OwnWebProcesses()) {
    if (!WaitFor([&] { return view.HasHtmlDocument(); }, 10000)) break;
    if (kill(pid, SIGSTOP) != 0) continue;
    bool answered = view.HasHtmlDocument();
    kill(pid, SIGCONT);
    if (!answered) {
      found = pid;
      break;
    }
  }
  // The question left unanswered is answered once the process runs again.
  WaitFor([&] { return view.HasHtmlDocument(); }, 10000);
  CHtmlView::SetScriptTimeoutMs(timeout);
  return found;
}

// The warnings logged while the object lives, passed on to the usual output as well.
class WarningLog {
 public:
  WarningLog() { m_id = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, &WarningLog::Handler, this); }
  ~WarningLog() { g_log_remove_handler(nullptr, m_id); }
  // How many warnings so far contain `part`.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
  }

 private:
  static void Handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    auto* log = static_cast<WarningLog*>(self);
    {
      std::lock_guard<std::mutex> lock(log->m_mutex);
      log->m_lines.push_back(message ? message : "");
    }
    g_log_default_handler(domain, level, message, nullptr);
  }
  guint m_id = 0;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

int CountRequests(const PortalServer& portal, const std::string& path) {
  auto paths = portal.RequestedPaths();
  return static_cast<int>(std::count(paths.begin(), paths.end(), path));
}

std::vector<CHtmlViewEx*> ChromeViews(CMainDlg& dlg) {
  return {dlg.m_pTopRightView, dlg.m_pSearchView, dlg.m_pListView, dlg.m_pTopView, dlg.m_pLoginView};
}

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
    char tmpl[] = "/tmp/vm-portal-XXXXXX";
    root = mkdtemp(tmpl);
    fs::copy(PortalServer::DefaultRoot(), root, fs::copy_options::recursive);
    std::ofstream(root + "/rtop.html")
        << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>strip</title>"
           "<style>html,body{margin:0;height:30px;background:#fff}</style></head>"
           "<body onmousedown=\"for (;;) {}\">strip</body></html>";
  }
  ~SpinningStripPortal() { fs::remove_all(root); }
  std::string root;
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

// A press on a strip whose page then loops: the toolbar, in the same process, stops answering.
// Within a bound the hung process is ended, each of the five surfaces loads its page once more,
// and the toolbar answers again. The home view has a process of its own and is left alone.
TEST_F(WebProcessRecoveryTest, HungChromeProcessIsEndedAndItsSurfacesComeBack) {
  RunOverSpinningStrip([&](CMainDlg& dlg, const PortalServer& portal) {
    CHtmlViewEx* toolbar = dlg.m_pTopView;
    ASSERT_TRUE(WaitFor([&] { return toolbar->GetDocumentTitle() == "工具栏"; }));
    std::map<CHtmlViewEx*, std::string> addresses;
    for (CHtmlViewEx* view : ChromeViews(dlg)) addresses[view] = view->GetLocationURL();
    const int home = CountRequests(portal, "/indexs.html");

    ASSERT_TRUE(PressCentre(*dlg.m_pTopRightView));
    EXPECT_TRUE(WaitFor([&] { return !toolbar->HasHtmlDocument(); }, 10000))
        << "the strip's loop holds up the toolbar, which shares its process";

    EXPECT_TRUE(WaitFor([&] { return toolbar->GetDocumentTitle() == "工具栏"; }, 45000))
        << "the toolbar answers again once the hung process is ended and its page loaded again";
    for (CHtmlViewEx* view : ChromeViews(dlg))
      EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 20000)) << addresses[view];
    EXPECT_EQ(log.Count("still does not answer; ending it"), 1);
    for (CHtmlViewEx* view : ChromeViews(dlg))
      EXPECT_EQ(log.Count(addresses[view] + " was ended; loading the page again"), 1)
          << addresses[view] << ": loaded again once for the one incident";
    EXPECT_EQ(CountRequests(portal, "/indexs.html"), home) << "the home view's own process was not touched";
  });
}

// A strip that hangs every time it is pressed: its process, which the five surfaces share
// again after each reload, is ended every time, but the surfaces are loaded again only three
// times; after the fourth hang they stay blank, and the log says why. The home view answers.
TEST_F(WebProcessRecoveryTest, ChromeThatKeepsHangingIsLoadedAgainThreeTimesThenLeftBlank) {
  RunOverSpinningStrip([&](CMainDlg& dlg, const PortalServer&) {
    CHtmlViewEx* strip = dlg.m_pTopRightView;
    std::map<CHtmlViewEx*, std::string> addresses;
    for (CHtmlViewEx* view : ChromeViews(dlg)) addresses[view] = view->GetLocationURL();
    for (int incident = 1; incident <= 4; ++incident) {
      for (CHtmlViewEx* view : ChromeViews(dlg))
        ASSERT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 20000))
            << addresses[view] << " before press " << incident;
      ASSERT_TRUE(PressCentre(*strip));
      ASSERT_TRUE(WaitFor([&] { return log.Count(addresses[strip] + " was ended") == incident; }, 45000))
          << "the hung process is ended, incident " << incident;
    }
    for (CHtmlViewEx* view : ChromeViews(dlg)) {
      EXPECT_TRUE(WaitFor([&] { return log.Count(addresses[view] + " was ended") == 4; })) << addresses[view];
      EXPECT_EQ(log.Count(addresses[view] + " was ended; loading the page again"), 3) << addresses[view];
      EXPECT_EQ(log.Count(addresses[view] + " was ended; the page is not loaded again"), 1) << addresses[view];
      EXPECT_FALSE(ShowsItsPage(view, addresses[view])) << addresses[view] << " is left blank";
    }
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
  });
}

// A chrome web process that dies (killed here by its id) leaves no surface blank: all five
// show their pages again, the home view's process is not touched.
TEST_F(WebProcessRecoveryTest, KilledChromeProcessBringsBackAllFiveSurfaces) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    std::map<CHtmlViewEx*, std::string> addresses;
    for (CHtmlViewEx* view : ChromeViews(dlg)) {
      addresses[view] = view->GetLocationURL();
      ASSERT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); })) << addresses[view];
    }
    pid_t chrome = WebProcessOf(*dlg.m_pTopView);
    ASSERT_GT(chrome, 0) << "no web process of this program holds up the toolbar";
    ASSERT_NE(WebProcessOf(*dlg.m_pHomeView), chrome) << "the home view has a process of its own";
    const int home = CountRequests(portal, "/indexs.html");

    ASSERT_EQ(kill(chrome, SIGKILL), 0);
    // Once a surface has heard of the crash, a document read can only be answered by its page
    // loaded again in a new process (the web pages may come from the cache).
    for (CHtmlViewEx* view : ChromeViews(dlg)) {
      std::string line = addresses[view] + " crashed; loading the page again";
      EXPECT_TRUE(WaitFor([&] { return log.Count(line) > 0; }, 30000)) << line;
      EXPECT_TRUE(WaitFor([&] { return ShowsItsPage(view, addresses[view]); }, 30000)) << addresses[view];
      EXPECT_EQ(log.Count(line), 1) << "loaded again once for the one crash";
    }
    EXPECT_EQ(CountRequests(portal, "/indexs.html"), home);
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    Settle(500);
    SaveScreenshot("chrome-process-killed-and-back.png");
  });
}

}  // namespace
