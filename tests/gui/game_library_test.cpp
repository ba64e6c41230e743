// The game library in the real main window over the demo portal: collecting the page shown,
// downloading the game that is playing in it from the toolbar's link, and playing it again from
// the left pane with the portal gone; a download that ends while the window is hidden is told on
// the desktop.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <utility>

#include "library/download_dlg.h"
#include "library/game_list.h"
#include "platform/file_util.h"
#include "settings/folders.h"
#include "tests/support/app_settings.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/session_bus.h"

namespace {

// The window of the window layer that a toolkit window stands for.
CWnd* WndOfWidget(GtkWidget* w) {
  return CWnd::FromHandle(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(w), "vm-hwnd")));
}

// Watches the dialogs a download opens: sees the progress dialog and its bar, cancels it when
// told to, and confirms the message box, recording its text.
struct DialogWatcher {
  bool sawProgress = false;
  double maxFraction = 0;
  int cancelAfterTicks = -1;  // -1: never cancel
  int ticks = 0;
  std::vector<std::string> messages;
  std::vector<std::string> captions;  // of the message boxes
  std::set<std::string> progressTexts;
  // A message box stood over a progress dialog that was still shown.
  bool boxOverProgress = false;
  // Screenshots of the screen taken at the next progress tick given, and at the next box.
  int shootProgressAtTick = -1;
  std::string progressShot, boxShot;
  guint source = 0;

  guint mapSignal = 0;
  gulong mapHook = 0;

  // The progress dialog is seen by its showing: a download that fails at once ends it before
  // the next look at the windows.
  DialogWatcher() {
    source = g_timeout_add(10, Tick, this);
    mapSignal = g_signal_lookup("map", GTK_TYPE_WIDGET);
    mapHook = g_signal_add_emission_hook(mapSignal, 0, OnMap, this, nullptr);
  }
  ~DialogWatcher() {
    g_signal_remove_emission_hook(mapSignal, mapHook);
    g_source_remove(source);
  }
  static gboolean OnMap(GSignalInvocationHint*, guint, const GValue* params, gpointer self) {
    auto* shown = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (GTK_IS_WINDOW(shown) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(shown)), "下载游戏") == 0)
      static_cast<DialogWatcher*>(self)->sawProgress = true;
    return TRUE;
  }
  void Reset(int cancelAfter) {
    sawProgress = false;
    maxFraction = 0;
    ticks = 0;
    cancelAfterTicks = cancelAfter;
  }

  static void FindBar(GtkWidget* w, gpointer self) {
    auto* me = static_cast<DialogWatcher*>(self);
    if (GTK_IS_PROGRESS_BAR(w)) me->maxFraction = std::max(me->maxFraction, gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(w)));
    else if (GTK_IS_CONTAINER(w)) gtk_container_foreach(GTK_CONTAINER(w), FindBar, self);
    // The line of text is a window of the window layer, which draws its text itself.
    if (CWnd* wnd = WndOfWidget(w)) me->progressTexts.insert(wnd->GetWindowText());
  }

  static void Shoot(const std::string& path) {
    gchar* argv[] = {const_cast<gchar*>("import"), const_cast<gchar*>("-window"), const_cast<gchar*>("root"),
                     const_cast<gchar*>(path.c_str()), nullptr};
    g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  static gboolean Tick(gpointer self) {
    auto* me = static_cast<DialogWatcher*>(self);
    GList* tops = gtk_window_list_toplevels();
    GtkWindow* box = nullptr;
    GtkWindow* progress = nullptr;
    for (GList* l = tops; l; l = l->next) {
      GtkWindow* win = GTK_WINDOW(l->data);
      if (!gtk_widget_get_visible(GTK_WIDGET(win))) continue;
      if (GTK_IS_MESSAGE_DIALOG(win)) box = win;
      else if (g_strcmp0(gtk_window_get_title(win), "下载游戏") == 0) progress = win;
    }
    g_list_free(tops);
    if (box) {
      me->boxOverProgress |= progress != nullptr;
      gchar* text = nullptr;
      g_object_get(box, "text", &text, nullptr);
      me->messages.push_back(text ? text : "");
      g_free(text);
      me->captions.push_back(gtk_window_get_title(box) ? gtk_window_get_title(box) : "");
      if (!me->boxShot.empty()) {
        // Nothing tells when a dialog's first frame has reached the screen; the picture is for
        // the eye only, so a moment is given.
        Settle(300);
        Shoot(std::exchange(me->boxShot, std::string()));
      }
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    } else if (progress) {
      FindBar(GTK_WIDGET(progress), me);
      if (me->ticks == me->shootProgressAtTick && !me->progressShot.empty()) Shoot(std::exchange(me->progressShot, std::string()));
      if (me->cancelAfterTicks >= 0 && me->ticks >= me->cancelAfterTicks) gtk_window_close(progress);
      ++me->ticks;
    }
    return G_SOURCE_CONTINUE;
  }
};

