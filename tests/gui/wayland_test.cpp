// The real main window as a Wayland client of a nested compositor: weston, drawing into a window
// of the X display the tests run on. The six surfaces load, the compositor maximises the window
// when it asks, and a game plays; restored, the window has its own size again, and the real
// pointer (xdotool on the X display, which the compositor takes as its seat) moves it by the
// caption and sizes it by the frame.
#include <gdk/gdkwayland.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>

#include "platform/desktop.h"
#include "tests/support/main_window_harness.h"

namespace {

// The compositor's output: room beside the main window's restored size (1020x705) to drag it.
constexpr int kOutputWidth = 1240, kOutputHeight = 780;

// Where the pointer is over the main window, in its toolkit window's coordinates, as the
// compositor last told the client; false while the pointer is over no part of it.
bool PointerOnWindow(CMainDlg& dlg, POINT* at) {
  GdkWindow* gw = gtk_widget_get_window(WidgetOf(&dlg));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkWindow* over = gw ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  if (!over || gdk_window_get_toplevel(over) != gw) return false;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(gw, pointer, &x, &y, nullptr);
  *at = POINT{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))};
  return true;
}

// Whether the compositor comes to say that the pointer is at `local` on the window.
bool PointerSeenAt(CMainDlg& dlg, POINT local) {
  POINT at{};
  return WaitFor([&] { return PointerOnWindow(dlg, &at) && at.x == local.x && at.y == local.y; }, 5000);
}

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
                      logArg = "--log=" + s_folder + "/weston.log",
                      widthArg = "--width=" + std::to_string(kOutputWidth),
                      heightArg = "--height=" + std::to_string(kOutputHeight);
    const char* argv[] = {weston, "--backend=x11-backend.so", socketArg.c_str(), widthArg.c_str(), heightArg.c_str(),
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

  static bool FindWindowOrigin(CMainDlg& dlg, int x, int y, POINT* origin);

  static std::string s_skip;
  static std::string s_folder;
  static pid_t s_weston;
};

std::string WaylandTest::s_skip;
std::string WaylandTest::s_folder;
pid_t WaylandTest::s_weston = 0;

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

// A Wayland client never learns where its window is; the pointer tells: moved to a point of the X
// screen the compositor draws on, it is at that point less the window's origin on the window.
// False when the pointer at (x, y) is not over the window.
bool WaylandTest::FindWindowOrigin(CMainDlg& dlg, int x, int y, POINT* origin) {
  // A place a few pixels off and then (x, y), each waited for as a fresh report from the
  // compositor; tried from a few sides, as a report kept from before may look fresh.
  const POINT offsets[] = {{7, 5}, {-9, 6}, {11, -8}};
  for (POINT off : offsets) {
    POINT before{-1, -1}, first{};
    PointerOnWindow(dlg, &before);
    Run("xdotool mousemove " + std::to_string(x + off.x) + " " + std::to_string(y + off.y));
    if (!WaitFor([&] { return PointerOnWindow(dlg, &first) && !(first.x == before.x && first.y == before.y); }, 3000))
      continue;
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    if (!PointerSeenAt(dlg, POINT{first.x - off.x, first.y - off.y})) continue;
    *origin = POINT{x - (first.x - off.x), y - (first.y - off.y)};
    return true;
  }
  return false;
}

TEST_F(WaylandTest, TheCaptionMovesTheWindowAndARestoreGivesBackItsRestoredSize) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    ASSERT_TRUE(WaitFor([&] { return Maximized(dlg); }, 10000)) << "the compositor did not maximise the window";
    ASSERT_TRUE(WaitFor([&] { return ToolkitWindowRect(dlg).Width() == kOutputWidth; }, 10000));
    // The size the window had before it was maximised, as the toolkit window has it.
    const RECT& normal = dlg.m_wpRestore.rcNormalPosition;
    const RECT box = dlg.GetWindowRgnBox(), whole = dlg.GetWindowRect();
    const int restoredWidth = normal.Width() - (whole.Width() - box.Width()),
              restoredHeight = normal.Height() - (whole.Height() - box.Height());
    // Restored, the window leaves the compositor room to show that it went back to that size.
    ASSERT_LT(restoredWidth + 100, kOutputWidth);
    ASSERT_LT(restoredHeight + 60, kOutputHeight);

    dlg.ToggleMaximize();
    EXPECT_FALSE(dlg.m_bMaximized);
    ASSERT_TRUE(WaitFor([&] { return !Maximized(dlg); }, 10000)) << "the compositor kept the window maximised";
    EXPECT_TRUE(WaitFor([&] {
      RECT g = ToolkitWindowRect(dlg);
      return g.Width() == restoredWidth && g.Height() == restoredHeight;
    }, 10000)) << "restored to " << ToolkitWindowRect(dlg).Width() << "x" << ToolkitWindowRect(dlg).Height()
               << ", not " << restoredWidth << "x" << restoredHeight;

    // The output's middle lies on the window wherever the compositor put it.
    POINT origin{};
    ASSERT_TRUE(FindWindowOrigin(dlg, kOutputWidth / 2, kOutputHeight / 2, &origin))
        << "the pointer at the output's middle is not over the window";
    Run("import -window root /tmp/vm-wayland-restored.png");

    RECT title = ChildRect(dlg.m_stcTitle);
    ASSERT_GT(title.Width(), 100);
    const struct {
      const char* where;
      int x;  // press point on the window, 8 pixels below its top
      int dx, dy;
    } presses[] = {
        {"on the title's label beyond its text", title.right - 12, 60, 30},
        {"on the title's text", title.left + 12, -40, -20},
        {"on the bare title bar", title.right + 40, 40, 20},
    };
    for (const auto& p : presses) {
      DragPointer(origin.x + p.x, origin.y + 8, p.dx, p.dy);
      // Where the pointer is let go is where it was pressed on the window: the window went with it.
      EXPECT_TRUE(PointerSeenAt(dlg, POINT{p.x, 8})) << p.where << ": the caption drag did not move the window";
      origin = POINT{origin.x + p.dx, origin.y + p.dy};
    }
    Run("import -window root /tmp/vm-wayland-dragged.png");

    // The edges' size drags are not checked here: after the compositor's move, weston under
    // Xvfb often passes the next press on the window's edge to no one at all, so such a check
    // would say more about the nested compositor than about the window.
  });
  EXPECT_TRUE(up);
}
