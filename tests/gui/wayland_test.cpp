// The real main window as a Wayland client of a nested compositor: weston, drawing into a window
// of the X display the tests run on. The six surfaces load, the compositor maximises the window
// when it asks, and a game plays.
#include <gdk/gdkwayland.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/desktop.h"
#include "tests/support/main_window_harness.h"

namespace {

class WaylandTest : public MainWindowTest {
 protected:
  static void SetUpTestSuite() {
    gchar* weston = g_find_program_in_path("weston");
    if (!weston) {
      s_skip = "weston is not installed (scripts/setup installs it)";
      return;
    }
    if (!getenv("DISPLAY")) {
      g_free(weston);
      s_skip = "no X display to show the compositor on";
      return;
    }
    // The compositor's socket, its settings and its log live in a folder of the test's own.
    char tmpl[] = "/tmp/vm-wayland-XXXXXX";
    s_folder = mkdtemp(tmpl);
    const std::string config = s_folder + "/weston.ini";
    // No panel: a maximised window covers the whole output, as the toolkit's work area says.
    // No idle time: the output never fades out while a test waits.
    std::ofstream(config) << "[core]\nidle-time=0\n[shell]\npanel-position=none\n";
    setenv("XDG_RUNTIME_DIR", s_folder.c_str(), 1);
    const std::string socket = "vm-wayland-" + std::to_string(getpid());
    const std::string socketArg = "--socket=" + socket, configArg = "--config=" + config,
                      logArg = "--log=" + s_folder + "/weston.log";
    const char* argv[] = {weston, "--backend=x11-backend.so", socketArg.c_str(), "--width=1024", "--height=700",
                          configArg.c_str(), logArg.c_str(), nullptr};
    GError* error = nullptr;
    GPid pid = 0;
    bool spawned = g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                 nullptr, &pid, &error);
    g_free(weston);
    ASSERT_TRUE(spawned) << (error ? error->message : "");
    s_weston = pid;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(s_folder + "/" + socket); }, 20000))
        << "the compositor did not start; its log is in " << s_folder;
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("GDK_BACKEND", "wayland", 1);
    MainWindowTest::SetUpTestSuite();
  }

  static void TearDownTestSuite() {
    if (s_weston > 0) {
      kill(s_weston, SIGTERM);
      waitpid(s_weston, nullptr, 0);
      s_weston = 0;
    }
    if (!s_folder.empty()) RemoveFolder(s_folder);
  }

  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
  }

  static bool Maximized(CMainDlg& dlg) {
    GdkWindow* gw = gtk_widget_get_window(WidgetOf(&dlg));
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED);
  }

  static std::string s_skip;
  static std::string s_folder;
  static pid_t s_weston;
};

std::string WaylandTest::s_skip;
std::string WaylandTest::s_folder;
pid_t WaylandTest::s_weston = 0;

// The compositor's output, as it is started above.
constexpr int kOutputWidth = 1024, kOutputHeight = 700;

}  // namespace

TEST_F(WaylandTest, SixSurfacesLoadInAWindowTheCompositorMaximisesAndAGamePlays) {
  ASSERT_TRUE(GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default())) << "the client did not connect to the compositor";
  EXPECT_TRUE(DesktopMaximizes());
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  UsePlayerIn(app);
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    EXPECT_TRUE(dlg.m_bMaximized);
    ASSERT_TRUE(WaitFor([&] { return Maximized(dlg); }, 10000)) << "the compositor did not maximise the window";
    EXPECT_TRUE(WaitFor([&] {
      RECT g = ToolkitWindowRect(dlg);
      return g.Width() == kOutputWidth && g.Height() == kOutputHeight;
    }, 10000)) << ToolkitWindowRect(dlg).Width() << "x" << ToolkitWindowRect(dlg).Height();
    // The layout follows the size the compositor gave.
    EXPECT_TRUE(WaitFor([&] { return dlg.m_nWidth == kOutputWidth + 8; }, 10000)) << dlg.m_nWidth;

    CHtmlViewEx* page = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/xiaoyouxi/101s.html");
    ASSERT_TRUE(WaitFor([&] { return page->m_strTitle == "彩虹气球"; }, 60000));
    Run("import -window root /tmp/vm-wayland-window.png");
    ExpectGameMoves(page, "/tmp/vm-wayland-game");
  });
  EXPECT_TRUE(up);
}