std::vector<GameItem> Items(const std::string& path) {
  CGameList list;
  list.SetPath(path);
  list.Load();
  std::vector<GameItem> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItem(i));
  return out;
}

// A partial download under its temporary name.
bool ContainsPart(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// Asks the window for the download of the game shown, as the toolbar's link does, and waits
// for what comes of it: the page's answer, and the dialogs it leads to.
void AskDownload(CMainDlg& dlg) {
  dlg.SendMessage(WM_DOWNLOADGAME);
  EXPECT_TRUE(WaitFor([&] { return !dlg.GameDownloadWaitsForPage(); }, 60000)) << "the page never answered";
}

// Whether the window shows a play page in a tab other than `besides`.
bool ShowsPlayPage(CMainDlg& dlg, CHtmlViewEx* besides) {
  return dlg.m_tabs.m_pCurrentView && dlg.m_tabs.m_pCurrentView != besides &&
         dlg.m_tabs.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos;
}

}  // namespace

// Every file below `dir` with its size, links not followed: what a run wrote there shows as a
// difference.
std::map<std::string, uintmax_t> Listing(const std::string& dir) {
  std::map<std::string, uintmax_t> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const bool file = it->is_regular_file() && !it->is_symlink();
    files[it->path().string()] = file ? it->file_size() : 0;
  }
  return files;
}

