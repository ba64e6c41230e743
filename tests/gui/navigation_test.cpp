// The browser views' rules carried out in the real main window over the demo portal: clicks in
// the left pane, the toolbar, the login box and the content area, new windows into tabs, and
// titles onto tabs.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

#include "tests/support/main_window_harness.h"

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

// Saves the screen's pixels under `rc` as a PNG in $VM_SCREENSHOT_DIR (default /tmp).
void SaveScreenshot(const RECT& rc, const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  ASSERT_NE(shot, nullptr);
  const char* dir = getenv("VM_SCREENSHOT_DIR");
  g_mkdir_with_parents(dir ? dir : "/tmp", 0755);
  std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
  g_object_unref(shot);
}

int CountLogLines(const PortalServer& portal, const std::string& part) {
  auto lines = portal.LogLines();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
}

void SelectTab(CMainDlg& dlg, int i) {
  dlg.m_tabBrowser.SetCurSel(i);
  dlg.m_tabs.ShowSelectedTab();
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
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, tab);
    EXPECT_EQ(tab->m_strHome, game);
    EXPECT_TRUE(WaitFor([&] { return tab->GetLocationURL() == game; }));
    SelectTab(dlg, 0);
    ASSERT_EQ(dlg.m_tabs.m_pCurrentView, dlg.m_pHomeView);
    RunInPage(pane, clickGame);
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabs.m_pCurrentView == tab; }));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2);
    EXPECT_EQ(dlg.m_tabBrowser.GetCurSel(), 1);

    // Our own scheme never loads in the pane (it would leave an error page in its place).
    ClickLink(pane, "vmrt://unknown/thing");
    // A refused navigation leaves no trace to wait for, and a later link in the same pane as a
    // sign would cancel a load that wrongly began: the pane is given a moment to show an error.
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
    // The request was dropped, and no tab asked for, in the decision that sent the box back.
    EXPECT_TRUE(WaitFor([&] { return Loaded(*dlg.m_pLoginView, portal.BaseUrl() + "/home/loginstatus.php"); }));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 1);
    EXPECT_EQ(CountRequests(portal, "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2"), 0);
    EXPECT_EQ(dlg.m_pLoginView->GetLocationURL(), portal.BaseUrl() + "/home/loginstatus.php");

    // Content: a category page is replaced in place by the client's variant of it.
    ClickLink(*dlg.m_pHomeView, portal.BaseUrl() + "/dongzuohtml/12.html");
    EXPECT_TRUE(WaitFor([&] { return dlg.m_pHomeView->GetLocationURL() == portal.BaseUrl() + "/dongzuohtml/12s.html"; }))
        << dlg.m_pHomeView->GetLocationURL();
    EXPECT_EQ(CountRequests(portal, "/dongzuohtml/12.html"), 0);

    // Content: a game file is shown in a written play page, not bare.
    // The play page goes into the view prepared for it when that one is ready (it then holds the
    // home tab), or else into the home view itself; either way it is one of the two play pages.
    ClickLink(*dlg.m_pHomeView, portal.BaseUrl() + "/d/fangkuai.swf");
    std::string shown;
    EXPECT_TRUE(WaitFor([&] {
      CHtmlViewEx* home = TabView(dlg, 0);
      shown = home ? home->GetLocationURL() : "";
      return EndsWith(shown, "/flash/play1.htm") || EndsWith(shown, "/flash/play2.htm");
    })) << shown;
    EXPECT_TRUE(fs::exists(app.dir + "/flash/" + shown.substr(shown.rfind('/') + 1)));
  });
  EXPECT_TRUE(up);
}

