// Runs the real main window in the test process: a temporary AppDir laid out like an
// installed one, the demo portal on a free port, and the test body run inside the main
// window's modal loop, after all six surfaces have finished their first page. The window is
// ended with its exit command when the body returns.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "app/main_dlg.h"
#include "browser/list_page.h"
#include "platform/desktop.h"
#include "platform/gui/web_context.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/wnd.h"
#include "player/page_scripts.h"
#include "tests/support/portal_fixture.h"
#include "tests/support/wait.h"
#include "tests/support/warning_log.h"

namespace fs = std::filesystem;

inline void Settle(int ms = 400) { PumpMessagesUntil([] { return false; }, ms); }

// A folder holding an installed client's local files; removed with the object.
struct TempAppDir {
  explicit TempAppDir(const std::string& leaf = "app", bool withTopPage = true) {
    char tmpl[] = "/tmp/vm-main-XXXXXX";
    root = mkdtemp(tmpl);
    dir = root + "/" + leaf;
    fs::create_directories(dir + "/local");
    fs::create_directories(dir + "/skin");
    fs::create_directories(dir + "/flash");
    fs::copy(std::string(VM_TEST_SOURCE_DIR) + "/data/local", dir + "/local",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy(std::string(VM_TEST_SOURCE_DIR) + "/data/skin", dir + "/skin", fs::copy_options::recursive);
    if (!withTopPage) fs::remove(dir + "/local/top.html");
  }
  ~TempAppDir() { RemoveFolder(root); }
  std::string root, dir;
};

// The player of an installed client, and the games of the user's folder `user` (this AppDir when
// empty) for the pages; the engine's data in the user's folder.
inline void UsePlayerIn(const TempAppDir& app, std::string user = {}) {
  if (user.empty()) user = app.dir;
  fs::create_directory_symlink(std::string(VM_TEST_BINARY_DIR) + "/AppDir/player", app.dir + "/player");
  if (user == app.dir)
    CHtmlView::SetAppFolder(app.dir);
  else
    CHtmlView::SetAppFolders({app.dir, user, user + "/webdata", user + "/cache"});
  GamePlayerInstall(app.dir, user);
  // The views' reads of their pages (a tab's title, a test's look at a page's body) wait for
  // the page's script engine, which a player starting on a loaded machine makes slow.
  CHtmlView::SetScriptTimeoutMs(20000);
}

// Where the toolkit window really is on the screen (origin and size).
inline RECT ToolkitWindowRect(CWnd& wnd) {
  GdkWindow* gw = gtk_widget_get_window(WidgetOf(&wnd));
  if (!gw) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  return {x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)};
}

// The rectangle of a child in its parent's client coordinates.
inline RECT ChildRect(const CWnd& child) {
  RECT r = child.GetWindowRect();
  POINT tl{r.left, r.top};
  child.GetParent()->ScreenToClient(&tl);
  return {tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
}

// The visible region of the main window in screen coordinates.
inline RECT VisibleScreenRect(CWnd& wnd) {
  RECT w = wnd.GetWindowRect();
  RECT g = wnd.GetWindowRgnBox();
  return {w.left + g.left, w.top + g.top, w.left + g.right, w.top + g.bottom};
}

// Runs `script` in the view's page and gives its value as a string ("" when it fails or gives
// no answer within `ms`).
inline std::string Eval(CHtmlView& view, const std::string& script, int ms = 30000) {
  struct Answer {
    bool done = false;
    std::string text;
  };
  auto answer = std::make_shared<Answer>();
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(WidgetOf(&view)), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* a = static_cast<std::shared_ptr<Answer>*>(data);
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr)) {
          gchar* text = jsc_value_to_string(v);
          (*a)->text = text ? text : "";
          g_free(text);
          g_object_unref(v);
        }
        (*a)->done = true;
        delete a;
      },
      new std::shared_ptr<Answer>(answer));
  WaitFor([&] { return answer->done; }, ms);
  return answer->text;
}

// Whether the view's document is the page at `url`, loaded to its end (the address the view
// reports changes as soon as a load is asked for, while the old document is still there), and no
// other load has started since. The rules act on a load's end at once, so a view they send on is
// loading again by the time its page answers that it is complete.
inline bool Loaded(CHtmlView& view, const std::string& url) {
  return Eval(view, "document.readyState + ' ' + document.URL") == "complete " + url &&
         !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(WidgetOf(&view)));
}

