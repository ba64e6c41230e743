// The game library in the real main window over the demo portal: collecting the page shown,
// downloading the game that is playing in it from the toolbar's link, and playing it again from
// the left pane with the portal gone.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "library/download_dlg.h"
#include "library/game_list.h"
#include "platform/file_util.h"
#include "tests/gui/main_window_harness.h"

namespace {

// Watches the dialogs a download opens: sees the progress dialog and its bar, cancels it when
// told to, and confirms the message box, recording its text.
struct DialogWatcher {
  bool sawProgress = false;
  double maxFraction = 0;
  int cancelAfterTicks = -1;  // -1: never cancel
  int ticks = 0;
  std::vector<std::string> messages;
  guint source = 0;

  DialogWatcher() { source = g_timeout_add(10, Tick, this); }
  ~DialogWatcher() { g_source_remove(source); }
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
  }

  static gboolean Tick(gpointer self) {
    auto* me = static_cast<DialogWatcher*>(self);
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      GtkWindow* win = GTK_WINDOW(l->data);
      if (!gtk_widget_get_visible(GTK_WIDGET(win))) continue;
      if (GTK_IS_MESSAGE_DIALOG(win)) {
        gchar* text = nullptr;
        g_object_get(win, "text", &text, nullptr);
        me->messages.push_back(text ? text : "");
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(win), GTK_RESPONSE_OK);
      } else if (g_strcmp0(gtk_window_get_title(win), "下载游戏") == 0) {
        me->sawProgress = true;
        FindBar(GTK_WIDGET(win), me);
        if (me->cancelAfterTicks >= 0 && me->ticks++ >= me->cancelAfterTicks) gtk_window_close(win);
      }
    }
    g_list_free(tops);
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

bool ContainsPart(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".part") != std::string::npos) return true;
  return false;
}

cairo_surface_t* Snapshot(CHtmlViewEx* view) {
  struct Shot {
    bool done = false;
    cairo_surface_t* s = nullptr;
  };
  auto* shot = new Shot;
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(WidgetOf(view)), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* sh = static_cast<Shot*>(data);
        sh->s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
        sh->done = true;
      },
      shot);
  WaitFor([&] { return shot->done; }, 20000);
  cairo_surface_t* s = shot->done ? shot->s : nullptr;
  if (shot->done) delete shot;  // else the late callback writes into it; leaked on purpose
  return s;
}

bool SameImage(cairo_surface_t* a, cairo_surface_t* b) {
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  int h = cairo_image_surface_get_height(a), stride = cairo_image_surface_get_stride(a);
  return h == cairo_image_surface_get_height(b) && stride == cairo_image_surface_get_stride(b) &&
         memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), static_cast<size_t>(h * stride)) == 0;
}

// The player of an installed client, and the games of this AppDir for the pages.
void UsePlayerIn(const TempAppDir& app) {
  fs::create_directory_symlink(std::string(VM_TEST_BINARY_DIR) + "/AppDir/player", app.dir + "/player");
  CHtmlView::SetAppFolder(app.dir);
  // Reading the page shown (the download's first step) waits for the page's script engine,
  // which a loaded machine makes slow.
  CHtmlView::SetScriptTimeoutMs(20000);
}

}  // namespace

TEST_F(MainWindowTest, DownloadedGameIsRecordedAndPlaysWithThePortalGone) {
  TempAppDir app;
  UsePlayerIn(app);
  auto portal = std::make_unique<PortalServer>();
  ASSERT_TRUE(portal->Started());
  const std::string base = portal->BaseUrl();
  auto run = [](const std::string& cmd) { return Run(cmd); };
  RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    CHtmlViewEx* page = dlg.OpenUrlInTab(base + "/xiaoyouxi/101s.html");
    ASSERT_TRUE(WaitFor([&] { return page->m_strTitle == "彩虹气球"; }, 60000));
    // The player has put its own element in place of the page's embed element.
    ASSERT_TRUE(WaitFor([&] { return page->GetBodyInnerHTML().find("<ruffle-embed") != std::string::npos; }, 90000));

    DialogWatcher watcher;
    Press(dlg.m_pTopView, "a.down", [&] { return watcher.sawProgress; }, run);
    ASSERT_TRUE(WaitFor([&] { return !watcher.messages.empty(); }, 120000)) << "no message box";
    ASSERT_FALSE(watcher.messages.empty()) << "no message box";
    EXPECT_TRUE(watcher.sawProgress);
    EXPECT_EQ(watcher.messages, std::vector<std::string>{"游戏下载完成"});

    const std::string game = app.dir + "/flash/qiqiu.swf";
    std::vector<GameItem> local = Items(app.dir + "/local/gamelocal.xml");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].m_strName, "彩虹气球");
    EXPECT_EQ(local[0].m_strUrl, game);
    std::string got, want;
    ReadWholeFile(game, got);
    ReadWholeFile(PortalServer::DefaultRoot() + "/d/12/qiqiu.swf", want);
    EXPECT_TRUE(!got.empty() && got == want);
    EXPECT_EQ(LeftPaneSection, 2);

    // With the portal gone the game plays from the left pane.
    portal.reset();
    const std::string link = "#gamelocal a[href$=\"qiqiu.swf\"]";
    ASSERT_TRUE(WaitFor([&] { return Eval(*dlg.m_pListView, "String(!!document.querySelector('" + link + "'))") == "true"; }, 60000));
    auto playing = [&] {
      return dlg.m_pCurrentView && dlg.m_pCurrentView != page &&
             dlg.m_pCurrentView->GetLocationURL().find("/flash/play") != std::string::npos;
    };
    const int tabs = dlg.m_tabBrowser.GetItemCount();
    Press(dlg.m_pListView, link, [&] { return dlg.m_tabBrowser.GetItemCount() > tabs; }, run);
    WaitFor(playing, 60000);
    ASSERT_TRUE(playing()) << "the left pane's game did not open in a play page; shown: "
                           << (dlg.m_pCurrentView ? dlg.m_pCurrentView->GetLocationURL() : "nothing") << ", tabs "
                           << dlg.m_tabBrowser.GetItemCount();
    CHtmlViewEx* play = dlg.m_pCurrentView;
    ASSERT_TRUE(WaitFor([&] { return play->GetBodyInnerHTML().find("<ruffle-") != std::string::npos; }, 90000));
    Settle(4000);  // the player's first frame takes seconds on this machine
    bool moved = false;
    cairo_surface_t* first = Snapshot(play);
    ASSERT_NE(first, nullptr);
    cairo_surface_write_to_png(first, "/tmp/vm-offline-game-1.png");
    for (int i = 0; i < 10 && !moved; ++i) {
      Settle(300);
      cairo_surface_t* later = Snapshot(play);
      if (later && !SameImage(first, later)) {
        moved = true;
        cairo_surface_write_to_png(later, "/tmp/vm-offline-game-2.png");
      }
      if (later) cairo_surface_destroy(later);
    }
    cairo_surface_destroy(first);
    EXPECT_TRUE(moved) << "the game offline did not move";
  });
}