// After the external registration page has loaded, a view returns to its home + "gm.htm". A
// window opened on the service (the demo's pass-service link) has the service as its home: it
// moves on to the service's "gm.htm" page once, and no further.
TEST_F(MainWindowTest, RegistrationServiceReturnsHomeOnce) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  std::string savedService = RegServiceBase;
  RegServiceBase = "http://localhost:" + std::to_string(portal.Port());
  std::string service = RegServiceBase + "/webvmrt/webuserreg";
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx* tab = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/home/");
    ASSERT_TRUE(WaitFor([&] { return Loaded(*tab, portal.BaseUrl() + "/home/"); }));
    ClickLink(*tab, service);
    EXPECT_TRUE(WaitFor([&] { return CountRequests(portal, "/home/gm.htm") == 1; }));

    // The registration page's pass-service link opens the service in a new window.
    const std::string reg = "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2";
    CHtmlViewEx* regTab = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + reg);
    ASSERT_TRUE(WaitFor([&] { return Loaded(*regTab, portal.BaseUrl() + reg); }));
    int tabs = dlg.m_tabBrowser.GetItemCount();
    RunInPage(*regTab, "document.querySelector('a[href^=\"javascript:openPassService\"]').click()");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == tabs + 1; }));
    CHtmlViewEx* onService = TabView(dlg, tabs);
    EXPECT_TRUE(WaitFor([&] { return onService->GetLocationURL() == service + "gm.htm"; }))
        << onService->GetLocationURL();
    EXPECT_EQ(onService->m_strHome, service);
    EXPECT_TRUE(WaitFor([&] { return Loaded(*onService, service + "gm.htm"); })) << "it stays there";
    // The window's visit may come from the engine's cache after the first tab's: at most two.
    EXPECT_LE(CountRequests(portal, "/webvmrt/webuserreg"), 2);
    EXPECT_EQ(CountRequests(portal, "/webvmrt/webuserreggm.htm"), 1);
    EXPECT_EQ(CountRequests(portal, "/home/gm.htm"), 1);
  });
  RegServiceBase = savedService;
  EXPECT_TRUE(up);
}

// The demo's quick registration in the login box ends on the success page, which opens in a
// tab of its own (its home): the tab shows it, asked for once, instead of sending the tab to
// itself without end.
TEST_F(MainWindowTest, RegistrationSuccessPageShowsInItsTab) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx& login = *dlg.m_pLoginView;
    const std::string quick = portal.BaseUrl() + "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2&&ref";
    RunInPage(login, "document.querySelector('a[href$=\"&&ref\"]').click()");
    ASSERT_TRUE(WaitFor([&] { return Loaded(login, quick); })) << login.GetLocationURL();
    RunInPage(login,
              "var f=document.querySelector('form.reg'); f.username.value='newplayer'; f.password.value='pw';"
              " f.querySelector('input[type=submit]').click()");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2; }));
    CHtmlViewEx* tab = TabView(dlg, 1);
    const std::string success = portal.BaseUrl() + "/home/regsuccess.htm";
    EXPECT_EQ(tab->m_strHome, success);
    EXPECT_TRUE(WaitFor([&] { return tab->m_strTitle == "注册成功 - Velmorant 小游戏"; })) << tab->m_strTitle;
    EXPECT_TRUE(WaitFor([&] { return Loaded(*tab, success); })) << "it stays there";
    EXPECT_EQ(CountRequests(portal, "/home/regsuccess.htm"), 1);
    EXPECT_NE(tab->GetBodyInnerHTML().find("注册成功"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return login.GetLocationURL() == portal.BaseUrl() + "/home/loginstatus.php"; }));
  });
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
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, tab);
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
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, opened);
    EXPECT_TRUE(WaitFor([&] { return opened->m_strHome == openedPage; })) << opened->m_strHome;
    EXPECT_TRUE(WaitFor([&] { return opened->GetLocationURL() == openedPage; }));
    EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemText(2) == "方块快跑"; }))
        << dlg.m_tabBrowser.GetItemText(2);
    EXPECT_EQ(dlg.m_pHomeView->GetLocationURL(), portal.BaseUrl() + "/indexs.html");
  });
  EXPECT_TRUE(up);
}

