// How long a play page takes from navigation to the first frame of a game on screen, against the
// target of 0.8 s. Two cases: the first play page after start-up (a program that has shown no
// game yet: each run is a new copy of this program, started with --first-only, with the client's
// renderer), and a later one, for each of the player's renderers (the client uses the one set in
// page_support.cpp). Each later run is a new view loading a generated movie from the game folder,
// after one page has played in this program: either with a web process of its own (a new tab)
// or sharing the process of a view that stays open. Prints the median and best of a few runs and
// the median's ratio to the target.
#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "settings/settings.h"
#include "browser/play_page.h"
#include "tests/gui/player_harness.h"
#include "tests/gui/player_swf.h"

namespace fs = std::filesystem;
using namespace page_test;

namespace {

constexpr double kTargetSeconds = 0.8;

// Seconds from the start of the load to a picture showing the game's stage, or -1. With
// `related` the page opens in a view sharing that view's web process (a later tab).
double FirstFrame(const std::string& appDir, const std::string& page, const std::string& game,
                  WebKitWebView* related) {
  PageWindow win(appDir, Scripts::Content, 400, 300, related);
  // As the client's views are: the games' scheme serves a view only the game it was told of.
  PageSupportSetGameOfView(win.View(), game);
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
  bool shown = PumpUntil(
      [&] {
        cairo_surface_t* s = win.Snapshot();
        bool seen = FindColour(s, kStageColour).count > 10000;
        if (s) cairo_surface_destroy(s);
        if (!seen) PumpFor(20);
        return seen;
      },
      30000);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (getenv("VM_BENCH_PROFILE")) printf("  %s\n", win.Run("const t = performance.timing; let out = (window.__t || []).join(' ') + ' now=' + performance.now().toFixed(0) + ' domInteractive=' + (t.domInteractive - t.navigationStart) + ' load=' + (t.loadEventEnd - t.navigationStart); for (const e of performance.getEntriesByType('resource')) out += ' | ' + e.name.split('/').pop() + ' ' + e.startTime.toFixed(0) + '-' + e.responseEnd.toFixed(0); return out;").c_str());
  return shown ? seconds : -1;
}

// EXPERIMENT: a document prepared at the page's address with the player running a blank movie;
// the play page's text is then written into it.
double FirstFramePrepared(const std::string& appDir, const std::string& page, const std::string& game,
                          WebKitWebView* related) {
  PageWindow win(appDir, Scripts::Content, 400, 300, related);
  PageSupportSetGameOfView(win.View(), game);
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  const char* blank = "<html><body><embed src=\"data:application/x-shockwave-flash;base64,RldTChEAAAAAAAwBAEAAAAA=\" width=1 height=1 type=\"application/x-shockwave-flash\"></embed></body></html>";
  webkit_web_view_load_alternate_html(win.View(), blank, uri, uri);
  g_free(uri);
  bool ready = PumpUntil([&] {
    std::string r = win.Run("const e = document.querySelector('ruffle-embed'); return e ? String(e.readyState) : 'none';");
    if (r != "2") PumpFor(50);
    return r == "2";
  }, 30000);
  if (!ready) return -2;
  std::ifstream in(page, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto start = std::chrono::steady_clock::now();
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "text", "s", text.str().c_str());
  webkit_web_view_call_async_javascript_function(win.View(), "document.open(); document.write(text); document.close();", -1,
                                                g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  bool shown = PumpUntil(
      [&] {
        cairo_surface_t* s = win.Snapshot();
        bool seen = FindColour(s, kStageColour).count > 10000;
        if (s) cairo_surface_destroy(s);
        if (!seen) PumpFor(20);
        return seen;
      },
      30000);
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
  if (!firstOnly) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      double t = FirstAfterStartUp();
      if (t < 0) {
        printf("play page (first after start-up): the game did not show within 30 s\n");
        status = 1;
        break;
      }
      times.push_back(t);
    }
    if (!times.empty()) PrintFigure("play page (first after start-up, client's renderer, own web process)", times);
  }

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
  std::string page = MakePlayPage(game);

  // The first play page of this program: printed alone when asked for, else the start that
  // makes every page after it a later one.
  double first = FirstFrame(pattern, page, game, nullptr);
  if (firstOnly) {
    printf("%.3f\n", first);
    fs::remove_all(app);
    return first < 0 ? 1 : 0;
  }

  PageWindow host(pattern, Scripts::Content);  // the process later tabs share
  host.Load("about:blank");
  if (getenv("VM_BENCH_PREPARED")) {
    for (int i = 0; i < runs; ++i) printf("prepared: %.3f\n", FirstFramePrepared(pattern, page, game, host.View()));
    return 0;
  }
  for (const char* renderer : {"canvas", "wgpu-webgl"}) {
    PageSupportSetRenderer(renderer);
    for (bool shared : {false, true}) {
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) {
        double t = FirstFrame(pattern, page, game, shared ? host.View() : nullptr);
        if (t < 0) {
          printf("play page (%s): the game did not show within 30 s\n", renderer);
          status = 1;
          break;
        }
        times.push_back(t);
      }
      if (times.empty()) continue;
      std::string what = std::string("play page (later, ") + renderer + ", " +
                         (shared ? "shared web process" : "own web process") + ")";
      PrintFigure(what.c_str(), times);
    }
  }
  fs::remove_all(app);
  return status;
}
