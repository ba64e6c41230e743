// The views prepared for play pages, one for each of the two play page files: made after the six
// surfaces have loaded, with the player started in them; a tab whose page becomes a play page gets
// the view prepared for its file in its place, showing the page as written and playing its game,
// and another one is prepared for that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>

#include "player/play_page.h"
#include "tests/support/main_window_harness.h"
#include "tests/gui/player_swf.h"

namespace {

using page_test::kStageColour;
using page_test::MakeMovingSquareSwf;

// The moving square, as `square.swf` in `folder` of the AppDir.
void WriteSquareGame(const TempAppDir& app, const std::string& folder) {
  fs::create_directories(app.dir + folder);
  std::ofstream(app.dir + folder + "/square.swf", std::ios::binary) << MakeMovingSquareSwf();
}

// An AppDir with the player, the play pages' turn at its start, and the moving square in each of
// `folders` (each tab's player may read its own game only).
void UseGames(const TempAppDir& app, std::initializer_list<const char*> folders) {
  UsePlayerIn(app);
  ResetPlayPageToggle();
  for (const char* folder : folders) WriteSquareGame(app, folder);
}

// The prepared view is ready once its empty movie's player has loaded.
bool PlayerStarted(CHtmlView& view) {
  return Eval(view, "(function(){var e=document.querySelector('ruffle-embed');return String(e&&e.readyState)})()") == "2";
}

}  // namespace

TEST_F(MainWindowTest, APreparedViewShowsTheNextNewTabsPlayPageAndAnotherIsPrepared) {
  TempAppDir app;
  UseGames(app, {"/flash/a", "/flash/b"});
  PortalServer portal;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    for (const char* folder : {"/flash/a", "/flash/b"}) {
      SCOPED_TRACE(folder);
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->HasShownADocument(); }, 30000));
      CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
      const std::string page = NextPlayPagePath();
      EXPECT_EQ(prepared->PreparedPlayPage(), page);
      // Hidden, and yet its player starts.
      EXPECT_FALSE(gtk_widget_get_visible(WidgetOf(prepared)));
      EXPECT_TRUE(WaitFor([&] { return PlayerStarted(*prepared); }, 90000));

      // The game opened from the left pane: a new tab, whose view the prepared one replaces.
      const int tabs = dlg.m_tabBrowser.GetItemCount();
      const std::string game = FileUri(app.dir + folder + "/square.swf");
      CHtmlViewEx* opened = dlg.m_tabs.OpenTabForPage(game, dlg.m_pListView, true);
      ASSERT_NE(opened, nullptr);
      std::weak_ptr<void> openedLife = opened->LifeToken();
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == prepared; }, 10000));
      EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), tabs + 1);
      EXPECT_EQ(TabView(dlg, dlg.m_tabBrowser.GetCurSel()), prepared);
      EXPECT_NE(dlg.m_tabs.m_pPreparedView, prepared);
      EXPECT_EQ(prepared->m_strHome, game);
      EXPECT_EQ(prepared->m_strTitle, "square.swf");
      EXPECT_EQ(prepared->GetLocationURL(), FileUri(page));
      // The page shown is the page written, its embed kept in the markup; the game plays.
      EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*prepared, kStageColour) > 10000; }, 30000));
      std::string body = prepared->GetBodyInnerHTML();
      // (A downloaded game is named by its address in the games' scheme.)
      const std::string movie = std::string("vmflash://local/") + (folder + 7) + "/square.swf";
      EXPECT_NE(body.find("<template><embed src=\"" + movie + "\""), std::string::npos) << body;
      EXPECT_NE(body.find("<ruffle-"), std::string::npos);
      Run(std::string("import -window root /tmp/vm-prepared-play-") + (folder + 7) + ".png");
      // The tab's first view is gone.
      EXPECT_TRUE(WaitFor([&] { return openedLife.expired(); }, 10000));
    }
  });
}

