// Portal pages that try to take the client over, in the real main window over copies of the demo
// portal: pages that navigate by script to addresses the rules open in tabs, a click that opens
// many windows, and servers or pages that send a view back where the rules sent it from.
#include <webkit2/webkit2.h>

#include <map>

#include "tests/support/main_window_harness.h"
#include "platform/file_util.h"

namespace {

// A copy of the demo portal with some pages replaced or added, served with `redirects`.
struct PortalCopy {
  explicit PortalCopy(const std::map<std::string, std::string>& pages,
                      const std::map<std::string, std::string>& redirects = {})
      : site({}) {
    fs::copy(PortalServer::DefaultRoot(), site.Dir(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& [path, content] : pages) site.Write(path, content);
    server = std::make_unique<PortalServer>(site.Dir(), redirects);
  }
  TempSite site;
  std::unique_ptr<PortalServer> server;
};

std::string Page(const std::string& script, const std::string& body = "") {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>hostile</title></head><body>" + body +
         "<script>" + script + "</script></body></html>";
}

class HostilePageTest : public MainWindowTest {};

// The home page navigates to a new category folder every 150 ms and the login box to a new
// address every 200 ms, with no click behind either: each such address is one the rules open in
// a tab. The pages get a few tabs between them (the scripted-window bound), not one per
// navigation, and the tabs share the home view's web process instead of starting one each.
TEST_F(HostilePageTest, NavigationsByScriptOpenAFewTabsSharingAProcess) {
  WarningLog log(G_LOG_LEVEL_MESSAGE);
  PortalCopy portal({
      {"indexs.html", Page("var n = 0; setInterval(function() { location.href = '/s' + (n++) + 'x/'; }, 150);")},
      {"home/loginstatus.php",
       Page("setInterval(function() { location.href = '/p/t' + Date.now() + '.html'; }, 200);")},
  });
  ASSERT_TRUE(portal.server->Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    const size_t processes = OwnWebProcesses().size();
    // The log names the first and the tenth refused tab: the pages have gone on well past the
    // bound by then.
    EXPECT_TRUE(WaitFor([&] { return log.Count("a tab was not opened") >= 2; }, 30000));
    const int allowed = static_cast<int>(CScriptedWindowLimit::kMaxWindows);
    EXPECT_LE(dlg.m_tabBrowser.GetItemCount(), 1 + allowed);
    EXPECT_GE(dlg.m_tabBrowser.GetItemCount(), 2) << "the first of them still open";
    EXPECT_EQ(OwnWebProcesses().size(), processes) << "the tabs share the home view's process";
  });
  EXPECT_TRUE(up);
}

// A page whose button opens ten windows per click: the user's click opens the first few, and
// the next click a few more.
TEST_F(HostilePageTest, OneClickOpensAFewWindows) {
  PortalCopy portal({
      {"clicker.html",
       Page("document.getElementById('many').onclick = function() {"
            " for (var i = 0; i < 10; ++i) window.open('/popup.html?' + i);"
            " document.title = 'clicked ' + (++clicks); }; var clicks = 0;",
            "<button id=many style='font-size:40px'>many</button>")},
      {"popup.html", Page("", "popup")},
  });
  ASSERT_TRUE(portal.server->Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    const int perClick = static_cast<int>(CScriptedWindowLimit::kMaxPerInput);
    CHtmlViewEx* clicker = dlg.m_tabs.OpenUrlInTab(portal.server->BaseUrl() + "/clicker.html");
    ASSERT_TRUE(WaitFor([&] { return Loaded(*clicker, portal.server->BaseUrl() + "/clicker.html"); }));
    for (int click = 1; click <= 2; ++click) {
      dlg.m_tabBrowser.SetCurSel(1);
      dlg.m_tabs.ShowSelectedTab();
      ASSERT_TRUE(WaitFor([&] { return gtk_widget_is_drawable(WidgetOf(clicker)); }));
      int x = 0, y = 0;
      ASSERT_TRUE(ElementOnScreen(*clicker, "#many", &x, &y)) << Eval(*clicker, "document.documentElement.outerHTML");
      Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
      EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemCount() == 2 + click * perClick; }))
          << dlg.m_tabBrowser.GetItemCount();
      // The handler asked for all ten windows, each made or refused at once, before its title.
      EXPECT_TRUE(WaitFor([&] { return clicker->m_strTitle == "clicked " + std::to_string(click); }))
          << clicker->m_strTitle;
      EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2 + click * perClick) << "click " << click;
    }
  });
  EXPECT_TRUE(up);
}