// Downloads the game playing in a tab from the toolbar's link, sees it and its list entry in the
// user's folder `user`, and plays it from the left pane with the portal gone. `user` is the
// program's own folder in the portable layout; any other folder stands for the user's data
// folder of an installed copy, which writes nothing beside itself.
class DownloadTest : public MainWindowTest {
 protected:
  void DownloadAndPlayOffline(const TempAppDir& app, const std::string& user) {
    const bool apart = user != app.dir;
    if (apart) {
      DataDir = user;
      CacheDir = user + "/cache";
      MakeUserFolders();
    }
    UsePlayerIn(app, user);
    const auto installed = Listing(app.dir);
    auto portal = std::make_unique<PortalServer>();
    ASSERT_TRUE(portal->Started());
    const std::string base = portal->BaseUrl();
    auto run = [](const std::string& cmd) { return Run(cmd); };
    RunWindow(app.dir, base, [&](CMainDlg& dlg) {
      CHtmlViewEx* page = dlg.m_tabs.OpenUrlInTab(base + "/xiaoyouxi/101s.html");
      ASSERT_TRUE(WaitFor([&] { return page->m_strTitle == "彩虹气球"; }, 60000));
      // The player has put its own element in place of the page's embed element.
      ASSERT_TRUE(WaitFor([&] { return page->GetBodyInnerHTML().find("<ruffle-embed") != std::string::npos; }, 90000));

      DialogWatcher watcher;
      Press(dlg.m_pTopView, "a.down", [&] { return watcher.sawProgress; }, run);
      ASSERT_TRUE(WaitFor([&] { return !watcher.messages.empty(); }, 120000)) << "no message box";
      ASSERT_FALSE(watcher.messages.empty()) << "no message box";
      EXPECT_TRUE(watcher.sawProgress);
      EXPECT_EQ(watcher.messages, std::vector<std::string>{"游戏下载完成"});
      EXPECT_EQ(watcher.captions, std::vector<std::string>{"Velmorant"});

      const std::string game = user + "/flash/qiqiu.swf";
      std::vector<GameItem> local = Items(user + "/local/gamelocal.xml");
      ASSERT_EQ(local.size(), 1u);
      EXPECT_EQ(local[0].m_strName, "彩虹气球");
      EXPECT_EQ(local[0].m_strUrl, game);
      std::string got, want;
      ReadWholeFile(game, got);
      ReadWholeFile(PortalServer::DefaultRoot() + "/d/12/qiqiu.swf", want);
      EXPECT_TRUE(!got.empty() && got == want);
      EXPECT_EQ(LeftPaneSection, 2);

      // With the portal gone the game plays from the left pane, which shows its own page with
      // the installed style sheet (the menu's blue bar), not an error.
      portal.reset();
      const std::string link = "#gamelocal a[href$=\"qiqiu.swf\"]";
      ASSERT_TRUE(WaitFor([&] { return Eval(*dlg.m_pListView, "String(!!document.querySelector('" + link + "'))") == "true"; }, 60000));
      EXPECT_EQ(dlg.m_pListView->GetLocationURL().rfind("file://" + user + "/local/list.html", 0), 0u)
          << dlg.m_pListView->GetLocationURL();
      EXPECT_NE(Eval(*dlg.m_pListView, "getComputedStyle(document.querySelector('.menu h1')).backgroundImage"), "none");
      auto playing = [&] { return ShowsPlayPage(dlg, page); };
      const int tabs = dlg.m_tabBrowser.GetItemCount();
      Press(dlg.m_pListView, link, [&] { return dlg.m_tabBrowser.GetItemCount() > tabs; }, run);
      WaitFor(playing, 60000);
      ASSERT_TRUE(playing()) << "the left pane's game did not open in a play page; shown: "
                             << (dlg.m_tabs.m_pCurrentView ? dlg.m_tabs.m_pCurrentView->GetLocationURL() : "nothing")
                             << ", tabs " << dlg.m_tabBrowser.GetItemCount();
      EXPECT_EQ(dlg.m_tabs.m_pCurrentView->GetLocationURL().rfind("file://" + user + "/flash/play", 0), 0u);
      ExpectGameMoves(dlg.m_tabs.m_pCurrentView, apart ? "/tmp/vm-offline-game-user" : "/tmp/vm-offline-game");
      if (apart) {
        EXPECT_TRUE(fs::is_directory(user + "/webdata")) << "the engine keeps its data in the user's folder";
        EXPECT_EQ(Listing(app.dir), installed) << "an installed copy wrote beside itself";
      }
    });
  }
  SavedSettings saved_;
};

TEST_F(DownloadTest, APortableCopyKeepsTheGameAndItsListBesideItself) {
  TempAppDir app;
  DownloadAndPlayOffline(app, app.dir);
}

TEST_F(DownloadTest, AnInstalledCopyKeepsThemInTheUsersFolder) {
  TempAppDir app;
  DownloadAndPlayOffline(app, app.root + "/user");
}