// Two games opened one right after the other (the second as soon as the first's view is shown):
// each goes into a view prepared before it was asked for, one for each play page file, and both
// play, each in its own tab. Views are prepared again for both files afterwards.
TEST_F(MainWindowTest, TwoGamesOpenedRightAfterOneAnotherBothPlayInPreparedViews) {
  TempAppDir app;
  UseGames(app, {"/flash/a", "/flash/b"});
  PortalServer portal;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // Both views have their players started before the first game is asked for.
    CHtmlViewEx* forFirst = nullptr;
    CHtmlViewEx* forSecond = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      forFirst = dlg.m_tabs.m_pPreparedView;
      forSecond = dlg.m_tabs.m_pPreparedAfter;
      return forFirst && forSecond && forFirst->IsPreparedFor(NextPlayPagePath()) &&
             forSecond->IsPreparedFor(PlayPagePathAfterNext()) && PlayerStarted(*forFirst) && PlayerStarted(*forSecond);
    }, 120000));
    const std::string firstPage = NextPlayPagePath();
    const std::string secondPage = PlayPagePathAfterNext();
    const int tabs = dlg.m_tabBrowser.GetItemCount();

    ASSERT_NE(dlg.m_tabs.OpenTabForPage(FileUri(app.dir + "/flash/a/square.swf"), dlg.m_pListView, true), nullptr);
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == forFirst; }, 10000));
    ASSERT_NE(dlg.m_tabs.OpenTabForPage(FileUri(app.dir + "/flash/b/square.swf"), dlg.m_pListView, true), nullptr);
    // (The new tab's own view is shown first, until a play page takes its place.)
    ASSERT_TRUE(WaitFor([&] {
      CHtmlViewEx* shown = dlg.m_tabs.m_pCurrentView;
      return shown && shown != forFirst && shown->GetLocationURL().find("/flash/play") != std::string::npos;
    }, 30000));
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, forSecond) << "the second game did not go into the view prepared for it";
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), tabs + 2);
    EXPECT_EQ(TabView(dlg, tabs), forFirst);
    EXPECT_EQ(TabView(dlg, tabs + 1), forSecond);
    EXPECT_EQ(forFirst->GetLocationURL(), FileUri(firstPage));
    EXPECT_EQ(forSecond->GetLocationURL(), FileUri(secondPage));

    // Both play: the second on screen now, the first when its tab is selected again.
    EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*forSecond, kStageColour) > 10000; }, 30000));
    dlg.m_tabBrowser.SetCurSel(tabs);
    dlg.m_tabs.ShowSelectedTab();
    ASSERT_EQ(dlg.m_tabs.m_pCurrentView, forFirst);
    EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*forFirst, kStageColour) > 10000; }, 30000));
    EXPECT_NE(forFirst->GetBodyInnerHTML().find("vmflash://local/a/square.swf"), std::string::npos);
    EXPECT_NE(forSecond->GetBodyInnerHTML().find("vmflash://local/b/square.swf"), std::string::npos);

    // New views are prepared for both files.
    EXPECT_TRUE(WaitFor([&] {
      CHtmlViewEx* next = dlg.m_tabs.m_pPreparedView;
      CHtmlViewEx* after = dlg.m_tabs.m_pPreparedAfter;
      return next && after && next != forFirst && next != forSecond && after != forFirst && after != forSecond &&
             next->IsPreparedFor(NextPlayPagePath()) && after->IsPreparedFor(PlayPagePathAfterNext());
    }, 60000));
  });
}

