// The window started while the portal cannot be reached: each portal surface shows its own quiet
// page, the home view and a tab the user opens the downloaded games, one of which plays in a tab;
// when the portal comes up, every surface and that tab show their real pages again by themselves
// and the playing tab stays.
#include <gtest/gtest.h>

#include "app/offline_pages.h"
#include "library/game_list.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/net_test_util.h"

namespace {

std::vector<CHtmlViewEx*> PortalSurfaces(CMainDlg& dlg) {
  return {dlg.m_pTopRightView, dlg.m_pSearchView, dlg.m_pHomeView, dlg.m_pLoginView};
}

std::string Location(CHtmlViewEx* view) { return view->GetLocationURL(); }

// Every portal surface shows its own page, in the page's language, in place of the engine's.
void ExpectOfflinePages(CMainDlg& dlg) {
  for (CHtmlViewEx* view : PortalSurfaces(dlg)) {
    SCOPED_TRACE(view->m_nKind);
    ASSERT_TRUE(WaitFor([&] { return view->ShowsPageInPlaceOfError(); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return Eval(*view, "document.documentElement.lang") == "zh-CN"; }, 30000));
    // The view keeps its address: a reload or a retry asks the portal again.
    EXPECT_EQ(Location(view), view->m_strHome);
  }
}

}  // namespace

TEST_F(MainWindowTest, StartsWithoutThePortalPlaysADownloadedGameAndTakesThePortalBack) {
  TempAppDir app;
  UsePlayerIn(app);
  const std::string game = app.dir + "/flash/qiqiu.swf";
  fs::copy_file(PortalServer::DefaultRoot() + "/d/12/qiqiu.swf", game);
  CGameList games;
  games.SetPath(app.dir + "/local/gamelocal.xml");
  games.Add("彩虹气球", game);
  games.Add("<img src=x onerror=alert(1)>&", app.dir + "/flash/none#1.swf");
  ASSERT_TRUE(games.Save());

  // A port nobody listens on yet; the portal comes up there later.
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::unique_ptr<PortalServer> portal;

  RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    ExpectOfflinePages(dlg);
    CHtmlViewEx* home = dlg.m_pHomeView;
    EXPECT_TRUE(dlg.m_offline.Unreached());
    // The left pane's portal sections show a note instead of the portal's frames.
    EXPECT_TRUE(WaitFor([&] {
      return Eval(*dlg.m_pListView, "String(!document.querySelector('iframe') && document.querySelectorAll('p.offline').length == 2)") == "true";
    }, 30000));
    EXPECT_EQ(Eval(*home, "document.getElementById('retry').textContent"), "重试");
    EXPECT_EQ(Eval(*home, "document.getElementById('retry').getAttribute('href')"), base + "/indexs.html");
    // Both games are links; the odd name is text, never markup.
    EXPECT_EQ(Eval(*home, "String(document.querySelectorAll('#games a.game').length)"), "2");
    EXPECT_EQ(Eval(*home, "String(document.querySelectorAll('#games img').length)"), "0");
    EXPECT_EQ(Eval(*home, "document.querySelectorAll('#games a.game')[1].textContent"), "<img src=x onerror=alert(1)>&");
    // A picture for the eye; nothing tells when the page's frame has reached the screen.
    Settle(1000);
    Run("import -window root /tmp/vm-offline-home.png");

    // A tab the user opens on a portal page shows the same page, titled, and tries that page again.
    const std::string listing = base + "/qipaihtml/indexs.html";
    CHtmlViewEx* tab = dlg.m_tabs.OpenUrlInTab(listing);
    ASSERT_TRUE(WaitFor([&] { return tab->ShowsPageInPlaceOfError(); }, 30000)) << "the tab shows the engine's page";
    EXPECT_TRUE(WaitFor([&] { return tab->m_strTitle == "无法连接游戏大厅"; }, 30000)) << tab->m_strTitle;
    const std::vector<CHtmlViewEx*> views = dlg.m_tabs.TabViews();
    const int tabIndex = static_cast<int>(std::find(views.begin(), views.end(), tab) - views.begin());
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemText(tabIndex) == "无法连接游戏大厅"; }, 5000))
        << "tab caption: \"" << dlg.m_tabBrowser.GetItemText(tabIndex) << "\"";
    EXPECT_EQ(Eval(*tab, "document.documentElement.lang"), "zh-CN");
    EXPECT_EQ(Eval(*tab, "document.getElementById('retry').getAttribute('href')"), listing);
    EXPECT_EQ(Eval(*tab, "String(document.querySelectorAll('#games a.game').length)"), "2");
    EXPECT_EQ(Location(tab), listing);

    // A downloaded game plays from the offline home page, in a tab of its own.
    const int tabs = dlg.m_tabBrowser.GetItemCount();
    auto playing = [&] {
      return dlg.m_tabs.m_pCurrentView && dlg.m_tabs.m_pCurrentView != home &&
             Location(dlg.m_tabs.m_pCurrentView).find("/flash/play") != std::string::npos;
    };
    Press(home, "#games a.game", [&] { return dlg.m_tabBrowser.GetItemCount() > tabs; },
          [](const std::string& cmd) { return Run(cmd); });
    ASSERT_TRUE(WaitFor(playing, 60000)) << "shown: " << (dlg.m_tabs.m_pCurrentView ? Location(dlg.m_tabs.m_pCurrentView) : "nothing");
    CHtmlViewEx* play = dlg.m_tabs.m_pCurrentView;
    const std::string playPage = Location(play);
    ASSERT_TRUE(WaitFor([&] { return play->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 90000));
    EXPECT_TRUE(home->ShowsPageInPlaceOfError()) << "the home view keeps its offline page";

    // The portal comes up: within the next try every surface shows its real page by itself.
    const unsigned waitMs = dlg.m_offline.NextRetryDelayMs() + 30000;
    portal = std::make_unique<PortalServer>("", port);
    ASSERT_TRUE(portal->Started());
    for (CHtmlViewEx* view : PortalSurfaces(dlg)) {
      SCOPED_TRACE(view->m_nKind);
      EXPECT_TRUE(WaitFor([&] { return !view->ShowsPageInPlaceOfError() && view->HasShownADocument(); }, waitMs));
    }
    // The window hears of the answer through a posted message, a moment after the pages show.
    EXPECT_TRUE(WaitFor([&] { return !dlg.m_offline.Unreached(); }, 30000));
    EXPECT_TRUE(WaitFor([&] {
      return Eval(*dlg.m_pListView, "String(document.querySelectorAll('iframe').length == 2 && !document.querySelector('p.offline'))") == "true";
    }, 30000));
    EXPECT_TRUE(WaitFor([&] { return home->m_strTitle != "" && home->m_strTitle != "无法连接游戏大厅"; }, 30000));
    // The left pane's frames are in its page before their requests reach the portal. The update
    // check, which found no portal at start, asks it again.
    for (const char* path : {"/indexs.html", "/rtop.html", "/lsearch.html", "/home/loginstatus.php", "/soft/left_flash.htm",
                             "/update/update.ini"})
      EXPECT_TRUE(WaitFor([&] {
        std::vector<std::string> asked = portal->RequestedPaths();
        return std::find(asked.begin(), asked.end(), path) != asked.end();
      }, 30000)) << path;
    // The tab the user opened is left as it was; the one on its offline page shows its own page.
    EXPECT_EQ(Location(play), playPage);
    EXPECT_TRUE(WaitFor([&] { return !tab->ShowsPageInPlaceOfError() && tab->m_strTitle == "棋牌游戏 - Velmorant 小游戏"; }, 30000))
        << tab->m_strTitle;
    EXPECT_EQ(Location(tab), listing);
  });
}