// A new window is a window of its own in a new tab: its page loads there, by the new tab's rules,
// while the opener keeps its page; the page gets a handle to it, named windows are found again,
// and what a form posts to it arrives.
TEST_F(MainWindowTest, NewWindowsAreWindowsOfTheirOwnInNewTabs) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string base = portal.BaseUrl();
    const std::string start = base + "/indexs.html";
    CHtmlViewEx& home = *dlg.m_pHomeView;
    auto tabs = [&] { return dlg.m_tabBrowser.GetItemCount(); };

    // A game file in a new window: the play page opens in the new tab, the start page stays.
    const auto firstWindowAt = std::chrono::steady_clock::now();
    ClickLink(home, base + "/d/fangkuai.swf", "_blank");
    ASSERT_TRUE(WaitFor([&] { return tabs() == 2; }));
    // The play pages take turns (play1.htm, play2.htm) over the life of the process. The tab's
    // view may be replaced by the view prepared for play pages: it is looked up each time.
    EXPECT_TRUE(WaitFor([&] {
      std::string at = TabView(dlg, 1)->GetLocationURL();
      return EndsWith(at, "/flash/play1.htm") || EndsWith(at, "/flash/play2.htm");
    })) << TabView(dlg, 1)->GetLocationURL();
    EXPECT_EQ(home.GetLocationURL(), start);
    EXPECT_NE(Eval(home, "document.body.innerHTML").find("七巧拼图"), std::string::npos);

    // window.open gives the page a window whose opener is the page.
    SelectTab(dlg, 0);
    EXPECT_EQ(Eval(home, "window.popup = window.open('/yizhihtml/35s.html'); String(window.popup !== null)"), "true");
    ASSERT_TRUE(WaitFor([&] { return tabs() == 3; }));
    CHtmlViewEx* popup = TabView(dlg, 2);
    ASSERT_TRUE(WaitFor([&] { return Loaded(*popup, base + "/yizhihtml/35s.html"); }));
    EXPECT_EQ(Eval(*popup, "String(window.opener && window.opener.location.href)"), start);
    EXPECT_EQ(Eval(home, "window.popup.location.href"), base + "/yizhihtml/35s.html");
    EXPECT_EQ(popup->m_strHome, base + "/yizhihtml/35s.html");

    // Two opens and a link with one window name: one tab, showing the last of them.
    SelectTab(dlg, 0);
    RunInPage(home, "window.open('/dongzuohtml/12s.html', 'gamewin')");
    ASSERT_TRUE(WaitFor([&] { return tabs() == 4; }));
    CHtmlViewEx* named = TabView(dlg, 3);
    ASSERT_TRUE(WaitFor([&] { return named->GetLocationURL() == base + "/dongzuohtml/12s.html"; }));
    RunInPage(home, "window.open('/qipaihtml/47s.html', 'gamewin')");
    EXPECT_TRUE(WaitFor([&] { return named->GetLocationURL() == base + "/qipaihtml/47s.html"; }));
    ClickLink(home, base + "/qipaihtml/48s.html", "gamewin");
    // The link went to the named window, so no window was made for it.
    EXPECT_TRUE(WaitFor([&] { return named->GetLocationURL() == base + "/qipaihtml/48s.html"; }));
    EXPECT_EQ(tabs(), 4);
    EXPECT_EQ(named->m_strHome, base + "/dongzuohtml/12s.html");

    // A form posted to a new window: its fields reach the server. The windows above came from
    // one press as the engine counts them (the tests' clicks are the page's own script, which it
    // takes for the user's) and are as many as one press may open: the form is sent once that
    // press's span is over, as a later press of the user's would be.
    EXPECT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - firstWindowAt >
                                     std::chrono::milliseconds(CScriptedWindowLimit::kInputSpanMs + 200); }));
    RunInPage(home,
              "var f=document.createElement('form'); f.method='post'; f.action='/home/do.php?ac=login';"
              " f.target='_blank'; var i=document.createElement('input'); i.name='username';"
              " i.value='posted-name'; f.appendChild(i); document.body.appendChild(f); f.submit();");
    ASSERT_TRUE(WaitFor([&] { return tabs() == 5; }));
    EXPECT_TRUE(WaitFor([&] { return CountLogLines(portal, "POST\t/home/do.php?ac=login\t") == 1; }));
    EXPECT_EQ(CountLogLines(portal, "\tusername=posted-name"), 1) << ::testing::PrintToString(portal.LogLines());
    EXPECT_EQ(CountLogLines(portal, "GET\t/home/do.php?ac=login"), 0);

    // A tab still without a home takes the next new window.
    dlg.m_tabs.OpenUrlInTab("");
    ASSERT_EQ(tabs(), 6);
    EXPECT_TRUE(TabView(dlg, 5)->m_strHome.empty());
    SelectTab(dlg, 0);
    ClickLink(home, base + "/xiaoyouxi/101s.html", "_blank");
    EXPECT_TRUE(WaitFor([&] { return TabView(dlg, 5)->m_strHome == base + "/xiaoyouxi/101s.html"; }));
    EXPECT_TRUE(WaitFor([&] { return TabView(dlg, 5)->GetLocationURL() == base + "/xiaoyouxi/101s.html"; }));
    EXPECT_EQ(dlg.m_tabs.m_pCurrentView, TabView(dlg, 5));
    EXPECT_EQ(tabs(), 6);
    EXPECT_EQ(home.GetLocationURL(), start);
  });
  EXPECT_TRUE(up);
}