// A play page opened in a view that has shown pages (a tab with history, the home view) goes into
// the prepared view, put in front of that view in its tab; the earlier view waits hidden, and the
// user's Back from the play page shows it again at the page it showed. Another view is prepared.
TEST_F(MainWindowTest, BackFromAPlayPageReturnsToThePageBefore) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  WriteSquareGame(app, "/flash/a");
  PortalServer portal;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    for (bool homeView : {false, true}) {
      SCOPED_TRACE(homeView ? "the home view" : "a tab with history");
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->IsPreparedFor(NextPlayPagePath()); }, 60000));
      CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
      // Its life, not its address: a view made later may well be given the same address.
      std::weak_ptr<void> preparedLife = prepared->LifeToken();
      const std::string page = NextPlayPagePath();
      CHtmlViewEx* earlier = dlg.m_pHomeView;
      if (homeView) {
        dlg.m_tabBrowser.SetCurSel(0);
        dlg.m_tabs.ShowSelectedTab();
      } else {
        earlier = dlg.m_tabs.OpenTabForPage(portal.BaseUrl() + "/indexs.html", dlg.m_pListView, true);
        ASSERT_NE(earlier, nullptr);
      }
      const std::string before = portal.BaseUrl() + "/indexs.html";
      ASSERT_TRUE(WaitFor([&] { return Loaded(*earlier, before); }, 30000));
      const int tab = dlg.m_tabBrowser.GetCurSel();
      const int tabs = dlg.m_tabBrowser.GetItemCount();

      earlier->Navigate(FileUri(app.dir + "/flash/a/square.swf"));
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == prepared; }, 30000));
      EXPECT_EQ(TabView(dlg, tab), prepared);
      EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), tabs);
      EXPECT_EQ(prepared->GetLocationURL(), FileUri(page));
      EXPECT_FALSE(gtk_widget_get_visible(WidgetOf(earlier)));
      EXPECT_TRUE(WaitFor([&] { return prepared->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 30000));

      // Back, as the engine's own Back (its menu, a page's history.back()) goes.
      webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(prepared)));
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == earlier; }, 30000));
      EXPECT_EQ(TabView(dlg, tab), earlier);
      EXPECT_TRUE(gtk_widget_get_visible(WidgetOf(earlier)));
      EXPECT_EQ(earlier->GetLocationURL(), before);
      // The play page's view is gone, and a view is prepared for the page after.
      EXPECT_TRUE(WaitFor([&] { return preparedLife.expired(); }, 10000));
      EXPECT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView != nullptr; }, 30000));
    }
  });
}

// The process the prepared view shares with the home view ends (a crash, a page over its memory
// limit): the next game still plays, in a view whose player was started anew.
TEST_F(MainWindowTest, AGameOpenedAfterThePreparedViewsProcessEndedStillPlays) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  WriteSquareGame(app, "/flash/a");
  PortalServer portal;
  WarningLog log;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->HasShownADocument(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return PlayerStarted(*dlg.m_tabs.m_pPreparedView); }, 90000));
    const pid_t process = WebProcessOf(*dlg.m_tabs.m_pPreparedView);
    ASSERT_GT(process, 0);
    ASSERT_EQ(kill(process, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return log.Count("crashed; a notice is shown in its place") > 0; }, 30000));
    // The home view says so in the tabs' new process before the user opens the next game.
    ASSERT_TRUE(WaitFor([&] {
      return dlg.m_pHomeView->GetBodyInnerHTML().find("此页面意外停止了") != std::string::npos;
    }, 30000));

    CHtmlViewEx* opened = dlg.m_tabs.OpenTabForPage(FileUri(app.dir + "/flash/a/square.swf"), dlg.m_pListView, true);
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(WaitFor([&] {
      return dlg.m_tabs.m_pCurrentView && dlg.m_tabs.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos;
    }, 30000));
    CHtmlViewEx* play = dlg.m_tabs.m_pCurrentView;
    EXPECT_TRUE(WaitFor([&] { return play->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 90000))
        << play->GetBodyInnerHTML();
    EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*play, kStageColour) > 10000; }, 90000));
    Run("import -window root /tmp/vm-prepared-after-crash.png");
    // And a view is prepared again, in the process the tabs have now.
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView != play; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return PlayerStarted(*dlg.m_tabs.m_pPreparedView); }, 90000));
  });
}