// The screen position of the centre of the element that `selector` finds in the view's page;
// false when there is none.
inline bool ElementOnScreen(CHtmlView& view, const std::string& selector, int* x, int* y) {
  std::string at = Eval(view, "(function(){var e=document.querySelector('" + selector +
                                  "'); if(!e) return ''; var r=e.getBoundingClientRect();"
                                  " return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()");
  size_t comma = at.find(',');
  if (comma == std::string::npos) return false;
  RECT r = view.GetWindowRect();
  *x = r.left + std::stoi(at.substr(0, comma));
  *y = r.top + std::stoi(at.substr(comma + 1));
  return true;
}

// Clicks the element that `selector` finds in the view, with the real pointer.
inline bool ClickElement(CHtmlViewEx* view, const std::string& selector, const std::function<bool(const std::string&)>& run) {
  int x = 0, y = 0;
  if (!ElementOnScreen(*view, selector, &x, &y)) return false;
  return run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Clicks a link with the real pointer and waits for `effect`. Under load the engine now and
// then drops a synthetic pointer click on a page; the link is then activated from the page
// itself, which goes through the same navigation rules.
inline void Press(CHtmlViewEx* view, const std::string& selector, const std::function<bool()>& effect,
           const std::function<bool(const std::string&)>& run) {
  ClickElement(view, selector, run);
  if (WaitFor(effect, 20000)) return;
  Eval(*view, "document.querySelector('" + selector + "').click(); 'ok'");
  WaitFor(effect, 60000);
}

// How many times the portal was asked for `path` (with its query) so far.
inline int CountRequests(const PortalServer& portal, const std::string& path) {
  auto paths = portal.RequestedPaths();
  return static_cast<int>(std::count(paths.begin(), paths.end(), path));
}

inline std::string FileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

// Pixels of `rgb` on the screen under the view.
inline int ColourOnScreen(CHtmlView& view, unsigned rgb) {
  RECT rc = view.GetWindowRect();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rc.left, rc.top, rc.right - rc.left,
                                               rc.bottom - rc.top);
  if (!shot) return 0;
  int count = 0;
  const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
      const guchar* p = px + y * stride + x * n;
      if (std::abs(p[0] - int(rgb >> 16 & 0xff)) < 24 && std::abs(p[1] - int(rgb >> 8 & 0xff)) < 24 &&
          std::abs(p[2] - int(rgb & 0xff)) < 24)
        ++count;
    }
  g_object_unref(shot);
  return count;
}

// The view of tab `i` of the main window.
inline CHtmlViewEx* TabView(CMainDlg& dlg, int i) {
  return reinterpret_cast<CHtmlViewEx*>(dlg.m_tabBrowser.GetItemData(i));
}

// This program's web processes (the engine starts them as its children), those still running.
inline std::vector<pid_t> OwnWebProcesses() {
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
inline pid_t WebProcessOf(CHtmlView& view) {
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

// A picture of what the view shows (null when none comes within 20 s).
inline cairo_surface_t* Snapshot(CHtmlViewEx* view) {
  struct Shot {
    bool done = false;
    cairo_surface_t* s = nullptr;
  };
  auto* shot = new Shot;
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(WidgetOf(view)), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* sh = static_cast<Shot*>(data);
        sh->s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        sh->done = true;
      },
      shot);
  WaitFor([&] { return shot->done; }, 20000);
  cairo_surface_t* s = shot->done ? shot->s : nullptr;
  if (shot->done) delete shot;  // else the late callback writes into it; leaked on purpose
  return s;
}

inline bool SameImage(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  int h = cairo_image_surface_get_height(a), stride = cairo_image_surface_get_stride(a);
  return h == cairo_image_surface_get_height(b) && stride == cairo_image_surface_get_stride(b) &&
         memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), static_cast<size_t>(h * stride)) == 0;
}

