// A page that keeps allocating: past the web-process memory limit its process is ended, its tab
// shows a notice with a reload button, and the window, its chrome and the other tabs live on.
// A program of its own, because the limit is given (small, so that the machine is spared) before
// the first view of the process is made.
#include <gtest/gtest.h>

#include "tests/support/main_window_harness.h"
#include "platform/gui/web_context.h"

namespace {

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
    ASSERT_TRUE(WaitFor([&] { return log.Count(" went over its memory limit; a notice is shown") == 1; }, 90000));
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