// A game opened at once, while the view prepared for it may still be loading its document: the
// game plays in the tab opened for it, and a view is prepared again for the page after. Which view
// the tab ends up with depends on whether the prepared one had shown its document by the time the
// game's page was decided, and both must play; the tab's view is read from the strip, as the
// first one may have gone.
TEST_F(MainWindowTest, AGameOpenedWhileTheViewIsBeingPreparedPlaysInItsOwnTab) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  WriteSquareGame(app, "/flash/a");
  PortalServer portal;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView != nullptr; }, 30000));
    ASSERT_FALSE(dlg.m_tabs.m_pPreparedView->HasShownADocument()) << "the view was prepared before the game could be opened";
    int tabsBefore = dlg.m_tabBrowser.GetItemCount();
    ASSERT_NE(dlg.m_tabs.OpenTabForPage(FileUri(app.dir + "/flash/a/square.swf"), dlg.m_pListView, true), nullptr);
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), tabsBefore + 1);
    auto tabView = [&] { return reinterpret_cast<CHtmlViewEx*>(dlg.m_tabBrowser.GetItemData(tabsBefore)); };
    ASSERT_TRUE(WaitFor([&] {
      return dlg.m_tabs.m_pCurrentView && dlg.m_tabs.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos;
    }, 30000));
    CHtmlViewEx* play = dlg.m_tabs.m_pCurrentView;
    EXPECT_EQ(play, tabView());
    EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*play, kStageColour) > 10000; }, 90000));
    Run("import -window root /tmp/vm-prepared-while-loading.png");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView != play; }, 30000));
    EXPECT_EQ(dlg.m_tabs.m_pPreparedView->PreparedPlayPage(), NextPlayPagePath());
    EXPECT_TRUE(WaitFor([&] { return PlayerStarted(*dlg.m_tabs.m_pPreparedView); }, 90000));
  });
}

// A game link on a portal page, followed in the page's own view (the portal's own direct link to
// a game file) or to a new tab, plays in the prepared view without waiting for the game file's
// headers first. The portal holds back its answers to navigations to the game files (a player's
// request is answered at once). In the page's own view, the play page is written at the click and
// goes into the prepared view, out of sight and silent, while the answer is on its way, and the
// player reads the game meanwhile; the answer, the top document's, puts the view in the tab. A
// new tab has no frame the game could be of: its play page is shown at once, and the game file is
// asked for by the player alone.
TEST_F(MainWindowTest, AGameLinkOnAPortalPagePlaysInThePreparedViewWithoutWaitingForItsAnswer) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  TempFolder root;
  fs::copy(PortalServer::DefaultRoot(), root.path, fs::copy_options::recursive);
  for (const char* game : {"/d/fangkuai.swf", "/d/square.swf"})
    std::ofstream(root.path + game, std::ios::binary) << MakeMovingSquareSwf();
  // The same view's answer comes once its game has been seen loading; the new tab's never comes
  // while the test runs.
  constexpr int kHeldMs = 8000;
  PortalServer portal(root.path, 0, {}, {{"/d/fangkuai.swf", kHeldMs}, {"/d/square.swf", 600000}});
  ASSERT_TRUE(portal.Started());
  const std::string home = portal.BaseUrl() + "/indexs.html";
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    struct Case {
      const char* what;
      const char* game;
      // Brings the link into sight (the portal's own, or one to a new tab).
      const char* setUp;
      const char* selector;
      bool newTab;
    };
    const Case cases[] = {
        {"the page's own view", "/d/fangkuai.swf",
         "document.querySelector('a[href=\"/d/fangkuai.swf\"]').scrollIntoView({block: 'center'}); 'ok'",
         "a[href=\"/d/fangkuai.swf\"]", false},
        {"a new tab", "/d/square.swf",
         "const a = document.createElement('a'); a.id = 'vm-tab'; a.href = '/d/square.swf'; a.target = '_blank';"
         " a.textContent = 'in a new tab'; a.style = 'position:fixed;left:20px;top:20px;font-size:30px;z-index:99';"
         " document.body.appendChild(a); 'ok'",
         "#vm-tab", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(WaitFor([&] {
        return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->IsPreparedFor(NextPlayPagePath()) &&
               PlayerStarted(*dlg.m_tabs.m_pPreparedView);
      }, 90000));
      CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
      const std::string page = NextPlayPagePath();
      dlg.m_tabBrowser.SetCurSel(0);
      dlg.m_tabs.ShowSelectedTab();
      ASSERT_TRUE(WaitFor([&] { return Loaded(*dlg.m_pHomeView, home); }, 30000));
      ASSERT_EQ(Eval(*dlg.m_pHomeView, c.setUp), "ok");
      const int requests = CountRequests(portal, c.game), tabs = dlg.m_tabBrowser.GetItemCount();
      // The portal's header has a band of nearly the stage's colour.
      const int stageColourBefore = ColourOnScreen(*dlg.m_pHomeView, kStageColour);
      ASSERT_TRUE(ClickElement(dlg.m_pHomeView, c.selector, Run));

      if (!c.newTab) {
        // The answer is held back; the player in the prepared view reads the game already.
        ASSERT_TRUE(WaitFor([&] { return CountRequests(portal, c.game) > requests; }, 30000))
            << "the game was not loaded before the answer to its navigation";
        EXPECT_NE(dlg.m_tabs.m_pCurrentView, prepared);
        EXPECT_FALSE(gtk_widget_get_visible(WidgetOf(prepared)));
        EXPECT_TRUE(webkit_web_view_get_is_muted(WEBKIT_WEB_VIEW(WidgetOf(prepared))));
        EXPECT_EQ(prepared->GetLocationURL(), FileUri(page));
      }
      // The prepared view takes the tab, shown and heard, and the game plays.
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == prepared; }, kHeldMs + 30000));
      EXPECT_EQ(TabView(dlg, dlg.m_tabBrowser.GetCurSel()), prepared);
      EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), tabs + (c.newTab ? 1 : 0));
      EXPECT_TRUE(gtk_widget_get_visible(WidgetOf(prepared)));
      EXPECT_FALSE(webkit_web_view_get_is_muted(WEBKIT_WEB_VIEW(WidgetOf(prepared))));
      EXPECT_EQ(prepared->m_strTitle, c.game + 3);
      EXPECT_EQ(prepared->GetLocationURL(), FileUri(page));
      EXPECT_TRUE(WaitFor([&] { return ColourOnScreen(*prepared, kStageColour) > stageColourBefore + 10000; }, 30000));
      // In the same view, the navigation's request (its answer dropped at its headers) and the
      // player's; in a new tab, the player's alone.
      EXPECT_EQ(CountRequests(portal, c.game), requests + (c.newTab ? 1 : 2));

      if (c.newTab) {
        dlg.m_tabs.CloseTab(dlg.m_tabBrowser.GetCurSel());
      } else {
        webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(prepared)));
        EXPECT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == dlg.m_pHomeView; }, 30000));
      }
    }
  });
}