// Waits for the player in `play` and sees two snapshots of it differ: the game is moving. The
// first picture and a later one are kept as `<shots>-1.png` and `-2.png` for a person to look at.
inline void ExpectGameMoves(CHtmlViewEx* play, const std::string& shots) {
  ASSERT_TRUE(WaitFor([&] { return play->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 90000));
  // The player says it has read the movie (and hides its splash screen) just before its first
  // frame, which takes seconds on this machine.
  EXPECT_TRUE(WaitFor([&] {
    return Eval(*play, "String(Array.from(document.querySelectorAll('*')).some(function(e) {"
                       " return e.tagName.indexOf('RUFFLE-') == 0 && e.readyState === 2; }))") == "true";
  }, 60000)) << "the player did not read the movie; the page at " << play->GetLocationURL() << " shows: "
             << Eval(*play, "Array.from(document.querySelectorAll('*')).filter(function(e) {"
                            " return e.tagName.indexOf('RUFFLE-') == 0; }).map(function(e) {"
                            " return e.tagName + ' (state ' + e.readyState + '): ' + (e.shadowRoot ?"
                            " Array.from(e.shadowRoot.children).filter(function(c) { return c.tagName != 'STYLE'; })"
                            ".map(function(c) { return c.textContent; }).join(' ').replace(/\\s+/g, ' ').slice(0, 400)"
                            " : ''); }).join('; ')");
  cairo_surface_t* first = Snapshot(play);
  ASSERT_NE(first, nullptr);
  cairo_surface_write_to_png(first, (shots + "-1.png").c_str());
  bool moved = WaitFor([&] {
    cairo_surface_t* later = Snapshot(play);
    bool differs = later && !SameImage(first, later);
    if (differs) cairo_surface_write_to_png(later, (shots + "-2.png").c_str());
    if (later) cairo_surface_destroy(later);
    return differs;
  }, 10000);
  cairo_surface_destroy(first);
  EXPECT_TRUE(moved) << "the game did not move";
}

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }

  // Starts the window over `appDir` and `portalBase`, waits for the six surfaces, runs `body`.
  // Returns false if the window did not come up.
  bool RunWindow(const std::string& appDir, const std::string& portalBase,
                 const std::function<void(CMainDlg&)>& body, bool waitReady = true,
                 const std::function<void(CMainDlg&)>& prepare = nullptr) {
    AppDir = appDir;
    PortalBase = portalBase;
    LeftPaneSection = 0;
    WriteListPage();
    // Each test starts without the engine's cache: a page an earlier test's server gave under a
    // port the system hands out again would otherwise be shown without asking this test's server.
    std::error_code gone;
    fs::remove_all(CHtmlView::AppFolder() + "/webdata", gone);
    std::string ready = appDir + "/../ready";
    fs::remove(ready);
    setenv("VELMORANT_READY_FILE", ready.c_str(), 1);
    CHtmlViewEx::ResetReadiness();
    CMainDlg dlg(nullptr);
    if (prepare) prepare(dlg);
    g_pMainDlg = &dlg;
    struct Ctx {
      CMainDlg* dlg;
      const std::function<void(CMainDlg&)>* body;
      std::string ready;
      bool waitReady;
      bool cameUp = false;
    } ctx{&dlg, &body, ready, waitReady};
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* c = static_cast<Ctx*>(p);
          c->cameUp = !c->waitReady || WaitFor([&] { return fs::exists(c->ready); }, 30000);
          // The window gets to its own maximised place before the body looks at it.
          WaitFor([&] { return ToolkitWindowRect(*c->dlg) == VisibleScreenRect(*c->dlg); }, 5000);
          if (c->cameUp) (*c->body)(*c->dlg);
          if (c->dlg->IsWindow()) c->dlg->OnExitCommand();
          return G_SOURCE_REMOVE;
        },
        &ctx);
    dlg.DoModal();
    g_pMainDlg = nullptr;
    unsetenv("VELMORANT_READY_FILE");
    EXPECT_TRUE(ctx.cameUp) << "the six surfaces did not all finish their first page; finished (bit = kind): 0x"
                            << std::hex << CHtmlViewEx::FirstDocumentsSeen() << std::dec;
    return ctx.cameUp;
  }

  // Runs a command line (xdotool) and keeps the window's events flowing until it ends, so
  // that a press, a drag and a release reach the window as they happen.
  static bool Run(const std::string& cmd) {
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(cmd.c_str(), nullptr, &argv, nullptr)) return false;
    GPid pid = 0;
    bool spawned = g_spawn_async(nullptr, argv, nullptr,
                                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                 &pid, nullptr);
    g_strfreev(argv);
    if (!spawned) return false;
    bool done = false;
    g_child_watch_add(pid, [](GPid p, gint, gpointer d) { *static_cast<bool*>(d) = true; g_spawn_close_pid(p); }, &done);
    return WaitFor([&] { return done; }, 20000);
  }

  // Presses the left button at (x, y) on the screen, moves the pointer by (dx, dy) in two steps
  // and lets go, as a hand does.
  static void DragPointer(int x, int y, int dx, int dy) {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.2 mousemove " +
        std::to_string(x + dx / 2) + " " + std::to_string(y + dy / 2) + " sleep 0.2 mousemove " +
        std::to_string(x + dx) + " " + std::to_string(y + dy) + " sleep 0.2 mouseup 1");
  }
};