// A game downloaded in an earlier run plays from the left pane of a new run, in which nothing
// has been downloaded and no portal answers: the pane's first page must already be allowed to
// open files of the application folder.
// The pane, and no other view, reads the local list files.
TEST_F(MainWindowTest, GameDownloadedInAnEarlierRunPlaysFromThePaneAfterARestart) {
  TempAppDir app;
  UsePlayerIn(app);
  const std::string game = app.dir + "/flash/qiqiu.swf";
  fs::copy_file(PortalServer::DefaultRoot() + "/d/12/qiqiu.swf", game);
  CGameList list;
  list.SetPath(app.dir + "/local/gamelocal.xml");
  list.Add("彩虹气球", game);
  ASSERT_TRUE(list.Save());
  // A port nothing listens on: the portal is down for the whole run.
  const std::string base = "http://127.0.0.1:9";
  auto run = [](const std::string& cmd) { return Run(cmd); };
  RunWindow(
      app.dir, base,
      [&](CMainDlg& dlg) {
        const std::string link = "#gamelocal a[href$=\"qiqiu.swf\"]";
        ASSERT_TRUE(WaitFor([&] { return Eval(*dlg.m_pListView, "String(!!document.querySelector('" + link + "'))") == "true"; }, 60000));
        const int tabs = dlg.m_tabBrowser.GetItemCount();
        auto playing = [&] { return ShowsPlayPage(dlg, dlg.m_pHomeView); };
        Press(dlg.m_pListView, link, playing, run);
        ASSERT_TRUE(playing()) << "the pane's game did not open in a play page; shown: "
                               << (dlg.m_tabs.m_pCurrentView ? dlg.m_tabs.m_pCurrentView->GetLocationURL() : "nothing");
        EXPECT_EQ(dlg.m_tabBrowser.GetItemCount(), tabs + 1);
        // A play page has no title of its own: its tab is captioned with the game's file name.
        const int tab = dlg.m_tabBrowser.GetCurSel();
        EXPECT_TRUE(WaitFor([&] { return dlg.m_tabBrowser.GetItemText(tab) == "qiqiu.swf"; }, 5000))
            << "tab caption: \"" << dlg.m_tabBrowser.GetItemText(tab) << "\"";
        ExpectGameMoves(dlg.m_tabs.m_pCurrentView, "/tmp/vm-restart-game");
        Run("import -window root /tmp/vm-restart-game-screen.png");
        // Reading local files is given to the left pane alone: the play page beside the same
        // files, a local page too, is refused what the pane reads.
        const std::string read = "(function() { try { var x = new XMLHttpRequest(); x.open('GET', 'file://" +
                                 app.dir + "/local/gamelocal.xml', false); x.send(); return 'read ' + "
                                 "x.responseText.length; } catch (e) { return 'refused'; } })()";
        EXPECT_EQ(Eval(*dlg.m_pListView, read).rfind("read ", 0), 0u) << Eval(*dlg.m_pListView, read);
        EXPECT_EQ(Eval(*dlg.m_tabs.m_pCurrentView, read), "refused");
      },
      true,
      [](CMainDlg&) {
        // The downloaded-games section was the open one when the client last ended.
        LeftPaneSection = 2;
        WriteListPage();
      });
}

