// How long a play page takes from navigation to the first frame of a game on screen, against the
// target of 0.8 s, as the client shows it: in a view prepared at an idle moment (the player
// started on an empty movie, player/prepared_play_page.h) into which the written page is
// put. Two cases: the first play page after start-up (each run a new copy of this program,
// started with --first-only: a view standing for the home view's process, a prepared view
// related to it, ready, then the page) and a later one (in this program, after a page has
// played: a new prepared view each time, as the client prepares one after each play page).
// For comparison, the same page loaded as a new document, in a view with a web process of its
// own or sharing one (every renderer with VM_BENCH_ALL_RENDERERS=1). Prints the median and best
// of a few runs and the median's ratio to the target.
#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "settings/settings.h"
#include "player/play_page.h"
#include "player/prepared_play_page.h"
#include "tests/gui/player_harness.h"
#include "tests/gui/player_swf.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

constexpr double kTargetSeconds = 0.8;

// Whether the game's stage shows in the view within 30 s.
bool WaitForStage(PageWindow& win) {
  return PumpUntil(
      [&] {
        cairo_surface_t* s = win.Snapshot();
        bool seen = FindColour(s, kStageColour).count > 10000;
        if (s) cairo_surface_destroy(s);
        if (!seen) PumpFor(20);
        return seen;
      },
      30000);
}

// Seconds from the start of the load to a picture showing the game's stage, or -1. With
// `related` the page opens in a view sharing that view's web process (a later tab).
double FirstFrame(const std::string& appDir, const std::string& page, const std::string& game,
                  PageWindow* related) {
  PageWindow win(appDir, Scripts::Content, 400, 300, related);
  // As the client's views are: the games' scheme serves a view only the game it was told of.
  GameSchemeSetGameOfView(win.Html(), game);
  // VM_BENCH_PROFILE=1 prints, for each run, when (ms after the navigation started) the page
  // fetched the player's code, compiled and instantiated it, and fetched the game.
  if (getenv("VM_BENCH_PROFILE")) {
    const char* probe = R"JS(
window.__t = [];
function mark(n) { window.__t.push(n + '@' + performance.now().toFixed(0)); }
mark('start');
for (const f of ['instantiate', 'instantiateStreaming', 'compile', 'compileStreaming']) {
  const orig = WebAssembly[f];
  if (!orig) continue;
  WebAssembly[f] = function () { mark(f + '>'); const p = orig.apply(this, arguments); p.then(() => mark(f + '<'), (e) => mark(f + '!' + e)); return p; };
}
const of = window.fetch;
window.fetch = function (u) { const n = String(u && u.url || u).split('/').pop().slice(0, 12); mark('fetch>' + n); const p = of.apply(this, arguments); p.then((r) => { mark('fetch<' + n + ' ' + r.headers.get('content-type')); }); return p; };
document.addEventListener('DOMContentLoaded', () => mark('dcl'));
new MutationObserver((ms) => { for (const m of ms) for (const n of m.addedNodes) if (n.nodeName && n.nodeName.toLowerCase().startsWith('ruffle')) { mark('player-el'); n.addEventListener('loadedmetadata', () => mark('meta')); n.addEventListener('loadeddata', () => mark('data')); } }).observe(document, {subtree: true, childList: true});
)JS";
    WebKitUserScript* us = webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(win.View()), us);
    webkit_user_script_unref(us);
  }
  auto start = std::chrono::steady_clock::now();
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  webkit_web_view_load_uri(win.View(), uri);
  g_free(uri);
  bool shown = WaitForStage(win);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (getenv("VM_BENCH_PROFILE")) printf("  %s\n", win.Run("const t = performance.timing; let out = (window.__t || []).join(' ') + ' now=' + performance.now().toFixed(0) + ' domInteractive=' + (t.domInteractive - t.navigationStart) + ' load=' + (t.loadEventEnd - t.navigationStart); for (const e of performance.getEntriesByType('resource')) out += ' | ' + e.name.split('/').pop() + ' ' + e.startTime.toFixed(0) + '-' + e.responseEnd.toFixed(0); return out;").c_str());
  return shown ? seconds : -1;
}

