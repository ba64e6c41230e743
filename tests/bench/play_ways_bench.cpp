// How long a game takes from the user's action to its first frame on screen, against the target
// of 0.8 s, for every way the main window opens one: a downloaded game from the left pane (a new
// tab), a game link on a portal page (the same view, or a new tab), a downloaded game in the home
// view, a game on the offline home page (the portal unreachable at start), and a second game
// opened right after a first. The real main window runs in this program over a temporary AppDir
// and a copy of the demo portal that also serves the game; links are clicked with the real
// pointer. Each case prints the median and best of its runs (5 unless a number is given), the
// median's ratio to the target, its phases and the load average. The phases: the play page's
// view shown in the content area, then, inside the shown document when it is a prepared one, the
// page's writing begun, the document emptied, the page written, the player asked to play its movie, its wait for sound (when it
// waits), the movie's fetch asked and answered, the movie read (the player's metadata), and the
// first frame on screen. A gtest program only to
// reuse the main window's test harness; run it through tests/bench/play_page_bench.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library/game_list.h"
#include "player/play_page.h"
#include "tests/gui/player_swf.h"
#include "tests/support/files.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/net_test_util.h"

namespace {

constexpr double kTargetSeconds = 0.8;
int g_runs = 5;

using Clock = std::chrono::steady_clock;

// The steps inside the shown document that the recorder below marks, in their order.
const char* const kSteps[] = {"asked", "opened", "written", "player", "audio", "fetch", "fetched", "parsed"};
constexpr size_t kStepCount = std::size(kSteps);

// One run: seconds from the action to the play page's view shown, to each step inside the
// document (when the view was a prepared one; -1 otherwise) and to the first frame; -1 for what
// did not happen within the limits. `prepared`: the view shown was the prepared one.
struct Timing {
  double shown = -1, frame = -1;
  double steps[kStepCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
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

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void Print(const std::string& what, const std::vector<Timing>& runs) {
  std::vector<double> shown, frame, steps[kStepCount];
  int prepared = 0;
  for (const Timing& r : runs) {
    if (r.frame < 0) continue;
    shown.push_back(r.shown);
    frame.push_back(r.frame);
    prepared += r.prepared;
    for (size_t i = 0; i < kStepCount; ++i)
      if (r.steps[i] >= 0) steps[i].push_back(r.steps[i]);
  }
  if (frame.empty()) {
    printf("%s: no run showed the game (load %.1f)\n", what.c_str(), LoadAverage());
    fflush(stdout);
    return;
  }
  double median = Median(frame);
  std::string inside;
  for (size_t i = 0; i < kStepCount; ++i)
    if (!steps[i].empty()) inside += std::string(", ") + kSteps[i] + " " + std::to_string(Median(steps[i])).substr(0, 4);
  printf("%s: first frame %.2f s (median of %zu, best %.2f s), ratio %.2f to %.1f s; phases (s from the action): "
         "view shown %.2f%s, frame %.2f; prepared view used %d of %zu; load %.1f\n",
         what.c_str(), median, frame.size(), *std::min_element(frame.begin(), frame.end()), median / kTargetSeconds,
         kTargetSeconds, Median(shown), inside.c_str(), median, prepared, frame.size(), LoadAverage());
  fflush(stdout);
}

// Marks, in a prepared document that is to show a play page, the wall-clock time of each step of
// the player's start on the page's movie (window.vmSteps). The document keeps its window when the
// page is written into it, so the marks and the wrapped fetch stay; the events of the player's
// element are heard on the element itself, since the document's listeners are dropped.
const char kRecorder[] = R"JS(
(function () {
  if (window.vmSteps) return 'ok';
  var steps = window.vmSteps = {};
  function mark(k) { if (!(k in steps)) steps[k] = performance.timeOrigin + performance.now(); }
  new MutationObserver(function (records) {
    records.forEach(function (r) {
      r.addedNodes.forEach(function (n) {
        if (!(n instanceof Element)) return;
        if (n.matches('embed, object') || n.querySelector('embed, object')) mark('written');
        var player = /^RUFFLE-/.test(n.nodeName) ? n : n.querySelector('ruffle-embed, ruffle-object');
        if (!player) return;
        mark('player');
        player.addEventListener('loadedmetadata', function () { mark('parsed'); });
      });
    });
  }).observe(document, {childList: true, subtree: true});
  // The page is put in by document.open() and write(); the player waits 200 ms for its sound to
  // start when the engine has not started it by itself.
  var open = Document.prototype.open;
  document.open = function () {
    mark('asked');
    var opened = open.apply(this, arguments);
    mark('opened');
    return opened;
  };
  var setTimeout = window.setTimeout;
  window.setTimeout = function (f, ms) {
    if (ms === 200 && 'player' in steps) mark('audio');
    return setTimeout.apply(this, arguments);
  };
  var fetch = window.fetch;
  window.fetch = function (input) {
    var answer = fetch.apply(this, arguments);
    if (/\.swf/i.test(String(input && input.url || input))) {
      mark('fetch');
      answer.then(function () { mark('fetched'); });
    }
    return answer;
  };
  return 'ok';
})()
)JS";

class PlayWaysBench : public MainWindowTest {
 protected:
  // Waits until the views are prepared for the next play page and the one after, each with its
  // player started.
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