// Five ways a server or a page sends a view back where the rules sent it from. Each went round
// for ever; now each view is sent elsewhere a few times in a row and then shows the page it has.
TEST_F(HostilePageTest, GoToLoopsEndAfterAFewRounds) {
  std::string savedService = RegServiceBase;
  PortalCopy portal({{"home/jump.html", Page("location.href = '/home/regsuccess.htm';")}},
                    {
                        // The login box's page sends a logged-in user home.
                        {"/home/loginstatus.php", "/home/index.php"},
                        // A tab's home sends it to the registration-success page.
                        {"/home/space.php", "/home/regsuccess.htm"},
                        // The client's variant of a category page sends it to the plain one.
                        {"/yizhihtml/35s.html", "/yizhihtml/35.html"},
                        // The page a view returns to from the registration service sends it back.
                        {"/home/gm.htm", "/webvmrt/webuserreg"},
                    });
  ASSERT_TRUE(portal.server->Started());
  const PortalServer& server = *portal.server;
  const std::string base = server.BaseUrl();
  RegServiceBase = base;
  TempAppDir app;
  bool up = RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    CHtmlViewEx* space = dlg.m_tabs.OpenUrlInTab(base + "/home/space.php");
    CHtmlViewEx* category = dlg.m_tabs.OpenUrlInTab(base + "/yizhihtml/35.html");
    CHtmlViewEx* service = dlg.m_tabs.OpenUrlInTab(base + "/home/");
    ASSERT_TRUE(WaitFor([&] { return CountRequests(server, "/home/") == 1 && service->HasShownADocument(); }));
    service->Navigate(base + "/webvmrt/webuserreg");
    // A page whose script goes to the registration-success page, which sends the tab home.
    CHtmlViewEx* jump = dlg.m_tabs.OpenUrlInTab(base + "/home/jump.html");

    struct Case {
      CHtmlViewEx* view;
      std::string repeated;  // the request each round repeats
      std::string shown;     // where the view ends
    } cases[] = {
        {dlg.m_pLoginView, "/home/loginstatus.php", base + "/home/index.php"},
        {space, "/home/space.php", base + "/home/regsuccess.htm"},
        {category, "/yizhihtml/35s.html", base + "/yizhihtml/35.html"},
        {service, "/home/gm.htm", base + "/webvmrt/webuserreg"},
        {jump, "/home/jump.html", base + "/home/regsuccess.htm"},
    };
    for (const Case& c : cases)
      EXPECT_TRUE(WaitFor([&] { return c.view->GetLocationURL() == c.shown; })) << c.repeated << ": "
                                                                                << c.view->GetLocationURL();
    // Each view rests there: its page loaded to its end and nothing sent it on from there.
    for (const Case& c : cases) EXPECT_TRUE(WaitFor([&] { return Loaded(*c.view, c.shown); })) << c.repeated;
    const int most = CRuleNavigationStreak::kMaxInARow + 2;
    for (const Case& c : cases) {
      EXPECT_EQ(c.view->GetLocationURL(), c.shown) << c.repeated;
      EXPECT_LE(CountRequests(server, c.repeated), most) << c.repeated;
    }
    EXPECT_GE(CountRequests(server, "/home/gm.htm"), 1) << "the registration step still ran";
  });
  RegServiceBase = savedService;
  EXPECT_TRUE(up);
}

// The chrome's pages against the chrome: a strip that, untouched, runs into an endless loop once,
// and a search box that asks for an alert. The loop is found without any input and its process
// ended; the toolbar and the left pane, whose local pages have a process of their own, go on
// answering all along; the alert holds nothing up and shows nothing.
TEST_F(HostilePageTest, ChromeSurvivesItsPortalPages) {
  WarningLog log(GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE));
  // Once per run: the flag lives in the page's local storage, under a name of this run's own.
  const std::string once = "looped" + std::to_string(getpid()) + "_" + std::to_string(g_get_real_time());
  PortalCopy portal({
      {"rtop.html", Page("setTimeout(function() { if (!localStorage." + once + ") { localStorage." + once +
                             " = 1; for (;;) {} } }, 3000);",
                         "strip")},
      {"lsearch.html", Page("alert('from the search box'); document.title = 'after the alert';")},
  });
  ASSERT_TRUE(portal.server->Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    const std::string base = portal.server->BaseUrl();
    EXPECT_TRUE(WaitFor([&] { return dlg.m_pSearchView->GetDocumentTitle() == "after the alert"; }))
        << "an alert in a chrome surface holds nothing up";
    EXPECT_TRUE(WaitFor([&] { return log.Count("asked for an alert") == 1; }));

    // The loop: nobody touches anything, and within a bound its process is ended and the strip
    // shows its page again; the toolbar answers throughout.
    CHtmlViewEx* toolbar = dlg.m_pTopView;
    bool toolbarAnswered = true;
    bool ended = WaitFor([&] {
      toolbarAnswered = toolbarAnswered && toolbar->GetDocumentTitle() == "工具栏";
      return log.Count("still does not answer; ending it") > 0;
    }, 30000);
    EXPECT_TRUE(ended) << "the hung strip is found without input";
    EXPECT_TRUE(toolbarAnswered) << "the toolbar's process is not the strip's";
    EXPECT_TRUE(WaitFor([&] { return dlg.m_pTopRightView->GetLocationURL() == base + "/rtop.html" &&
                                     dlg.m_pTopRightView->HasHtmlDocument(); }, 20000));
    EXPECT_EQ(log.Count(AppDir + "/local/top.html was ended"), 0) << "the toolbar was not reloaded";

  });
  EXPECT_TRUE(up);
}