// The strip's search link and the search box open their result pages in new tabs; the strip
// keeps its own page.
TEST_F(MainWindowTest, StripLinkAndSearchBoxOpenResultPagesInTabs) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string base = portal.BaseUrl();
    CHtmlViewEx& strip = *dlg.m_pTopRightView;
    RunInPage(strip, "document.querySelector('a[href=\"/search.html\"]').click()");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2; }));
    CHtmlViewEx* all = TabView(dlg, 1);
    // The rules carry the category page to the client's variant of it, in the new tab.
    EXPECT_TRUE(WaitFor([&] { return all->m_strHome == base + "/searchs.html"; })) << all->m_strHome;
    EXPECT_EQ(all->GetLocationURL(), base + "/searchs.html");
    EXPECT_TRUE(WaitFor([&] { return Eval(*all, "document.getElementById('results').children.length") == "5"; }));
    EXPECT_TRUE(WaitFor([&] { return Loaded(strip, base + "/rtop.html"); }));
    EXPECT_NE(Eval(strip, "document.body.textContent").find("找游戏"), std::string::npos);
    RECT stripRect = strip.GetWindowRect();
    EXPECT_EQ(stripRect.right - stripRect.left, 250);
    SaveScreenshot(stripRect, "strip-after-link.png");

    // A name typed into the search box and its button pressed.
    CHtmlViewEx& box = *dlg.m_pSearchView;
    int x = 0, y = 0;
    ASSERT_TRUE(ElementOnScreen(box, "input[name=q]", &x, &y));
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    Run("xdotool type --delay 120 方块");
    // Keys typed under load now and then go astray; the field is then filled from the page, and
    // the button is still pressed as the user would.
    if (!WaitFor([&] { return Eval(box, "document.querySelector('input[name=q]').value") == "方块"; }, 5000))
      RunInPage(box, "document.querySelector('input[name=q]').value='方块'");
    ASSERT_TRUE(ElementOnScreen(box, "input[type=submit]", &x, &y));
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 3; }));
    CHtmlViewEx* found = TabView(dlg, 2);
    EXPECT_TRUE(WaitFor([&] { return found->m_strHome.rfind(base + "/searchs.html?q=", 0) == 0; }))
        << found->m_strHome;
    EXPECT_TRUE(WaitFor([&] {
      return Eval(*found, "Array.from(document.querySelectorAll('#results a')).map(a => a.textContent).join()") ==
             "方块快跑";
    }));
    EXPECT_EQ(found->m_strHome, found->GetLocationURL());
    EXPECT_TRUE(WaitFor([&] { return Loaded(*found, found->m_strHome); }));
    SaveScreenshot(found->GetWindowRect(), "search-results.png");
  });
  EXPECT_TRUE(up);
}

// A web page cannot show a local file in a tab through window.open, nor run a script of its own
// there with more rights than its own page: the engine loads a new window's address by the rules
// of the opener's origin.
TEST_F(MainWindowTest, PagesCannotOpenLocalFilesOrScriptsInTabs) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  const std::string secret = app.root + "/secret.txt";
  std::ofstream(secret) << "local-secret-marker";
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx& home = *dlg.m_pHomeView;
    auto anyTab = [&](const std::function<bool(CHtmlViewEx&)>& test) {
      for (int i = 0; i < dlg.m_tabBrowser.GetItemCount(); ++i)
        if (CHtmlViewEx* v = TabView(dlg, i); v && test(*v)) return true;
      return false;
    };
    // Two attempts: a local file, and a script that would run as a page of nobody's. After them
    // the page opens a harmless page of the portal in a window of its own (one script: the three
    // windows are what one input may open). The engine takes a page's new windows in order, so
    // once that window's page has loaded, the windows of the attempts have been made (or refused)
    // and their addresses loaded (or refused) too; every tab then finishes its load before the
    // tabs are looked at.
    const std::string sentinel = portal.BaseUrl() + "/yizhihtml/35s.html";
    RunInPage(home, "window.open('file://" + secret + "');"
                    " window.open(\"javascript:void(document.title='ran as '+self.origin)\");"
                    " window.open('" + sentinel + "')");
    ASSERT_TRUE(WaitFor([&] { return anyTab([&](CHtmlViewEx& v) { return Loaded(v, sentinel); }); }))
        << "the page went on after its attempts";
    EXPECT_TRUE(WaitFor([&] {
      return !anyTab([&](CHtmlViewEx& v) { return Eval(v, "document.readyState") != "complete"; });
    }));
    EXPECT_FALSE(anyTab([&](CHtmlViewEx& v) {
      return v.GetLocationURL() == "file://" + secret ||
             Eval(v, "document.documentElement.textContent").find("local-secret-marker") != std::string::npos;
    }));
    // The script runs, if at all, as the page that opened the window.
    EXPECT_FALSE(anyTab([&](CHtmlViewEx& v) {
      std::string title = Eval(v, "document.title");
      return title.rfind("ran as ", 0) == 0 && title != "ran as " + portal.BaseUrl();
    }));
    EXPECT_EQ(home.GetLocationURL(), portal.BaseUrl() + "/indexs.html");
  });
  EXPECT_TRUE(up);
}