TEST_F(MainWindowTest, CollectCancelFailureAndDuplicateDownloads) {
  TempAppDir app;
  UsePlayerIn(app);
  DownloadServer slow;
  ASSERT_TRUE(slow.Started());
  TempSite site({});
  fs::copy(PortalServer::DefaultRoot(), site.Dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  site.Write("g/slow.html", "<html><head><title>慢</title></head><body><embed src=\"" + slow.BaseUrl() +
                                "/file/400000?chunk=10000&amp;delay=50\" type=\"application/x-director\"></body></html>");
  site.Write("g/missing.html", "<html><head><title>缺</title></head><body><embed src=\"/d/missing.swf\" "
                               "type=\"application/x-director\"></body></html>");
  PortalServer portal(site.Dir());
  ASSERT_TRUE(portal.Started());
  const std::string base = portal.BaseUrl();
  const std::string localList = app.dir + "/local/gamelocal.xml", favList = app.dir + "/local/gamefavorites.xml";
  RunWindow(app.dir, base, [&](CMainDlg& dlg) {
    DialogWatcher watcher;
    // The portal's start page is never collected.
    dlg.SendMessage(WM_COLLECTGAME);
    EXPECT_FALSE(fs::exists(favList));

    CHtmlViewEx* game = dlg.OpenUrlInTab(base + "/dongzuohtml/12s.html");
    ASSERT_TRUE(WaitFor([&] { return !game->m_strTitle.empty(); }, 60000));
    dlg.SendMessage(WM_COLLECTGAME);
    std::vector<GameItem> fav = Items(favList);
    ASSERT_EQ(fav.size(), 1u);
    EXPECT_EQ(fav[0].m_strName, game->m_strTitle);
    EXPECT_EQ(fav[0].m_strUrl, base + "/dongzuohtml/12s.html");
    EXPECT_EQ(LeftPaneSection, 3);

    // Downloading the same game twice records it twice.
    for (int i = 0; i < 2; ++i) dlg.SendMessage(WM_DOWNLOADGAME);
    std::vector<GameItem> local = Items(localList);
    ASSERT_EQ(local.size(), 2u);
    EXPECT_EQ(local[1].m_strUrl, app.dir + "/flash/fangkuai.swf");
    EXPECT_EQ(watcher.messages.size(), 2u);

    // Cancelled at once, or a game the server does not have: nothing recorded, nothing stored.
    struct Case {
      const char* page;
      int cancelAfterTicks;
      std::string file;
    } cases[] = {
        {"/g/slow.html", 0, app.dir + "/flash/127.0.0.1_" + slow.BaseUrl().substr(slow.BaseUrl().rfind(':') + 1) + "/file/400000"},
        {"/g/missing.html", 100, app.dir + "/flash/missing.swf"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.page);
      CHtmlViewEx* view = dlg.OpenUrlInTab(base + c.page);
      ASSERT_TRUE(WaitFor([&] { return !view->m_strTitle.empty(); }, 60000));
      watcher.Reset(c.cancelAfterTicks);
      dlg.SendMessage(WM_DOWNLOADGAME);
      EXPECT_TRUE(watcher.sawProgress);
      JoinDownloadWorkers();
      EXPECT_EQ(Items(localList).size(), 2u);
      EXPECT_FALSE(fs::exists(c.file));
      EXPECT_FALSE(ContainsPart(app.dir + "/flash"));
    }
    EXPECT_EQ(watcher.messages.size(), 2u);
  });
}
