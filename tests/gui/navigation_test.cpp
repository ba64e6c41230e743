// The browser views' rules carried out in the real main window over the demo portal: clicks in
// the left pane, the toolbar, the login box and the content area, new windows into tabs, and
// titles onto tabs.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <fstream>

#include "main_window_harness.h"

namespace {

// Clicks a link to `href` as a user would, after adding it to the page (so any address can be
// tried from any view). `target` names the window the link opens in ("" for the view itself).
void ClickLink(CHtmlView& view, const std::string& href, const std::string& target = "") {
  std::string script = "(function(){var a=document.createElement('a');a.href=" + std::string("'") + href +
                       "';" + (target.empty() ? "" : "a.target='" + target + "';") +
                       "document.body.appendChild(a);a.click();})()";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(WidgetOf(&view)), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void RunInPage(CHtmlView& view, const std::string& script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(WidgetOf(&view)), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int CountRequests(const PortalServer& portal, const std::string& path) {
  auto paths = portal.RequestedPaths();
  return static_cast<int>(std::count(paths.begin(), paths.end(), path));
}

CHtmlViewEx* TabView(CMainDlg& dlg, int i) { return reinterpret_cast<CHtmlViewEx*>(dlg.m_tabBrowser.GetItemData(i)); }

void SelectTab(CMainDlg& dlg, int i) {
  dlg.m_tabBrowser.SetCurSel(i);
  dlg.ShowSelectedTab();
}

TEST_F(MainWindowTest, LeftPaneSectionsAndGameLinks) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  // One downloaded game, listed by the pane's own script from the list file beside its page.
  std::string game = portal.BaseUrl() + "/yizhihtml/35s.html";
  std::ofstream(app.dir + "/local/gamelocal.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n <item><txt>Tank</txt><url><![CDATA[" << game
      << "]]></url></item>\r\n</root>";
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx& pane = *dlg.m_pListView;
    // Section headers: the section follows the link, and the pane keeps showing its page.
    const std::pair<const char*, int> sections[] = {{"#webgame", 1}, {"#fav", 3}, {"#local", 2}, {"#flash", 0}};
    for (const auto& [fragment, section] : sections) {
      SCOPED_TRACE(fragment);
      RunInPage(pane, std::string("document.querySelector('a[href=\"") + fragment + "\"]').click()");
      EXPECT_TRUE(WaitFor([&] { return LeftPaneSection == section; }, 5000));
      EXPECT_TRUE(WaitFor([&] { return EndsWith(pane.GetLocationURL(), std::string("list.html") + fragment); }, 5000))
          << pane.GetLocationURL();
    }

    // The pane's script could read the list (its view got file access and the XML object before
    // its first page loaded). A game link opens in a content tab; a second click on it selects
    // that tab again.
    ASSERT_TRUE(WaitFor([&] { return pane.GetBodyInnerHTML().find(">Tank</a>") != std::string::npos; }, 5000))
        << pane.GetBodyInnerHTML();
    const std::string clickGame = "document.querySelector('#gamelocal a[href=\"" + game + "\"]').click()";
    RunInPage(pane, clickGame);
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2; }));
    CHtmlViewEx* tab = TabView(dlg, 1);
    EXPECT_EQ(dlg.m_pCurrentView, tab);
    EXPECT_EQ(tab->m_strHome, game);
    EXPECT_TRUE(WaitFor([&] { return tab->GetLocationURL() == game; }));
    SelectTab(dlg, 0);
    ASSERT_EQ(dlg.m_pCurrentView, dlg.m_pHomeView);
    RunInPage(pane, clickGame);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_pCurrentView == tab; }));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 1);

    // Our own scheme never loads in the pane (it would leave an error page in its place).
    ClickLink(pane, "vmrt://unknown/thing");
    Settle(600);
    EXPECT_NE(pane.GetLocationURL().find("/local/list.html"), std::string::npos) << pane.GetLocationURL();
    EXPECT_NE(pane.GetBodyInnerHTML().find("sub1"), std::string::npos);
    // The page only moved within itself: no section link changed the section back and forth.
    EXPECT_EQ(LeftPaneSection, 0);
  });
  EXPECT_TRUE(up);
}