// A page that opens a hundred windows by script gets a few tabs, and the rest are refused
// (window.open gives it null); the user's own click still opens its tab right after.
TEST_F(MainWindowTest, ScriptedWindowsAreBoundedAndTheUsersClickStillOpens) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempSite site({
      {"runaway.html",
       "<html><head><title>Runaway</title></head><body>"
       "<a id=mine href='mine.html' target=_blank style='font-size:40px'>mine</a><script>"
       "onload = function() { setTimeout(function() { var opened = 0;"
       "  for (var i = 0; i < 100; ++i) if (window.open('popup.html?' + i)) ++opened;"
       "  document.title = 'opened ' + opened; }, 0); };</script></body></html>"},
      {"popup.html", "<html><head><title>Popup</title></head><body>popup</body></html>"},
      {"mine.html", "<html><head><title>Mine</title></head><body>mine</body></html>"},
  });
  PortalServer pages(site.Dir());
  ASSERT_TRUE(pages.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const int allowed = static_cast<int>(CScriptedWindowLimit::kMaxWindows);
    CHtmlViewEx* runaway = dlg.m_tabs.OpenUrlInTab(pages.BaseUrl() + "/runaway.html");
    ASSERT_TRUE(WaitFor([&] { return runaway->m_strTitle.rfind("opened ", 0) == 0; }, 30000)) << runaway->m_strTitle;
    // The page's windows were made or refused while its script waited, before it set its title.
    EXPECT_EQ(runaway->m_strTitle, "opened " + std::to_string(allowed));
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2 + allowed);

    SelectTab(dlg, 1);
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_is_drawable(WidgetOf(runaway)); }));
    int x = 0, y = 0;
    ASSERT_TRUE(ElementOnScreen(*runaway, "#mine", &x, &y));
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    ASSERT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 3 + allowed; }));
    CHtmlViewEx* mine = TabView(dlg, 2 + allowed);
    EXPECT_TRUE(WaitFor([&] { return mine->GetLocationURL() == pages.BaseUrl() + "/mine.html"; }));
  });
  EXPECT_TRUE(up);
}

// No page gets a tab while 30 are open, whoever asks: a window the page opens (window.open gives
// it null) or a tab the rules open for its navigation. With one closed, the page's next window
// opens.
TEST_F(MainWindowTest, NoTabOpensWhileTheMostTabsAreOpen) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempSite site({
      {"opener.html", "<html><head><title>Opener</title></head><body>opener</body></html>"},
      {"tab.html", "<html><head><title>Tab</title></head><body>tab</body></html>"},
      {"popup.html", "<html><head><title>Popup</title></head><body>popup</body></html>"},
  });
  PortalServer pages(site.Dir());
  ASSERT_TRUE(pages.Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const int most = CScriptedWindowLimit::kMaxTabs;
    CHtmlViewEx* opener = dlg.m_tabs.OpenUrlInTab(pages.BaseUrl() + "/opener.html");
    ASSERT_TRUE(WaitFor([&] { return Loaded(*opener, pages.BaseUrl() + "/opener.html"); }, 30000));
    // The user's own tabs up to the bound; the home view's tab counts.
    for (int i = dlg.m_tabBrowser.GetItemCount(); i < most; ++i)
      dlg.m_tabs.OpenUrlInTab(pages.BaseUrl() + "/tab.html?" + std::to_string(i));
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), most);

    EXPECT_EQ(Eval(*opener, "String(window.open('popup.html') === null)"), "true");
    EXPECT_EQ(dlg.m_tabs.OpenTabForPage(pages.BaseUrl() + "/popup.html?rules", opener, true), nullptr);
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), most);

    dlg.SendMessage(WM_CLOSETAB, static_cast<WPARAM>(most - 1));
    ASSERT_EQ(dlg.m_tabBrowser.GetItemCount(), most - 1);
    EXPECT_EQ(Eval(*opener, "String(window.open('popup.html') !== null)"), "true");
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), most);
  });
  EXPECT_TRUE(up);
}

}  // namespace
