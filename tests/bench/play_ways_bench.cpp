// How long a game takes from the user's action to its first frame on screen, against the target
// of 0.8 s, for every way the main window opens one: a downloaded game from the left pane (a new
// tab), a game link on a portal page (the portal's own direct link in the same view, or a link to
// a new tab), a downloaded game in the home view, a game on the offline home page (the portal unreachable at
// start), and a second game opened right after a first.
// The real main window runs in this program over a temporary AppDir and a copy of the demo portal
// that also serves the game; links are clicked with the real pointer, and a run is timed from the
// press (from the call, for the ways without a click). Each case prints the median and best of its
// runs (5 unless a number is given; a second argument runs only the cases whose name holds it),
// the median's ratio to the target, its phases (the navigation to the game decided, the play page
// written, the play page's view shown in the content area, then the first frame; each the median
// of its runs, from the press) and the load average. A gtest program only to reuse the main
// window's test harness; run it through tests/bench/play_page_bench.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library/game_list.h"
#include "platform/gui/html_view_impl.h"
#include "player/play_page.h"
#include "tests/gui/player_swf.h"
#include "tests/support/files.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/net_test_util.h"

namespace {

constexpr double kTargetSeconds = 0.8;
int g_runs = 5;
// Only the cases whose name holds this text (the second argument), when given.
std::string g_only;

using Clock = std::chrono::steady_clock;

// One run: seconds from the press (or the call) to the navigation to the game decided, the play
// page written, the play page's view shown, and the first frame; -1 for what did not happen within
// the limits. `prepared`: the view shown was the prepared one.
struct Timing {
  double decided = -1, written = -1, shown = -1, frame = -1;
  bool prepared = false;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

void Print(const std::string& what, const std::vector<Timing>& runs) {
  std::vector<double> decided, written, shown, frame;
  int prepared = 0;
  for (const Timing& r : runs) {
    if (r.frame < 0) continue;
    decided.push_back(r.decided);
    written.push_back(r.written);
    shown.push_back(r.shown);
    frame.push_back(r.frame);
    prepared += r.prepared;
  }
  if (frame.empty()) {
    printf("%s: no run showed the game (load %.1f)\n", what.c_str(), LoadAverage());
    fflush(stdout);
    return;
  }
  double median = Median(frame);
  printf("%s: first frame %.2f s (median of %zu, best %.2f s), ratio %.2f to %.1f s; phases: navigation decided "
         "%.2f s, play page written %.2f s, view shown %.2f s, first frame %.2f s; prepared view used %d of %zu; "
         "load %.1f\n",
         what.c_str(), median, frame.size(), *std::min_element(frame.begin(), frame.end()), median / kTargetSeconds,
         kTargetSeconds, Median(decided), Median(written), Median(shown), median, prepared, frame.size(),
         LoadAverage());
  fflush(stdout);
}

// The moments of one run's phases, taken as they happen: the view's log line for the navigation
// decision, and a look every 2 ms at the next play page's path (it moves once a page is written)
// and at the view shown.
class PhaseClock {
 public:
  PhaseClock(CMainDlg& dlg, std::string game) : m_dlg(dlg), m_game(std::move(game)) {
    m_before = dlg.m_tabs.m_pCurrentView;
    m_nextPage = NextPlayPagePath();
    m_log = g_log_set_handler(nullptr, G_LOG_LEVEL_DEBUG, &PhaseClock::Logged, this);
    m_timer = g_timeout_add(2, &PhaseClock::Look, this);
  }
  ~PhaseClock() {
    g_source_remove(m_timer);
    g_log_remove_handler(nullptr, m_log);
  }
  // The view shown now, when it is a play page's other than the one shown at the start.
  CHtmlViewEx* PlayView() const {
    CHtmlViewEx* v = m_dlg.m_tabs.m_pCurrentView;
    return v && v != m_before && v->GetLocationURL().find("/flash/play") != std::string::npos ? v : nullptr;
  }
  int64_t decidedUs = 0, writtenUs = 0, shownUs = 0;