// A frame of a portal page that loads a game file leaves the page as it is: the rules act on the
// top document's navigations only. The top document's own navigation to the same game still
// gets its play page.
TEST_F(HostilePageTest, AFramesGameFileDoesNotReplaceThePage) {
  PortalCopy portal({{"framed.html",
                      Page("function seen() { document.title = 'frame done'; } setTimeout(seen, 4000);",
                           "<iframe onload='seen()' src='/d/12/qiqiu.swf'></iframe>")}});
  ASSERT_TRUE(portal.server->Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    const std::string base = portal.server->BaseUrl();
    dlg.m_tabs.OpenUrlInTab(base + "/framed.html");
    CHtmlViewEx* tab = TabView(dlg, 1);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(WaitFor([&] { return CountRequests(*portal.server, "/d/12/qiqiu.swf") >= 1 && tab->m_strTitle == "frame done"; }))
        << tab->m_strTitle;
    EXPECT_EQ(tab->GetLocationURL(), base + "/framed.html");
    EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), 2);
    Eval(*tab, "location.href = '/d/12/qiqiu.swf'; 'went'");
    // The play page may go into the view prepared for it, which then holds the tab.
    auto shown = [&] { return TabView(dlg, 1); };
    EXPECT_TRUE(WaitFor([&] { return shown() && shown()->GetLocationURL().find("/flash/play") != std::string::npos; }))
        << (shown() ? shown()->GetLocationURL() : "no tab");
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->m_strTitle, "qiqiu.swf");
  });
  EXPECT_TRUE(up);
}

// A content tab's confirmation is a proper dialog over the main window, and the page gets the
// user's answer.
TEST_F(HostilePageTest, ContentDialogsAreShownOverTheMainWindow) {
  PortalCopy portal({{"asks.html", Page("setTimeout(function() { document.title = 'said ' + confirm('sure?'); }, 300);")}});
  ASSERT_TRUE(portal.server->Started());
  TempAppDir app;
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    dlg.m_tabs.OpenUrlInTab(portal.server->BaseUrl() + "/asks.html");
    // The dialog runs a loop of its own until it is answered: it is looked for and answered
    // from a timer, which runs inside that loop.
    struct Seen {
      GtkWindow* main;
      GtkWindow* parent = nullptr;
      std::vector<std::string> buttons;
      bool answered = false;
      int ticks = 0;
    } seen{GTK_WINDOW(gtk_widget_get_toplevel(WidgetOf(&dlg)))};
    guint timer = g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
          auto* seen = static_cast<Seen*>(data);
          GList* all = gtk_window_list_toplevels();
          for (GList* l = all; l && !seen->answered; l = l->next) {
            if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
            // Left on the screen a moment, for a picture when one is asked for.
            if (++seen->ticks < 5) break;
            if (const char* dir = getenv("VM_SCREENSHOT_DIR")) {
              GdkWindow* root = gdk_get_default_root_window();
              if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                                gdk_window_get_height(root))) {
                gdk_pixbuf_save(shot, (std::string(dir) + "/content-dialog.png").c_str(), "png", nullptr, nullptr);
                g_object_unref(shot);
              }
            }
            seen->parent = gtk_window_get_transient_for(GTK_WINDOW(l->data));
            for (GtkResponseType r : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL})
              if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(l->data), r))
                seen->buttons.push_back(gtk_button_get_label(GTK_BUTTON(b)));
            seen->answered = true;
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
          }
          g_list_free(all);
          return seen->answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &seen);
    EXPECT_TRUE(WaitFor([&] { return seen.answered; }));
    if (!seen.answered) g_source_remove(timer);
    EXPECT_EQ(seen.parent, seen.main);
    EXPECT_EQ(seen.buttons, (std::vector<std::string>{"确定", "取消"})) << "worded as the program's other dialogs";
    CHtmlViewEx* tab = TabView(dlg, 1);
    EXPECT_TRUE(WaitFor([&] { return tab->m_strTitle == "said true"; })) << tab->m_strTitle;
  });
  EXPECT_TRUE(up);
}