TEST_F(MainWindowTest, ToolbarLoginBoxAndContentRules) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // Toolbar: the left-bar action reaches the main window as its button command.
    std::string toolbarUrl = dlg.m_pTopView->GetLocationURL();
    RunInPage(*dlg.m_pTopView, "document.querySelector('a[href$=\"#leftbar\"]').click()");
    EXPECT_TRUE(WaitFor([&] { return dlg.m_bLeftBarShown == 0; }, 5000));
    EXPECT_FALSE(dlg.m_pListView->IsWindowVisible());
    RunInPage(*dlg.m_pTopView, "document.querySelector('a[href$=\"#leftbar\"]').click()");
    EXPECT_TRUE(WaitFor([&] { return dlg.m_bLeftBarShown == 1; }, 5000));
    EXPECT_EQ(dlg.m_pTopView->GetLocationURL(), toolbarUrl) << "an action link does not move the toolbar";

    // Login box: the registration request without its suffix is dropped; the box goes back to
    // the login status page and no tab opens.
    int statusLoads = CountRequests(portal, "/home/loginstatus.php");
    ClickLink(*dlg.m_pLoginView, portal.BaseUrl() + "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2");
    EXPECT_TRUE(WaitFor([&] { return CountRequests(portal, "/home/loginstatus.php") > statusLoads; }));
    Settle(400);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
    EXPECT_EQ(CountRequests(portal, "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2"), 0);
    EXPECT_EQ(dlg.m_pLoginView->GetLocationURL(), portal.BaseUrl() + "/home/loginstatus.php");

    // Content: a category page is replaced in place by the client's variant of it.
    ClickLink(*dlg.m_pHomeView, portal.BaseUrl() + "/dongzuohtml/12.html");
    EXPECT_TRUE(WaitFor([&] { return dlg.m_pHomeView->GetLocationURL() == portal.BaseUrl() + "/dongzuohtml/12s.html"; }))
        << dlg.m_pHomeView->GetLocationURL();
    EXPECT_EQ(CountRequests(portal, "/dongzuohtml/12.html"), 0);

    // Content: a game file is shown in a written play page, not bare.
    ClickLink(*dlg.m_pHomeView, portal.BaseUrl() + "/d/fangkuai.swf");
    EXPECT_TRUE(WaitFor([&] { return EndsWith(dlg.m_pHomeView->GetLocationURL(), "/flash/play1.htm"); }))
        << dlg.m_pHomeView->GetLocationURL();
    EXPECT_TRUE(fs::exists(app.dir + "/flash/play1.htm"));
  });
  EXPECT_TRUE(up);
}

// After the external registration page has loaded, a view returns to its home + "gm.htm"; a view
// whose home is the registration page itself must not reload it without end.
TEST_F(MainWindowTest, RegistrationServiceReturnsHomeOnce) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  std::string savedService = RegServiceBase;
  RegServiceBase = "http://localhost:" + std::to_string(portal.Port());
  std::string service = RegServiceBase + "/webvmrt/webuserreg";
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx* tab = dlg.OpenUrlInTab(portal.BaseUrl() + "/home/");
    ASSERT_TRUE(WaitFor([&] { return CountRequests(portal, "/home/") == 1 && !tab->GetLocationURL().empty(); }));
    Settle(300);
    ClickLink(*tab, service);
    EXPECT_TRUE(WaitFor([&] { return CountRequests(portal, "/home/gm.htm") == 1; }));

    CHtmlViewEx* onService = dlg.OpenUrlInTab(service);
    EXPECT_TRUE(WaitFor([&] { return onService->GetLocationURL() == service; }));
    Settle(1500);
    EXPECT_EQ(onService->GetLocationURL(), service);
    EXPECT_LE(CountRequests(portal, "/webvmrt/webuserreg"), 2) << "one visit from each tab at most, no reload";
    EXPECT_EQ(CountRequests(portal, "/webvmrt/webuserreggm.htm"), 0);
    EXPECT_EQ(CountRequests(portal, "/home/gm.htm"), 1);
  });
  RegServiceBase = savedService;
  EXPECT_TRUE(up);
}

TEST_F(MainWindowTest, NewWindowsBecomeTabsAndTitlesReachThem) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    // A link with target=_blank: a new tab, whose first address becomes its home.
    std::string page = portal.BaseUrl() + "/yizhihtml/35s.html";
    ClickLink(*dlg.m_pHomeView, page, "_blank");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2; }));
    CHtmlViewEx* tab = TabView(dlg, 1);
    EXPECT_EQ(dlg.m_pCurrentView, tab);
    EXPECT_TRUE(WaitFor([&] { return tab->m_strHome == page; })) << tab->m_strHome;
    // Its page's title reaches the tab.
    EXPECT_TRUE(WaitFor([&] { return tab->m_strTitle == "七巧拼图"; })) << tab->m_strTitle;
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemText(1) == "七巧拼图"; }))
        << dlg.m_tabBrowser.GetItemText(1);
    EXPECT_EQ(dlg.m_pHomeView->GetLocationURL(), portal.BaseUrl() + "/indexs.html");

    // window.open from a page script: another new tab, the opener stays where it is.
    SelectTab(dlg, 0);
    RunInPage(*dlg.m_pHomeView, "window.open('/dongzuohtml/12s.html')");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 3; }));
    CHtmlViewEx* opened = TabView(dlg, 2);
    std::string openedPage = portal.BaseUrl() + "/dongzuohtml/12s.html";
    EXPECT_EQ(dlg.m_pCurrentView, opened);
    EXPECT_TRUE(WaitFor([&] { return opened->m_strHome == openedPage; })) << opened->m_strHome;
    EXPECT_TRUE(WaitFor([&] { return opened->GetLocationURL() == openedPage; }));
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemText(2) == "方块快跑"; }))
        << dlg.m_tabBrowser.GetItemText(2);
    EXPECT_EQ(dlg.m_pHomeView->GetLocationURL(), portal.BaseUrl() + "/indexs.html");
  });
  EXPECT_TRUE(up);
}

}  // namespace