 private:
  static void Logged(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    auto* c = static_cast<PhaseClock*>(self);
    std::string line = message ? message : "";
    if (!c->decidedUs && line.find("navigation to ") != std::string::npos && line.find(c->m_game) != std::string::npos)
      c->decidedUs = g_get_monotonic_time();
  }
  static gboolean Look(gpointer self) {
    auto* c = static_cast<PhaseClock*>(self);
    if (!c->writtenUs && NextPlayPagePath() != c->m_nextPage) c->writtenUs = g_get_monotonic_time();
    if (!c->shownUs && c->PlayView()) c->shownUs = g_get_monotonic_time();
    return G_SOURCE_CONTINUE;
  }
  CMainDlg& m_dlg;
  std::string m_game, m_nextPage;
  CHtmlViewEx* m_before = nullptr;
  guint m_log = 0, m_timer = 0;
};

class PlayWaysBench : public MainWindowTest {
 protected:
  // Waits until a view is prepared for the next play page and its player has started.
  // Waits until both prepared views (one for each play page file) have their players started.
  static bool PreparedReady(CMainDlg& dlg) {
    auto started = [](CHtmlViewEx* p, const std::string& page) {
      return p && p->IsPreparedFor(page) &&
             Eval(*p, "(function(){var e=document.querySelector('ruffle-embed');return String(e&&e.readyState)})()") == "2";
    };
    return WaitFor(
        [&] {
          return started(dlg.m_tabs.m_pPreparedView, NextPlayPagePath()) &&
                 started(dlg.m_tabs.m_pPreparedAfter, PlayPagePathAfterNext());
        },
        120000);
  }

  // Times `action`, which opens `game` (a part of its address), until a play page's view other than
  // the one shown before is shown and its game's stage is on screen. The portal's header has a
  // band of nearly the stage's colour: the stage is seen when that colour covers much more of the
  // screen than it did before.
  static Timing Measure(CMainDlg& dlg, const std::string& game, const std::function<void()>& action) {
    CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
    const int stageColourBefore = ColourOnScreen(*dlg.m_tabs.m_pCurrentView, page_test::kStageColour);
    Timing run;
    const int64_t called = g_get_monotonic_time(), pressedBefore = VmLastUserInputUs();
    PhaseClock phases(dlg, game);
    action();
    if (!WaitFor([&] { return phases.PlayView() != nullptr; }, 30000)) return run;
    if (!phases.shownUs) phases.shownUs = g_get_monotonic_time();
    CHtmlViewEx* view = phases.PlayView();
    run.prepared = view == prepared;
    if (!WaitFor([&] {
          return dlg.m_tabs.m_pCurrentView == view &&
                 ColourOnScreen(*view, page_test::kStageColour) > stageColourBefore + 10000;
        }, 30000))
      return run;
    const int64_t frameUs = g_get_monotonic_time();
    // From the press when the action clicked, else from the call.
    const int64_t start = VmLastUserInputUs() != pressedBefore ? VmLastUserInputUs() : called;
    auto since = [&](int64_t us) { return us ? (us - start) / 1e6 : -1; };
    run.decided = since(phases.decidedUs);
    run.written = since(phases.writtenUs);
    run.shown = since(phases.shownUs);
    run.frame = since(frameUs);
    return run;
  }

  // Closes the tab shown (a play page's new tab).
  static void CloseCurrentTab(CMainDlg& dlg) {
    int index = dlg.m_tabBrowser.GetCurSel();
    if (index > 0) dlg.m_tabs.CloseTab(index);
  }

  // Goes back from the play page shown in the home view's tab to the home view's page.
  static void ShowHomeTab(CMainDlg& dlg) {
    dlg.m_tabBrowser.SetCurSel(0);
    dlg.m_tabs.ShowSelectedTab();
  }

  static void BackToHome(CMainDlg& dlg, const std::string& home) {
    if (CHtmlViewEx* v = dlg.m_tabs.m_pCurrentView; v && v != dlg.m_pHomeView)
      webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(v)));
    WaitFor([&] { return dlg.m_tabs.m_pCurrentView == dlg.m_pHomeView && Loaded(*dlg.m_pHomeView, home); }, 30000);
  }
};

void WriteSquareGames(const TempAppDir& app) {
  for (const char* folder : {"/flash/a", "/flash/b"}) {
    fs::create_directories(app.dir + folder);
    std::ofstream(app.dir + folder + "/square.swf", std::ios::binary) << page_test::MakeMovingSquareSwf();
  }
}