// A link to a game file inside a frame, clicked by the user: its play page is made ahead as for
// any click, but the answer is the frame's, so the page stays as it is and the view given the
// play page goes; another view is prepared for the next game.
TEST_F(MainWindowTest, AGameLinkClickedInAFrameLeavesThePageAndThePreparedViewIsMadeAgain) {
  TempAppDir app;
  UsePlayerIn(app);
  ResetPlayPageToggle();
  TempFolder root;
  fs::copy(PortalServer::DefaultRoot(), root.path, fs::copy_options::recursive);
  std::ofstream(root.path + "/inner.html")
      << "<!DOCTYPE html><html><body><a id='game' href='/d/fangkuai.swf' style='font-size:40px'>game</a></body></html>";
  std::ofstream(root.path + "/framed.html")
      << "<!DOCTYPE html><html><head><title>framed</title></head><body>"
         "<iframe id='f' src='/inner.html' style='width:400px;height:200px'></iframe></body></html>";
  PortalServer portal(root.path);
  ASSERT_TRUE(portal.Started());
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string framed = portal.BaseUrl() + "/framed.html";
    CHtmlViewEx* tab = dlg.m_tabs.OpenTabForPage(framed, dlg.m_pListView, true);
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Loaded(*tab, framed); }, 30000));
    ASSERT_TRUE(WaitFor([&] {
      return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->IsPreparedFor(NextPlayPagePath()) &&
             PlayerStarted(*dlg.m_tabs.m_pPreparedView);
    }, 90000));
    CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
    std::weak_ptr<void> preparedLife = prepared->LifeToken();
    // The link's place on the screen: the frame's place in the page plus the link's in the frame.
    std::string at = Eval(*tab,
                          "(function(){var f=document.getElementById('f'), r=f.getBoundingClientRect(),"
                          " l=f.contentDocument.getElementById('game').getBoundingClientRect();"
                          " return Math.round(r.left+l.left+l.width/2)+' '+Math.round(r.top+l.top+l.height/2);})()");
    ASSERT_NE(at.find(' '), std::string::npos) << at;
    RECT rc = tab->GetWindowRect();
    ASSERT_TRUE(Run("xdotool mousemove " + std::to_string(rc.left + std::stoi(at)) + " " +
                    std::to_string(rc.top + std::stoi(at.substr(at.find(' ') + 1))) + " click 1"));

    // The frame asked for the game: the prepared view had the page ahead, and goes.
    ASSERT_TRUE(WaitFor([&] { return CountRequests(portal, "/d/fangkuai.swf") >= 1 && preparedLife.expired(); }, 30000));
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, tab);
    EXPECT_EQ(TabView(dlg, dlg.m_tabBrowser.GetCurSel()), tab);
    EXPECT_EQ(tab->GetLocationURL(), framed);
    EXPECT_EQ(tab->m_strTitle, "framed");
    // A view is prepared again, for the page after the one written ahead.
    EXPECT_TRUE(WaitFor([&] {
      return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->IsPreparedFor(NextPlayPagePath());
    }, 60000));
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, tab);
  });
}