// The portal is still down at the first and the second try: the window keeps asking, each time
// a little later, and takes the portal back when it comes up after them.
TEST_F(MainWindowTest, KeepsAskingWhileThePortalStaysDownAndTakesItBackLater) {
  TempAppDir app;
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  std::unique_ptr<PortalServer> portal;
  RunWindow(
      app.dir, base,
      [&](CMainDlg& dlg) {
        ASSERT_TRUE(WaitFor([&] { return dlg.m_offline.Unreached(); }, 30000));
        ASSERT_TRUE(WaitFor([&] { return dlg.m_offline.Retries() >= 2; }, 30000)) << "tries: " << dlg.m_offline.Retries();
        EXPECT_TRUE(dlg.m_offline.Unreached());
        portal = std::make_unique<PortalServer>("", port);
        ASSERT_TRUE(portal->Started());
        const unsigned waitMs = dlg.m_offline.NextRetryDelayMs() + 30000;
        EXPECT_TRUE(WaitFor([&] { return !dlg.m_offline.Unreached(); }, waitMs)) << "tries: " << dlg.m_offline.Retries();
        for (CHtmlViewEx* view : PortalSurfaces(dlg)) {
          SCOPED_TRACE(view->m_nKind);
          EXPECT_TRUE(WaitFor([&] { return !view->ShowsPageInPlaceOfError() && view->HasShownADocument(); }, 30000));
        }
      },
      true, [](CMainDlg& dlg) { dlg.m_offline.SetFirstRetryDelayMs(1000); });
}

TEST_F(MainWindowTest, AServerErrorOnTheStartAddressesGivesTheOfflinePages) {
  TempAppDir app;
  DownloadServer server;
  ASSERT_TRUE(server.Started());
  // Every address under this base answers 503 with a page of its own.
  RunWindow(app.dir, server.BaseUrl() + "/status/503", [&](CMainDlg& dlg) {
    ExpectOfflinePages(dlg);
    EXPECT_EQ(Eval(*dlg.m_pHomeView, "document.body.textContent").find("error page"), std::string::npos);
    EXPECT_NE(Eval(*dlg.m_pHomeView, "document.body.textContent").find("还没有下载的游戏"), std::string::npos);
  });
}