// Seconds from the navigation (the page written) to the game's stage on screen in a view
// prepared beforehand, or -1; -2 when the prepared view's player did not start.
double FirstFramePrepared(const std::string& appDir, const std::string& game, PageWindow* related) {
  PageWindow win(appDir, Scripts::Content, 400, 300, related);
  // Prepared hidden, as the client's prepared view is; shown when the page goes in.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(win.View()));
  gtk_widget_hide(top);
  const std::string pagePath = NextPlayPagePath();
  PreparedPlayPageLoad(win.Html(), pagePath);
  bool ready = PumpUntil(
      [&] {
        std::string r = win.Run("const e = document.querySelector('ruffle-embed'); return e ? String(e.readyState) : 'none';");
        if (r != "2") PumpFor(50);
        return r == "2";
      },
      60000);
  if (!ready) return -2;
  auto start = std::chrono::steady_clock::now();
  std::optional<PlayPage> page = MakePlayPage(game);
  GameSchemeSetGameOfView(win.Html(), game);
  if (!page || page->path != pagePath) return -1;
  gtk_widget_show(top);
  PreparedPlayPageShow(win.Html(), page->text, page->path);
  bool shown = WaitForStage(win);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return shown ? seconds : -1;
}

void PrintFigure(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  double median = times[times.size() / 2];
  printf("%s: navigation to first frame %.2f s (median of %zu, best %.2f s); target %.1f s, ratio %.2f\n", what,
         median, times.size(), times.front(), kTargetSeconds, median / kTargetSeconds);
  fflush(stdout);
}

// The first play page after start-up, each in a new copy of this program (run directly, no
// shell): its seconds, or -1.
double FirstAfterStartUp() {
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), const_cast<char*>("--first-only"), nullptr};
  gchar* out = nullptr;
  gint wait = 0;
  if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr, &wait,
                    nullptr))
    return -1;
  // The figure is the last line; a profile (VM_BENCH_PROFILE) comes before it and is passed on.
  double seconds = -1;
  std::istringstream lines(out ? out : "");
  g_free(out);
  for (std::string line; std::getline(lines, line);) {
    if (sscanf(line.c_str(), "%lf", &seconds) != 1) {
      printf("%s\n", line.c_str());
      seconds = -1;
    }
  }
  return g_spawn_check_wait_status(wait, nullptr) ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool firstOnly = argc > 1 && strcmp(argv[1], "--first-only") == 0;
  int runs = !firstOnly && argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  int status = 0;
  // Collects the runs of one case and prints its figure; false when a run failed.
  auto measure = [&](const std::string& what, const std::function<double()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      double t = run();
      if (t < 0) {
        printf("%s: the game did not show within 30 s\n", what.c_str());
        status = 1;
        break;
      }
      times.push_back(t);
    }
    if (!times.empty()) PrintFigure(what.c_str(), times);
  };
  if (!firstOnly) measure("play page (first after start-up, prepared view)", FirstAfterStartUp);

  std::string pattern = (fs::temp_directory_path() / "vm-playbench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  fs::path app(pattern);
  fs::path package = fs::path(VM_TEST_SOURCE_DIR) / "third_party/player/node_modules/@ruffle-rs/ruffle";
  if (!fs::exists(package / "ruffle.js")) {
    fprintf(stderr, "play page bench: the player package is missing (run scripts/setup)\n");
    return 1;
  }
  fs::create_directory_symlink(package, app / "player");
  fs::create_directories(app / "flash" / "d");
  std::ofstream(app / "flash" / "d" / "square.swf", std::ios::binary) << MakeMovingSquareSwf();
  AppDir = pattern;
  Context(pattern);
  const std::string game = pattern + "/flash/d/square.swf";

  // The home view's process, which the client's tabs and its prepared view share.
  PageWindow host(pattern, Scripts::Content);
  host.Load("about:blank");

  // The first play page of this program: printed alone when asked for, else the start that
  // makes every page after it a later one.
  double first = FirstFramePrepared(pattern, game, &host);
  if (firstOnly) {
    printf("%.3f\n", first);
    fs::remove_all(app);
    return first < 0 ? 1 : 0;
  }
  measure("play page (later, prepared view)", [&] { return FirstFramePrepared(pattern, game, &host); });

  // For comparison: the page loaded as a new document, the player started anew.
  std::vector<const char*> renderers = {"canvas"};
  if (getenv("VM_BENCH_ALL_RENDERERS")) renderers.push_back("wgpu-webgl");
  for (const char* renderer : renderers) {
    GamePlayerSetRenderer(renderer);
    for (bool shared : {false, true}) {
      std::string what = std::string("play page without a prepared view (later, ") + renderer + ", " +
                         (shared ? "shared web process" : "own web process") + ")";
      measure(what, [&] { return FirstFrame(pattern, PlayPagePath(game), game, shared ? &host : nullptr); });
    }
  }
  fs::remove_all(app);
  return status;
}