TEST_F(MainWindowTest, CollectCancelFailureAndDuplicateDownloads) {
  TempAppDir app;
  UsePlayerIn(app);
  DownloadServer slow;
  ASSERT_TRUE(slow.Started());
  TempSite site({});
  fs::copy(PortalServer::DefaultRoot(), site.Dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto page = [&](const std::string& name, const std::string& title, const std::string& src) {
    site.Write("g/" + name, "<html><head>" + (title.empty() ? "" : "<title>" + title + "</title>") +
                                "</head><body><embed src=\"" + src + "\" type=\"application/x-director\"></body></html>");
  };
  page("slow.html", "慢", slow.BaseUrl() + "/file/400000.swf?chunk=10000&amp;delay=50&amp;head=FWS");
  page("missing.html", "缺", "/d/missing.swf");
  page("stall.html", "停", slow.BaseUrl() + "/file/100000.swf?head=FWS&amp;stall=20000");
  page("html.html", "网页", slow.BaseUrl() + "/status/200.swf");
  page("full.html", "满", slow.BaseUrl() + "/file/200.swf?head=FWS");
  page("notitle.html", "", "/d/wuziqi.swf");
  // Two games of one file name in two folders of the portal.
  page("same1.html", "小", "/d/small/same.swf");
  page("same2.html", "快", "/d/fast/same.swf");
  std::string small, fast;
  ReadWholeFile(PortalServer::DefaultRoot() + "/d/fangkuai.swf", small);
  ReadWholeFile(PortalServer::DefaultRoot() + "/d/wuziqi.swf", fast);
  site.Write("d/small/same.swf", small);
  site.Write("d/fast/same.swf", fast);
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  const std::string base = portal.BaseUrl();
  const std::string localList = app.dir + "/local/gamelocal.xml", favList = app.dir + "/local/gamefavorites.xml";
  const unsigned savedStall = g_nDownloadStallMs;
  g_nDownloadStallMs = 2000;
  RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    DialogWatcher watcher;
    // The portal's start page is never collected.
    dlg.SendMessage(WM_COLLECTGAME);
    EXPECT_FALSE(fs::exists(favList));

    CHtmlViewEx* game = dlg.m_tabs.OpenUrlInTab(base + "/dongzuohtml/12s.html");
    ASSERT_TRUE(WaitFor([&] { return !game->m_strTitle.empty(); }, 60000));
    dlg.SendMessage(WM_COLLECTGAME);
    std::vector<GameItem> fav = Items(favList);
    ASSERT_EQ(fav.size(), 1u);
    EXPECT_EQ(fav[0].m_strName, game->m_strTitle);
    EXPECT_EQ(fav[0].m_strUrl, base + "/dongzuohtml/12s.html");
    EXPECT_EQ(LeftPaneSection, 3);

    // Downloading the same game twice records it once, with its one file.
    for (int i = 0; i < 2; ++i) AskDownload(dlg);
    std::vector<GameItem> local = Items(localList);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].m_strUrl, app.dir + "/flash/fangkuai.swf");
    EXPECT_FALSE(fs::exists(app.dir + "/flash/fangkuai-2.swf"));
    EXPECT_EQ(watcher.messages, (std::vector<std::string>{"游戏下载完成", "游戏下载完成"}));

    // Cancelled at once, or failing: nothing recorded, nothing stored, and a failure says why
    // once its progress dialog has gone.
    const std::string slowFolder = app.dir + "/flash/127.0.0.1_" + slow.BaseUrl().substr(slow.BaseUrl().rfind(':') + 1);
    struct Case {
      const char* page;
      int cancelAfterTicks;
      std::string file;
      std::string message;  // "" when cancelled
      rlim_t fileSizeLimit = 0;
    } cases[] = {
        {"/g/slow.html", 0, slowFolder + "/file/400000.swf", ""},
        {"/g/slow.html", 60, slowFolder + "/file/400000.swf", ""},  // half-way, with a screenshot
        {"/g/missing.html", -1, app.dir + "/flash/missing.swf", "游戏下载失败：服务器回答 HTTP 404。"},
        {"/g/stall.html", -1, slowFolder + "/file/100000.swf", "游戏下载失败：服务器 2 秒没有回应。"},
        {"/g/html.html", -1, slowFolder + "/status/200.swf", "游戏下载失败：收到的文件不是游戏文件。"},
        // The game fits on the disk, the list no longer does.
        {"/g/full.html", -1, slowFolder + "/file/200.swf", "游戏下载失败：无法写入已下载游戏列表（磁盘空间不足）。", 250},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.page);
      CHtmlViewEx* view = dlg.m_tabs.OpenUrlInTab(base + c.page);
      ASSERT_TRUE(WaitFor([&] { return !view->m_strTitle.empty(); }, 60000));
      watcher.Reset(c.cancelAfterTicks);
      watcher.messages.clear();
      watcher.boxOverProgress = false;
      if (c.cancelAfterTicks == 60) {
        watcher.shootProgressAtTick = 40;
        watcher.progressShot = "/tmp/vm-download-progress.png";
      }
      if (c.page == std::string("/g/missing.html")) watcher.boxShot = "/tmp/vm-download-failed.png";
      if (c.fileSizeLimit) ASSERT_TRUE(WithFileSizeLimit(c.fileSizeLimit, [&] { AskDownload(dlg); }));
      else AskDownload(dlg);
      EXPECT_TRUE(watcher.sawProgress);
      JoinDownloadWorkers();
      EXPECT_EQ(Items(localList).size(), 1u);
      EXPECT_FALSE(fs::exists(c.file));
      EXPECT_FALSE(ContainsPart(app.dir + "/flash"));
      EXPECT_EQ(watcher.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
      EXPECT_FALSE(watcher.boxOverProgress) << "the message box stood over the progress dialog";
      if (c.cancelAfterTicks == 60) {
        bool sawAmount = false;
        for (const std::string& t : watcher.progressTexts) sawAmount |= t.find(" KB / 390 KB") != std::string::npos;
        EXPECT_TRUE(sawAmount) << "the line did not show the amount received and the total";
      }
      dlg.SendMessage(WM_CLOSETAB, static_cast<WPARAM>(dlg.m_tabBrowser.GetCurSel()));
    }

    // A page without a title: the game is recorded under its file's name, not under the title
    // of the page the tab showed before.
    CHtmlViewEx* before = dlg.m_tabs.OpenUrlInTab(base + "/g/missing.html");
    ASSERT_TRUE(WaitFor([&] { return !before->m_strTitle.empty(); }, 60000));
    before->Navigate(base + "/g/notitle.html");
    ASSERT_TRUE(WaitFor([&] { return before->GetBodyInnerHTML().find("wuziqi") != std::string::npos; }, 60000));
    watcher.messages.clear();
    AskDownload(dlg);
    local = Items(localList);
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[1].m_strName, "wuziqi.swf");

    // Two addresses, one file name: both games are kept, each recorded with its own file. Each
    // fetched again keeps its file and its entry, the second too, stored under a number.
    for (const char* p : {"/g/same1.html", "/g/same2.html", "/g/same2.html", "/g/same1.html"}) {
      CHtmlViewEx* view = dlg.m_tabs.OpenUrlInTab(base + p);
      ASSERT_TRUE(WaitFor([&] { return !view->m_strTitle.empty(); }, 60000));
      AskDownload(dlg);
    }
    local = Items(localList);
    ASSERT_EQ(local.size(), 4u);
    EXPECT_EQ(local[2].m_strUrl, app.dir + "/flash/same.swf");
    EXPECT_EQ(local[3].m_strUrl, app.dir + "/flash/same-2.swf");
    EXPECT_FALSE(fs::exists(app.dir + "/flash/same-3.swf")) << "the game fetched again was stored once more";
    std::string first, second;
    ReadWholeFile(local[2].m_strUrl, first);
    ReadWholeFile(local[3].m_strUrl, second);
    EXPECT_TRUE(first == small && second == fast) << "a game was overwritten by another of its name";
  });
  g_nDownloadStallMs = savedStall;
}