// Three games opened one from the play page of the other, each put in front of the one before in
// the same tab: the third is written over the first's file (play pages take turns between two),
// so the first's view, which would show the third's page if it loaded its page again, leaves the
// tab. Back from the third shows the second, and Back from the second the page the tab began with.
TEST_F(MainWindowTest, AThirdPlayPageInARowDropsTheFirstWhoseFileItTook) {
  TempAppDir app;
  UseGames(app, {"/flash/a", "/flash/b", "/flash/c"});
  PortalServer portal;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string before = portal.BaseUrl() + "/indexs.html";
    CHtmlViewEx* shown = dlg.m_tabs.OpenTabForPage(before, dlg.m_pListView, true);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Loaded(*shown, before); }, 30000));
    const int tab = dlg.m_tabBrowser.GetCurSel();
    std::vector<CHtmlViewEx*> chain = {shown};
    std::weak_ptr<void> firstLife;
    for (const char* folder : {"a", "b", "c"}) {
      SCOPED_TRACE(folder);
      ASSERT_TRUE(WaitFor([&] {
        return dlg.m_tabs.m_pPreparedView && dlg.m_tabs.m_pPreparedView->IsPreparedFor(NextPlayPagePath());
      }, 120000));
      CHtmlViewEx* prepared = dlg.m_tabs.m_pPreparedView;
      chain.back()->Navigate(FileUri(app.dir + "/flash/" + folder + "/square.swf"));
      ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == prepared; }, 30000));
      ASSERT_TRUE(WaitFor([&] { return prepared->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 30000));
      chain.push_back(prepared);
      if (chain.size() == 2) firstLife = prepared->LifeToken();
    }
    // The first play page's view is gone; the tab holds the third, the second and the page before.
    EXPECT_TRUE(WaitFor([&] { return firstLife.expired(); }, 10000));
    const std::vector<CHtmlViewEx*> views = dlg.m_tabs.TabViews();
    EXPECT_EQ(std::count(views.begin(), views.end(), chain[0]), 1);
    EXPECT_EQ(std::count(views.begin(), views.end(), chain[2]), 1);
    EXPECT_EQ(std::count(views.begin(), views.end(), chain[3]), 1);

    webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(chain[3])));
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == chain[2]; }, 30000));
    webkit_web_view_go_back(WEBKIT_WEB_VIEW(WidgetOf(chain[2])));
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == chain[0]; }, 30000));
    EXPECT_EQ(TabView(dlg, tab), chain[0]);
    EXPECT_EQ(chain[0]->GetLocationURL(), before);
  });
}