// A file a page asks to be saved (a link with the download attribute, an answer sent as an
// attachment) or that the engine cannot show (an archive) is never saved unasked. A page that
// asks on its own gets nothing saved and puts no question to the user; a click on a link to it
// asks where to save it (its own name proposed), and it is saved there, or nowhere when the user
// cancels.
TEST_F(HostilePageTest, AFileIsSavedOnlyWhereTheUserChoosesAfterAClick) {
  WarningLog log(G_LOG_LEVEL_MESSAGE);
  const std::string bytes = std::string("PK\x05\x06", 4) + std::string(18, '\0');  // an empty archive
  PortalCopy portal({
      {"pack.zip", bytes},
      // A link that asks for its address to be saved, clicked by the page's script.
      {"fetches.html", Page("setTimeout(function() { var a = document.createElement('a'); a.href = '/pack.zip';"
                            " a.download = ''; document.body.appendChild(a); a.click(); }, 100);")},
      // A plain link to it: the engine cannot show an archive.
      {"offers.html", Page("", "<a id=pack href='/pack.zip' style='font-size:40px'>pack</a>")},
  });
  ASSERT_TRUE(portal.server->Started());
  // Where the engine would have put it unasked.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::string unasked = std::string(downloads ? downloads : g_get_home_dir()) + "/pack.zip";
  const bool wasThere = fs::exists(unasked);
  TempAppDir app;
  const std::string chosen = app.root + "/saved/chosen.zip";
  fs::create_directories(app.root + "/saved");
  // The save dialog runs a loop of its own: it is looked for and answered from a timer.
  struct Chooser {
    bool cancel = false;
    std::string path;
    int asked = 0;
    std::string proposed;
    GtkWidget* answered = nullptr;
    bool shot = false;
  } chooser;
  chooser.path = chosen;
  guint timer = g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Chooser*>(data);
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
          GtkWidget* w = GTK_WIDGET(l->data);
          if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_visible(w)) continue;
          GtkFileChooser* fc = GTK_FILE_CHOOSER(w);
          if (w != c->answered) {
            c->answered = w;
            ++c->asked;
            gchar* name = gtk_file_chooser_get_current_name(fc);
            c->proposed = name ? name : "";
            g_free(name);
            if (!c->cancel) {
              gtk_file_chooser_set_filename(fc, c->path.c_str());
              gtk_file_chooser_set_current_name(fc, fs::path(c->path).filename().c_str());
            }
            continue;  // the dialog takes the new folder in first
          }
          if (const char* dir = getenv("VM_SCREENSHOT_DIR"); dir && !c->cancel && !c->shot) {
            c->shot = true;
            Run(std::string("import -window root ") + dir + "/save-dialog.png");
          }
          // Answered until it goes: the dialog checks the chosen name before it ends.
          gtk_dialog_response(GTK_DIALOG(w), c->cancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT);
        }
        g_list_free(all);
        return G_SOURCE_CONTINUE;
      },
      &chooser);
  bool up = RunWindow(app.dir, portal.server->BaseUrl(), [&](CMainDlg& dlg) {
    dlg.m_tabs.OpenUrlInTab(portal.server->BaseUrl() + "/fetches.html");
    EXPECT_TRUE(WaitFor([&] { return log.Count("pack.zip was not saved (no press of the user's") == 1; }, 20000));
    EXPECT_EQ(chooser.asked, 0);
    if (!wasThere) EXPECT_FALSE(fs::exists(unasked));

    CHtmlViewEx* offers = dlg.m_tabs.OpenUrlInTab(portal.server->BaseUrl() + "/offers.html");
    ASSERT_TRUE(WaitFor([&] { return Loaded(*offers, portal.server->BaseUrl() + "/offers.html"); }));
    dlg.m_tabBrowser.SetCurSel(2);
    dlg.m_tabs.ShowSelectedTab();
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_is_drawable(WidgetOf(offers)); }));
    auto click = [&] {
      int x = 0, y = 0;
      ASSERT_TRUE(ElementOnScreen(*offers, "#pack", &x, &y));
      Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    };
    click();
    EXPECT_TRUE(WaitFor([&] {
      std::string saved;
      return ReadWholeFile(chosen, saved) && saved == bytes;
    }, 20000)) << "asked " << chooser.asked << " time(s)";
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(chooser.proposed, "pack.zip");

    chooser.cancel = true;
    click();
    EXPECT_TRUE(WaitFor([&] { return log.Count("pack.zip was not saved (the user did not choose") == 1; }, 20000));
    EXPECT_EQ(chooser.asked, 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(app.root + "/saved"), fs::directory_iterator()), 1);
    if (!wasThere) EXPECT_FALSE(fs::exists(unasked));
  });
  g_source_remove(timer);
  EXPECT_TRUE(up);
}

}  // namespace