// A download asked for while the page's process is busy (for seconds, while a game's player
// starts on a loaded machine) waits for the page and ends in the download dialog, the game
// recorded under the title of the page it came from, never under the one the tab showed before.
// Every other click ends in a message saying why nothing was downloaded: a page still busy when
// the window stops waiting (its late answer is dropped), a tab closed before its page answered,
// a page without a game, a game at an address that is not downloaded. A game downloaded while the
// window is hidden is told of on the desktop as well.
TEST_F(MainWindowTest, ADownloadAskedOfABusyPageEndsInItsDialogOrAMessage) {
  TempAppDir app;
  TempSite site({});
  fs::copy(PortalServer::DefaultRoot(), site.Dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  auto page = [&](const std::string& name, const std::string& title, const std::string& body) {
    site.Write("g/" + name, "<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
                                "</body></html>");
  };
  page("catalogue.html", "测试目录", "<a href=\"game.html\">方块</a>");
  page("game.html", "方块游戏", "<embed src=\"/d/fangkuai.swf\" type=\"application/x-director\">");
  page("elsewhere.html", "别处的游戏", "<embed src=\"ftp://127.0.0.1/d/fangkuai.swf\" type=\"application/x-director\">");
  page("hidden.html", "藏起时的游戏", "<embed src=\"/d/wuziqi.swf\" type=\"application/x-shockwave-flash\">");
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  const std::string base = portal.BaseUrl();
  const std::string localList = app.dir + "/local/gamelocal.xml";
  // The client's own wait for the reads its handlers make (the tests with the player lengthen it).
  const unsigned savedTimeout = CHtmlView::ScriptTimeoutMs();
  CHtmlView::SetScriptTimeoutMs(2000);
  // The desktop's notification service, which hears of downloads that end out of sight.
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Started());
  FakeNotifications notices(bus.Address());
  ASSERT_TRUE(notices.Started());
  RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    DialogWatcher watcher;
    struct Case {
      const char* what;
      const char* page;
      const char* title;
      int busyMs;       // how long the page's process is busy from just before the click
      UINT waitMs;      // how long the window waits for the page's answer
      bool closeTab;    // the tab is closed while the window waits
      const char* message;
      const char* recorded;  // the name the game is recorded under; "" for none
    } cases[] = {
        {"busy", "game.html", "方块游戏", 6000, GAME_PAGE_READ_MS, false, "游戏下载完成", "方块游戏"},
        {"busy past the wait", "game.html", "方块游戏", 8000, 2000, false, "页面没有回应，无法读出其中的游戏，请稍后再试。", ""},
        {"closed", "game.html", "方块游戏", 6000, 2000, true, "页面在读出其中的游戏之前已经关闭，游戏没有下载。", ""},
        {"no game", "catalogue.html", "测试目录", 0, GAME_PAGE_READ_MS, false, "这个页面里没有可以下载的游戏。", ""},
        {"an address not downloaded", "elsewhere.html", "别处的游戏", 0, GAME_PAGE_READ_MS, false, "这个页面里的游戏地址无法下载。", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The tab shows the catalogue first and then the page, as the user went from one to the other.
      CHtmlViewEx* view = dlg.m_tabs.OpenUrlInTab(base + "/g/catalogue.html");
      ASSERT_TRUE(WaitFor([&] { return Loaded(*view, base + "/g/catalogue.html"); }, 60000));
      ASSERT_TRUE(WaitFor([&] { return view->m_strTitle == "测试目录"; }, 30000));
      view->Navigate(base + "/g/" + c.page);
      ASSERT_TRUE(WaitFor([&] { return Loaded(*view, base + "/g/" + c.page); }, 60000));
      ASSERT_TRUE(WaitFor([&] { return view->m_strTitle == c.title; }, 30000));
      const size_t recordedBefore = Items(localList).size();
      watcher.Reset(-1);
      watcher.messages.clear();
      dlg.m_nGamePageReadMs = c.waitMs;
      if (c.busyMs)
        view->CallPageFunction("const end = Date.now() + Number(ms); while (Date.now() < end) {}",
                               {{"ms", std::to_string(c.busyMs)}});
      dlg.SendMessage(WM_DOWNLOADGAME);
      if (c.closeTab) dlg.SendMessage(WM_CLOSETAB, static_cast<WPARAM>(dlg.m_tabBrowser.GetCurSel()));
      EXPECT_TRUE(WaitFor([&] { return !watcher.messages.empty(); }, 60000)) << "the click ended in nothing";
      if (!c.closeTab) {
        // The page answers again once its loop has ended; the answer to a read the window gave
        // up came before this one.
        EXPECT_EQ(Eval(*view, "'free'", 60000), "free");
        WaitFor([&] { return !dlg.GameDownloadWaitsForPage(); }, 10000);
      }
      EXPECT_EQ(watcher.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(watcher.sawProgress, *c.recorded != 0);
      std::vector<GameItem> local = Items(localList);
      if (*c.recorded) {
        ASSERT_EQ(local.size(), recordedBefore + 1);
        EXPECT_EQ(local.back().m_strName, c.recorded);
        EXPECT_EQ(local.back().m_strUrl, app.dir + "/flash/fangkuai.swf");
      } else {
        EXPECT_EQ(local.size(), recordedBefore);
      }
      if (!c.closeTab) dlg.SendMessage(WM_CLOSETAB, static_cast<WPARAM>(dlg.m_tabBrowser.GetCurSel()));
    }
    // With the window in sight the message box says it all; hidden, the desktop tells of a
    // download that ended, naming the game.
    EXPECT_EQ(notices.Summaries(), std::vector<std::string>{});
    CHtmlViewEx* view = dlg.m_tabs.OpenUrlInTab(base + "/g/hidden.html");
    ASSERT_TRUE(WaitFor([&] { return view->m_strTitle == "藏起时的游戏"; }, 60000));
    watcher.Reset(-1);
    watcher.messages.clear();
    dlg.ShowWindow(SW_HIDE);
    dlg.SendMessage(WM_DOWNLOADGAME);
    EXPECT_TRUE(WaitFor([&] { return !watcher.messages.empty(); }, 60000)) << "the click ended in nothing";
    EXPECT_EQ(watcher.messages, std::vector<std::string>{"游戏下载完成"});
    EXPECT_TRUE(WaitFor([&] { return !notices.Summaries().empty(); }));
    EXPECT_EQ(notices.Summaries(), std::vector<std::string>{"游戏下载完成：藏起时的游戏"});
    dlg.ShowWindow(SW_SHOW);
  });
  CHtmlView::SetScriptTimeoutMs(savedTimeout);
}