TEST_F(PlayWaysBench, EveryWayOfOpeningAGame) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  WriteSquareGames(app);
  // The demo portal, with the game on the web beside its pages.
  TempFolder portalRoot;
  fs::copy(PortalServer::DefaultRoot(), portalRoot.path, fs::copy_options::recursive);
  // The portal's own direct game link (indexs.html) names fangkuai.swf: it plays the moving square too.
  for (const char* game : {"/d/square.swf", "/d/fangkuai.swf"})
    std::ofstream(portalRoot.path + game, std::ios::binary) << page_test::MakeMovingSquareSwf();
  PortalServer portal(portalRoot.path);
  const std::string home = portal.BaseUrl() + "/indexs.html";
  const std::string localGame = FileUri(app.dir + "/flash/a/square.swf");
  const std::string otherGame = FileUri(app.dir + "/flash/b/square.swf");
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // The portal's own link to a game file, brought into sight; and a link of the same kind to a
    // new tab, which the portal's pages do not have.
    auto showOwnLink = [&] {
      Eval(*dlg.m_pHomeView,
           "document.querySelector('a[href=\"/d/fangkuai.swf\"]').scrollIntoView({block: 'center'}); 'ok'");
    };
    auto addTabLink = [&] {
      Eval(*dlg.m_pHomeView,
           "if (!document.getElementById('vm-tab')) {"
           " const a = document.createElement('a'); a.id = 'vm-tab'; a.href = '/d/square.swf'; a.target = '_blank';"
           " a.textContent = 'square in a new tab';"
           " a.style = 'position:fixed;left:220px;top:20px;font-size:30px;background:#fff;z-index:99';"
           " document.body.appendChild(a); } 'ok'");
    };
    auto click = [&](const char* selector) { ClickElement(dlg.m_pHomeView, selector, Run); };
    struct Way {
      const char* what;
      const char* game;  // a part of the game's address
      std::function<void()> setUp, action, tearDown;
    };
    const std::vector<Way> ways = {
        {"downloaded game from the left pane, new tab", "square.swf", [] {},
         [&] { dlg.m_tabs.OpenTabForPage(localGame, dlg.m_pListView, true); }, [&] { CloseCurrentTab(dlg); }},
        {"game link on a portal page (its own direct link), same view", "fangkuai.swf", showOwnLink,
         [&] { click("a[href=\"/d/fangkuai.swf\"]"); }, [&] { BackToHome(dlg, home); }},
        {"game link on a portal page, new tab", "square.swf", addTabLink, [&] { click("#vm-tab"); },
         [&] { CloseCurrentTab(dlg); }},
        {"downloaded game in the home view", "square.swf", [] {}, [&] { dlg.m_pHomeView->Navigate(localGame); },
         [&] { BackToHome(dlg, home); }},
    };
    for (const Way& way : ways) {
      if (!g_only.empty() && std::string(way.what).find(g_only) == std::string::npos) continue;
      std::vector<Timing> runs;
      for (int i = 0; i < g_runs; ++i) {
        ShowHomeTab(dlg);
        WaitFor([&] { return Loaded(*dlg.m_tabs.m_pCurrentView, home); }, 30000);
        if (!PreparedReady(dlg)) break;
        way.setUp();
        runs.push_back(Measure(dlg, way.game, way.action));
        way.tearDown();
      }
      Print(way.what, runs);
    }
    // Two games one right after the other: the second is timed from its own action, taken as soon
    // as the first game's view is shown.
    std::vector<Timing> runs;
    for (int i = 0; i < g_runs && g_only.empty(); ++i) {
      if (!PreparedReady(dlg)) break;
      CHtmlViewEx* before = dlg.m_tabs.m_pCurrentView;
      dlg.m_tabs.OpenTabForPage(localGame, dlg.m_pListView, true);
      WaitFor([&] { return dlg.m_tabs.m_pCurrentView != before && dlg.m_tabs.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos; }, 30000);
      runs.push_back(Measure(dlg, "square.swf", [&] { dlg.m_tabs.OpenTabForPage(otherGame, dlg.m_pListView, true); }));
      CloseCurrentTab(dlg);
      CloseCurrentTab(dlg);
    }
    if (g_only.empty()) Print("second game right after a first, new tabs", runs);
  });
}

// The portal unreachable at start: the home view shows the offline page with the downloaded
// games, and a click on one opens its play page in a new tab.
TEST_F(PlayWaysBench, AGameOnTheOfflineHomePage) {
  const char* what = "downloaded game on the offline home page, new tab";
  if (!g_only.empty() && std::string(what).find(g_only) == std::string::npos) return;
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  WriteSquareGames(app);
  CGameList games;
  games.SetPath(app.dir + "/local/gamelocal.xml");
  games.Add("square", app.dir + "/flash/a/square.swf");
  ASSERT_TRUE(games.Save());
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  RunWindow(app.dir, "http://127.0.0.1:" + std::to_string(port), [&](CMainDlg& dlg) {
    std::vector<Timing> runs;
    for (int i = 0; i < g_runs; ++i) {
      ShowHomeTab(dlg);
      if (!WaitFor([&] { return Eval(*dlg.m_pHomeView, "String(!!document.querySelector('#games a.game'))") == "true"; }, 30000))
        break;
      if (!PreparedReady(dlg)) break;
      runs.push_back(Measure(dlg, "square.swf", [&] { ClickElement(dlg.m_pHomeView, "#games a.game", Run); }));
      CloseCurrentTab(dlg);
    }
    Print(what, runs);
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_runs = std::max(1, atoi(argv[1]));
  if (argc > 2) g_only = argv[2];
  return RUN_ALL_TESTS();
}