  // Times `action` until a play page's view other than `before` is shown and its game's stage is
  // on screen.
  static Timing Measure(CMainDlg& dlg, const std::function<void()>& action) {
    CHtmlViewEx* before = dlg.m_tabs.m_pCurrentView;
    CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
    if (prepared) Eval(*prepared, kRecorder);
    Timing run;
    const Clock::time_point start = Clock::now();
    const double startMs = WallMs();
    action();
    auto showsPlayPage = [&] {
      CHtmlViewEx* v = dlg.m_tabs.m_pCurrentView;
      return v && v != before && v->GetLocationURL().find("/flash/play") != std::string::npos;
    };
    if (!WaitFor(showsPlayPage, 30000)) return run;
    run.shown = std::chrono::duration<double>(Clock::now() - start).count();
    CHtmlViewEx* view = dlg.m_tabs.m_pCurrentView;
    run.prepared = view == prepared;
    if (!WaitFor([&] { return dlg.m_tabs.m_pCurrentView == view && ColourOnScreen(*view, page_test::kStageColour) > 10000; }, 30000))
      return run;
    run.frame = std::chrono::duration<double>(Clock::now() - start).count();
    if (run.prepared)
      for (size_t i = 0; i < kStepCount; ++i) {
        std::string at = Eval(*view, std::string("String(window.vmSteps && window.vmSteps['") + kSteps[i] + "'] || '')");
        if (!at.empty()) run.steps[i] = (std::stod(at) - startMs) / 1000;
      }
    return run;
  }

  // Closes the tab shown (a play page's new tab).
  static void CloseCurrentTab(CMainDlg& dlg) {
    int index = dlg.m_tabBrowser.GetCurSel();
    if (index > 0) dlg.m_tabs.CloseTab(index);
  }

  // Goes back from the play page shown in the home view's tab to the home view's page.
  static void BackToHome(CMainDlg& dlg, const std::string& home) {
    if (CHtmlViewEx* v = dlg.m_tabs.m_pCurrentView; v && v != dlg.m_pHomeView)
      webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(v)));
    WaitFor([&] { return dlg.m_tabs.m_pCurrentView == dlg.m_pHomeView && Loaded(*dlg.m_pHomeView, home); }, 30000);
  }

  static void ShowHomeTab(CMainDlg& dlg) {
    dlg.m_tabBrowser.SetCurSel(0);
    dlg.m_tabs.ShowSelectedTab();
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
  std::ofstream(portalRoot.path + "/d/square.swf", std::ios::binary) << page_test::MakeMovingSquareSwf();
  PortalServer portal(portalRoot.path);
  const std::string home = portal.BaseUrl() + "/indexs.html";
  const std::string localGame = FileUri(app.dir + "/flash/a/square.swf");
  const std::string otherGame = FileUri(app.dir + "/flash/b/square.swf");
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // The links a portal page has to a game on the web: in the page's own view and in a new tab.
    auto addLinks = [&] {
      Eval(*dlg.m_pHomeView,
           "for (const [id, target] of [['vm-same', ''], ['vm-tab', '_blank']]) {"
           " if (document.getElementById(id)) continue;"
           " const a = document.createElement('a'); a.id = id; a.href = '/d/square.swf'; a.target = target;"
           " a.textContent = 'square ' + id; a.style = 'position:fixed;left:' + (id == 'vm-tab' ? 220 : 20) +"
           " 'px;top:20px;font-size:30px;background:#fff;z-index:99';"
           " document.body.appendChild(a); } 'ok'");
    };
    auto click = [&](const char* selector) { ClickElement(dlg.m_pHomeView, selector, Run); };
    struct Way {
      const char* what;
      std::function<void()> setUp, action, tearDown;
    };
    const std::vector<Way> ways = {
        {"downloaded game from the left pane, new tab", [] {},
         [&] { dlg.m_tabs.OpenTabForPage(localGame, dlg.m_pListView, true); }, [&] { CloseCurrentTab(dlg); }},
        {"game link on a portal page, same view", addLinks, [&] { click("#vm-same"); },
         [&] { BackToHome(dlg, home); }},
        {"game link on a portal page, new tab", addLinks, [&] { click("#vm-tab"); }, [&] { CloseCurrentTab(dlg); }},
        {"downloaded game in the home view", [] {}, [&] { dlg.m_pHomeView->Navigate(localGame); },
         [&] { BackToHome(dlg, home); }},
    };
    for (const Way& way : ways) {
      std::vector<Timing> runs;
      for (int i = 0; i < g_runs; ++i) {
        ShowHomeTab(dlg);
        WaitFor([&] { return Loaded(*dlg.m_tabs.m_pCurrentView, home); }, 30000);
        if (!PreparedReady(dlg)) break;
        way.setUp();
        runs.push_back(Measure(dlg, way.action));
        way.tearDown();
      }
      Print(way.what, runs);
    }
    // Two games one right after the other: the second is timed from its own action, taken as soon
    // as the first game's view is shown.
    std::vector<Timing> runs;
    for (int i = 0; i < g_runs; ++i) {
      if (!PreparedReady(dlg)) break;
      CHtmlViewEx* before = dlg.m_tabs.m_pCurrentView;
      dlg.m_tabs.OpenTabForPage(localGame, dlg.m_pListView, true);
      WaitFor([&] { return dlg.m_tabs.m_pCurrentView != before && dlg.m_tabs.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos; }, 30000);
      runs.push_back(Measure(dlg, [&] { dlg.m_tabs.OpenTabForPage(otherGame, dlg.m_pListView, true); }));
      CloseCurrentTab(dlg);
      CloseCurrentTab(dlg);
    }
    Print("second game right after a first, new tabs", runs);
  });
}

// The portal unreachable at start: the home view shows the offline page with the downloaded
// games, and a click on one opens its play page in a new tab.
TEST_F(PlayWaysBench, AGameOnTheOfflineHomePage) {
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
      runs.push_back(Measure(dlg, [&] { ClickElement(dlg.m_pHomeView, "#games a.game", Run); }));
      CloseCurrentTab(dlg);
    }
    Print("downloaded game on the offline home page, new tab", runs);
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_runs = std::max(1, atoi(argv[1]));
  return RUN_ALL_TESTS();
}