// The favourites manager runs modal to the main window, one at a time: nothing the main window
// is asked meanwhile changes the list it writes back. A list it does not fully understand is
// kept beside before the first save over it.
TEST_F(MainWindowTest, TheManagerIsModalAndKeepsAListItDoesNotFullyUnderstand) {
  TempAppDir app;
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  const std::string fav = app.dir + "/local/gamefavorites.xml";
  // Five favourites, one with attributes and one with character references, as another
  // program may write them.
  const std::string original =
      "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>"
      "\r\n <item><txt>a</txt><url><![CDATA[http://p/a.html]]></url></item>"
      "\r\n <item id=\"2\"><txt>b</txt><url><![CDATA[http://p/b.html]]></url></item>"
      "\r\n <item><txt>&#x5F69;&#34425;</txt><url><![CDATA[http://p/c.html]]></url></item>"
      "\r\n <item><txt>d</txt><url><![CDATA[http://p/d.html]]></url></item>"
      "\r\n <item><txt>e</txt><url><![CDATA[http://p/e.html]]></url></item>"
      "\r\n</root>";
  ASSERT_TRUE(ReplaceFile(fav, original));
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    CHtmlViewEx* game = dlg.m_tabs.OpenUrlInTab(portal.BaseUrl() + "/dongzuohtml/12s.html");
    ASSERT_TRUE(WaitFor([&] { return !game->m_strTitle.empty(); }, 60000));
    LeftPaneSection = 3;
    struct Seen {
      int managers = 0;
      bool modal = false, ownedByMain = false;
      int rows = -1;
      std::vector<std::string> names;
    } seen;
    GtkWindow* mainWindow = GTK_WINDOW(gtk_widget_get_toplevel(WidgetOf(&dlg)));
    auto managers = [] {
      std::vector<GtkWindow*> found;
      GList* tops = gtk_window_list_toplevels();
      for (GList* l = tops; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "游戏收藏夹") == 0)
          found.push_back(GTK_WINDOW(l->data));
      g_list_free(tops);
      return found;
    };
    // Inside the manager's run: the main window is asked to collect and to open a second
    // manager; a second later every manager open is confirmed.
    int phase = 0, ticks = 0;
    auto* step = new std::function<bool()>([&] {
      std::vector<GtkWindow*> open = managers();
      seen.managers = std::max(seen.managers, static_cast<int>(open.size()));
      if (phase == 0) {
        if (open.empty()) return true;
        seen.modal = gtk_window_get_modal(open[0]);
        seen.ownedByMain = gtk_window_get_transient_for(open[0]) == mainWindow;
        dlg.SendMessage(WM_COLLECTGAME);
        dlg.PostMessage(WM_MANAGEFAVORITES);
        phase = 1;
        return true;
      }
      if (++ticks < 5) return true;
      // OK, as the button sends it.
      for (GtkWindow* w : open)
        if (CWnd* manager = WndOfWidget(GTK_WIDGET(w))) manager->PostMessage(WM_COMMAND, IDOK, 0);
      return !open.empty();
    });
    guint source = g_timeout_add(200, [](gpointer p) -> gboolean {
      return (*static_cast<std::function<bool()>*>(p))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }, step);
    dlg.SendMessage(WM_MANAGEFAVORITES);
    // A second manager the main window may have opened has run and ended by now.
    WaitFor([&] { return managers().empty(); }, 10000);
    // A second manager would come from a message posted behind the first one's end, which leaves
    // no sign until it opens: a moment is given for it to show.
    Settle(600);
    if (g_main_context_find_source_by_id(nullptr, source)) g_source_remove(source);
    delete step;
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.ownedByMain);
    EXPECT_EQ(seen.managers, 1);
    std::vector<GameItem> items = Items(fav);
    ASSERT_EQ(items.size(), 5u) << "an entry was lost or one collected behind the manager's back";
    EXPECT_EQ(items[1].m_strName, "b");
    EXPECT_EQ(items[2].m_strName, "彩虹");
    std::string kept;
    ASSERT_TRUE(ReadWholeFile(fav + ".unreadable", kept)) << "the list as it was is not kept beside";
    EXPECT_EQ(kept, original);
    // The second save is over a file of this program's own: nothing more is kept.
    dlg.SendMessage(WM_COLLECTGAME);
    EXPECT_EQ(Items(fav).size(), 6u);
    EXPECT_FALSE(fs::exists(fav + "-2.unreadable"));
  });
}
