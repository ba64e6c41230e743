// How long the left pane takes to show 10,000 favourites: from the start of its (re)load to the
// list in the page and on screen. Prints the median of a few runs and its ratio to the 0.5 s target.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/settings.h"
#include "browser/list_page.h"
#include "platform/encoding.h"
#include "tests/gui/player_harness.h"

namespace fs = std::filesystem;
using namespace page_test;

int main(int argc, char** argv) {
  constexpr int kItems = 10000;
  constexpr double kTargetSeconds = 0.5;
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  std::string pattern = (fs::temp_directory_path() / "vm-panebench.XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  fs::path app(pattern);
  fs::create_directories(app / "local");
  // The pane's style sheet and pictures, as installed: the list's layout depends on them.
  fs::copy(fs::path(VM_TEST_SOURCE_DIR) / "data" / "local", app / "local", fs::copy_options::recursive);
  AppDir = pattern;
  PortalBase = "http://127.0.0.1:9";  // the portal frames fail at once; only the lists count
  LeftPaneSection = 3;
  if (!WriteListPage()) return 1;

  // The favourites file as the system writes it.
  std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>";
  for (int i = 0; i < kItems; ++i) {
    text += "\r\n <item><txt>收藏的游戏 " + std::to_string(i) + "</txt><url><![CDATA[http://127.0.0.1:9/dongzuohtml/" +
            std::to_string(i) + ".html]]></url></item>";
  }
  text += "\r\n</root>";
  std::string bytes;
  Utf8ToGb18030(text, bytes);
  std::ofstream(app / "local" / "gamefavorites.xml", std::ios::binary) << bytes;
  std::ofstream(app / "local" / "gamelocal.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n</root>";

  PageWindow win(pattern, Scripts::LeftPane, 200, 600);
  std::string page = pattern + "/local/list.html";
  win.LoadHtmlFile(page);  // the pane's first load; what is measured is each refresh after it
  std::vector<double> listed, painted;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!win.LoadHtmlFile(page, 30000)) {
      printf("left pane: the page did not load within 30 s\n");
      return 1;
    }
    std::string count = win.Run("return document.querySelectorAll('#gamefavorites li').length;");
    listed.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cairo_surface_t* s = win.Snapshot();
    if (s) cairo_surface_destroy(s);
    painted.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (count != std::to_string(kItems)) {
      printf("left pane: %s items listed instead of %d\n", count.c_str(), kItems);
      return 1;
    }
  }
  // VM_BENCH_PROFILE=1 splits one pass of the page script into its steps (milliseconds): reading
  // the file through the XML object, selecting the items, counting them, reading their texts, and
  // the page's whole get_xml (which adds building the HTML and handing it to the page).
  if (getenv("VM_BENCH_PROFILE")) {
    printf("layout of the list again: %s ms\n",
           win.Run("const el = document.getElementById('gamefavorites'); const h = el.innerHTML; el.innerHTML = '';"
                   "document.body.offsetHeight; const t0 = performance.now(); el.innerHTML = h; document.body.offsetHeight;"
                   "return (performance.now() - t0).toFixed(0);").c_str());
    printf("steps: %s\n", win.Run("let t0 = performance.now(); const d = new ActiveXObject('Msxml.DOMDocument'); d.load('gamefavorites.xml');"
                           "let t1 = performance.now(); const r = d.documentElement; const items = r.selectNodes('item'); let t2 = performance.now();"
                           "const n = r.childNodes.length; let t3 = performance.now(); let s = 0; for (let i = 0; i < n; i++) s += items[i].childNodes[0].text.length + items[i].childNodes[1].text.length;"
                           "let t4 = performance.now(); get_xml('gamefavorites.xml','gamefavorites'); let t5 = performance.now();"
                           "return [t1-t0, t2-t1, t3-t2, t4-t3, t5-t4].map(x => x.toFixed(0)).join(' ');").c_str());
  }
  std::sort(listed.begin(), listed.end());
  std::sort(painted.begin(), painted.end());
  double median = painted[painted.size() / 2];
  printf("left pane, %d favourites: listed %.3f s, on screen %.3f s "
         "(median of %d); target %.1f s, ratio %.2f\n",
         kItems, listed[listed.size() / 2], median, runs, kTargetSeconds, median / kTargetSeconds);
  fs::remove_all(app);
  return 0;
}
