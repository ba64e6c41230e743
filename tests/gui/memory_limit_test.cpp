// A page that keeps allocating: past the web-process memory limit, and not far past it, its
// process is ended, its tab shows a notice with a reload button, and the window, its chrome and
// the other tabs live on.
// A program of its own, because the limit is given (small, so that the machine is spared) before
// the first view of the process is made.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/main_window_harness.h"
#include "platform/gui/web_context.h"

namespace {

// The memory a process holds of its own (anonymous pages, where a page's arrays live), in MB;
// 0 once it is gone.
unsigned long OwnMemoryMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  unsigned long kb = 0;
  while (in >> key) {
    if (key == "Anonymous:" && in >> kb) return kb / 1024;
    in.ignore(1 << 16, '\n');
  }
  return 0;
}

TEST(WebProcessMemoryLimit, AQuarterOfTheMachineAndNeverLittle) {
  EXPECT_EQ(WebProcessMemoryLimitMb(24 * 1024), 6u * 1024);
  EXPECT_EQ(WebProcessMemoryLimitMb(2 * 1024), kMinWebProcessMemoryMb);
  EXPECT_EQ(WebProcessMemoryLimitMb(0), kMinWebProcessMemoryMb);
}

TEST_F(MainWindowTest, RunawayTabIsEndedAndShowsANoticeTheRestLivesOn) {
  setenv("VELMORANT_WEB_MEMORY_LIMIT_MB", "700", 1);
  ASSERT_EQ(VmWebProcessMemoryLimitMb(), 700u);
  WarningLog log;
  // The page allocates once per run (the flag in its local storage has a name of this run's own),
  // so that the reloaded page stays calm.
  const std::string once = "hogged" + std::to_string(getpid()) + "_" + std::to_string(g_get_real_time());
  TempSite site({
      {"hog.html", "<html><head><title>hog</title></head><body>hog<script>var keep = [];"
                   "if (!localStorage." + once + ") { localStorage." + once + " = 1;"
                   " setInterval(function() { keep.push(new Float64Array(1 << 20).fill(1)); }, 50); }"
                   "</script></body></html>"},
      {"calm.html", "<html><head><title>calm</title></head><body>calm</body></html>"},
  });
  PortalServer pages(site.Dir());
  ASSERT_TRUE(pages.Started());
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx* calm = dlg.m_tabs.OpenUrlInTab(pages.BaseUrl() + "/calm.html");
    CHtmlViewEx* hog = dlg.m_tabs.OpenUrlInTab(pages.BaseUrl() + "/hog.html");
    // The most each web process held while the page kept allocating, looked at all along: the
    // largest is the page's, at about the moment it was ended.
    std::map<pid_t, unsigned long> most;
    ASSERT_TRUE(WaitFor([&] {
      for (pid_t pid : OwnWebProcesses()) most[pid] = std::max(most[pid], OwnMemoryMb(pid));
      return log.Count(" went over its memory limit; a notice is shown") == 1;
    }, 90000));
    unsigned long peak = 0;
    for (const auto& [pid, mb] : most) peak = std::max(peak, mb);
    // The page grows by about 160 MB a second: the client's limit (not the engine's own, some
    // gigabytes) ended it, and soon after it was passed.
    EXPECT_GE(peak, 600u) << "the page grew up to about the limit";
    EXPECT_LT(peak, 700u + 350u) << "the process was ended not far past its limit";
    EXPECT_TRUE(WaitFor([&] { return Eval(*hog, "String(!!document.getElementById('reload'))") == "true"; }));
    EXPECT_EQ(hog->GetLocationURL(), pages.BaseUrl() + "/hog.html");
    EXPECT_EQ(Eval(*calm, "document.title"), "calm");
    EXPECT_EQ(Eval(*dlg.m_pTopView, "document.title"), "工具栏");
    EXPECT_TRUE(dlg.m_pHomeView->HasHtmlDocument());
    // The button loads the page again.
    Eval(*hog, "document.getElementById('reload').click(), 'clicked'");
    EXPECT_TRUE(WaitFor([&] { return Eval(*hog, "document.title") == "hog"; }));
  });
  EXPECT_TRUE(up);
}

}  // namespace
