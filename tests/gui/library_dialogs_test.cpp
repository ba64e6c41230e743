// ctest-labels: threaded
// The favourites manager and the download dialog on the real toolkit: what the user's actions
// leave in the list file, and a download cancelled at every moment.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "settings/messages.h"
#include "settings/settings.h"
#include "library/download_dlg.h"
#include "library/favorites_dlg.h"
#include "library/game_list.h"
#include "platform/file_util.h"
#include "platform/gui/wnd_gtk.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/app_settings.h"
#include "tests/support/portal_fixture.h"

namespace fs = std::filesystem;

namespace {

// An application folder of the test's own, with the settings put back after it.
struct TempApp {
  TempApp() {
    fs::create_directories(dir + "/local");
    fs::create_directories(dir + "/flash");
    AppDir = dir;
  }
  SavedSettings saved;
  TempFolder folder{"vm-libdlg-"};
  const std::string dir = folder.path;
};

// Runs `step` once the modal loop of a dialog is running.
void Soon(std::function<void()> step, unsigned ms = 0) {
  auto* f = new std::function<void()>(std::move(step));
  g_timeout_add(ms, [](gpointer p) -> gboolean {
    auto* fn = static_cast<std::function<void()>*>(p);
    (*fn)();
    delete fn;
    return G_SOURCE_REMOVE;
  }, f);
}

// A manager whose edit dialog is answered by the test: the presets it was opened with are
// recorded, and `answer` fills it in (nullopt: the user cancels it).
class TestFavoritesDlg : public CFavoritesDlg {
 public:
  std::vector<std::pair<std::string, std::string>> presets;
  std::optional<std::pair<std::string, std::string>> answer;
  bool realEditDialog = false;

 protected:
  intptr_t RunEditDialog(CGameEditDlg& dlg) override {
    presets.emplace_back(dlg.m_strName, dlg.m_strUrl);
    if (realEditDialog) {
      // The real dialog, typed into and confirmed with Enter in an edit.
      Soon([&] {
        auto* name = dynamic_cast<CEdit*>(dlg.GetDlgItem(1011));
        auto* url = dynamic_cast<CEdit*>(dlg.GetDlgItem(1006));
        ASSERT_TRUE(name && url);
        EXPECT_EQ(url->GetWindowText(), dlg.m_strUrl);
        name->SetWindowText(answer->first);
        url->SetWindowText(answer->second);
        g_signal_emit_by_name(WidgetOf(url), "activate");
      });
      return dlg.DoModal();
    }
    if (!answer) return IDCANCEL;
    dlg.m_strName = answer->first;
    dlg.m_strUrl = answer->second;
    return IDOK;
  }
};

void WriteList(const std::string& path, int count) {
  CGameList list;
  list.SetPath(path);
  for (int i = 0; i < count; ++i) list.Add("game " + std::to_string(i), "http://p/" + std::to_string(i) + ".html");
  ASSERT_TRUE(list.Save());
}

std::vector<std::string> Names(const std::string& path) {
  CGameList list;
  list.SetPath(path);
  list.Load();
  std::vector<std::string> names;
  for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i).m_strName);
  return names;
}

// Runs the manager with `steps` done inside it; returns how it ended.
intptr_t RunManager(TestFavoritesDlg& dlg, std::function<void()> steps) {
  Soon(std::move(steps));
  return dlg.DoModal();
}

void Press(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

class LibraryDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }
};

}  // namespace

TEST_F(LibraryDialogsTest, ManagerEditsTheListOfTheOpenSection) {
  TempApp app;
  const std::string fav = GameFavoritesListPath(), local = GameLocalListPath();
  WriteList(fav, 2);
  WriteList(local, 1);

  for (int section : {3, 2}) {
    SCOPED_TRACE(section);
    LeftPaneSection = section;
    TestFavoritesDlg dlg;
    dlg.answer = {{"added", "http://p/added.html"}};
    dlg.realEditDialog = section == 3;
    int rows = -1;
    std::string heading0, heading1;
    int width0 = 0, width1 = 0;
    EXPECT_EQ(RunManager(dlg, [&] {
                rows = dlg.m_list.GetItemCount();
                heading0 = dlg.m_list.GetColumnHeading(0);
                heading1 = dlg.m_list.GetColumnHeading(1);
                width0 = dlg.m_list.GetColumnWidth(0);
                width1 = dlg.m_list.GetColumnWidth(1);
                Press(dlg, 1008);
                if (section == 3) {
                  // What the user sees: the manager with the rows of the file.
                  GdkWindow* w = gtk_widget_get_window(WidgetOf(&dlg));
                  Soon([] {}, 300);
                  PumpMessagesUntil([] { return false; }, 300);
                  if (GdkPixbuf* shot = gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w))) {
                    gdk_pixbuf_save(shot, "/tmp/vm-favorites-dialog.png", "png", nullptr, nullptr);
                    g_object_unref(shot);
                  }
                }
                Press(dlg, IDOK);
              }),
              IDOK);
    EXPECT_EQ(rows, section == 3 ? 2 : 1);
    EXPECT_EQ(heading0, "游戏名");
    EXPECT_EQ(heading1, section == 3 ? "游戏地址" : "文件地址");
    EXPECT_EQ(width0, 120);
    EXPECT_EQ(width1, 320);
    ASSERT_EQ(dlg.presets.size(), 1u);
    EXPECT_EQ(dlg.presets[0], std::make_pair(std::string(), std::string(section == 3 ? "http://" : "")));
    std::vector<std::string> names = Names(section == 3 ? fav : local);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "added");
  }
  LeftPaneSection = 0;
}

TEST_F(LibraryDialogsTest, ManagerButtonsAndCancel) {
  TempApp app;
  LeftPaneSection = 3;
  const std::string fav = GameFavoritesListPath();
  struct Case {
    const char* what;
    std::set<int> selected;
    int button;  // 1008 add, 1011 modify, 1009 delete, 0 none
    int close;   // IDOK or IDCANCEL
    std::vector<std::string> names;  // the file afterwards ({"same"}: byte for byte as before)
  } cases[] = {
      {"OK without a change rewrites the same bytes", {}, 0, IDOK, {"same"}},
      {"delete with every row selected", {0, 1, 2, 3, 4}, 1009, IDOK, {}},
      {"delete with three rows selected", {0, 2, 4}, 1009, IDOK, {"game 1", "game 3"}},
      {"modify with two rows selected edits the first", {1, 3}, 1011, IDOK, {"game 0", "edited", "game 2", "game 3", "game 4"}},
      {"modify with nothing selected does nothing", {}, 1011, IDOK, {"same"}},
      {"cancel after adding", {}, 1008, IDCANCEL, {"same"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteList(fav, 5);
    // A file written by hand in an older style: OK must still write the file's exact format.
    const std::string before = FileBytes(fav);
    TestFavoritesDlg dlg;
    dlg.answer = {{"edited", "http://p/edited"}};
    EXPECT_EQ(RunManager(dlg, [&] {
                for (int row : c.selected) dlg.m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                if (c.button) Press(dlg, c.button);
                Press(dlg, c.close);
              }),
              c.close);
    if (c.names == std::vector<std::string>{"same"}) {
      EXPECT_EQ(FileBytes(fav), before);
    } else {
      EXPECT_EQ(Names(fav), c.names);
    }
    if (c.button == 1011 && !c.selected.empty()) {
      EXPECT_EQ(dlg.presets.front(), std::make_pair(std::string("game 1"), std::string("http://p/1.html")));
    }
  }
  LeftPaneSection = 0;
}

namespace {

// What a running download dialog shows, sampled while it runs.
struct DialogSamples {
  std::set<int> positions;
  std::set<std::string> texts;
  bool pulsed = false;
};

// The server started and the window the download dialogs are modal to made.
bool ReadyToDownload(const DownloadServer& server, CWnd& owner) {
  return server.Started() && owner.CreateTopLevel("owner", RECT{0, 0, 100, 100}, 0);
}

guint SampleDialog(CDownloadDlg& dlg, DialogSamples& samples) {
  return g_timeout_add(20, [](gpointer p) -> gboolean {
    auto* d = static_cast<std::pair<CDownloadDlg*, DialogSamples*>*>(p);
    if (d->first->IsWindow()) {
      d->second->positions.insert(d->first->m_progress.GetPos());
      d->second->texts.insert(d->first->m_text.GetWindowText());
      d->second->pulsed |= d->first->m_progress.IsMarquee();
    }
    return G_SOURCE_CONTINUE;
  }, new std::pair<CDownloadDlg*, DialogSamples*>(&dlg, &samples));
}

}  // namespace

TEST_F(LibraryDialogsTest, DownloadDialogShowsProgressAndIgnoresEnter) {
  TempApp app;
  DownloadServer server;
  CWnd owner;
  ASSERT_TRUE(ReadyToDownload(server, owner));
  struct Case {
    std::string path;
    bool sized;
  } cases[] = {
      {"/file/400000?chunk=20000&delay=40&head=FWS", true},
      {"/nolength/400000?chunk=20000&delay=40&head=FWS", false},  // no size: the bar pulses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CDownloadDlg dlg(&owner);
    dlg.m_strUrl = server.BaseUrl() + c.path;
    dlg.m_strLocalPath = app.dir + "/flash/game.swf";
    DialogSamples samples;
    std::string caption;
    guint sampler = SampleDialog(dlg, samples);
    Soon([&] {
      caption = dlg.GetWindowText();
      dlg.SendMessage(WM_KEYDOWN, VK_RETURN, 0);  // Enter does not close it
    }, 100);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    g_source_remove(sampler);
    JoinDownloadWorkers();
    EXPECT_EQ(caption, "下载游戏");
    EXPECT_EQ(FileBytes(dlg.m_strLocalPath), DownloadServer::Body(400000, "FWS"));
    if (c.sized) {
      EXPECT_GE(samples.positions.size(), 4u) << "the bar did not move";
      bool sawAmount = false;
      for (const std::string& t : samples.texts) sawAmount |= t.find(" KB / 390 KB") != std::string::npos;
      EXPECT_TRUE(sawAmount) << "no amount received and total in the line";
      EXPECT_FALSE(samples.pulsed);
    } else {
      EXPECT_TRUE(samples.pulsed) << "a download of unknown size did not pulse";
    }
    fs::remove(dlg.m_strLocalPath);
  }
  owner.DestroyWindow();
}

// A download that fails ends its dialog by itself with the reason, and leaves nothing behind.
TEST_F(LibraryDialogsTest, AFailedDownloadEndsTheDialogWithItsReason) {
  TempApp app;
  DownloadServer server;
  CWnd owner;
  ASSERT_TRUE(ReadyToDownload(server, owner));
  const unsigned savedStall = g_nDownloadStallMs;
  g_nDownloadStallMs = 1500;
  struct Case {
    std::string path;
    std::string failure;
    rlim_t fileSizeLimit = 0;
  } cases[] = {
      {"/status/404", "游戏下载失败：服务器回答 HTTP 404。"},
      {"/status/500", "游戏下载失败：服务器回答 HTTP 500。"},
      {"/loop/1", "游戏下载失败：服务器的转向次数过多。"},
      {"/file/100000?head=FWS&stall=50000", "游戏下载失败：服务器 2 秒没有回应。"},
      {"/file/100000?head=FWS&cut=50000", "游戏下载失败：文件没有完整收到。"},
      {"/status/200", "游戏下载失败：收到的文件不是游戏文件。"},  // an error page served as the game
      {"/file/100000?head=RIFX", "游戏下载失败：收到的文件不是游戏文件。"},
      {"/file/300000?head=FWS", "游戏下载失败：磁盘空间不足。", 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CDownloadDlg dlg(&owner);
    dlg.m_strUrl = server.BaseUrl() + c.path;
    dlg.m_strLocalPath = app.dir + "/flash/game.swf";
    intptr_t result = 0;
    auto run = [&] { result = dlg.DoModal(); };
    if (c.fileSizeLimit) ASSERT_TRUE(WithFileSizeLimit(c.fileSizeLimit, run));
    else run();
    JoinDownloadWorkers();
    EXPECT_EQ(result, IDABORT);
    EXPECT_EQ(dlg.m_strFailure, c.failure);
    EXPECT_TRUE(fs::is_empty(app.dir + "/flash"));
  }
  g_nDownloadStallMs = savedStall;
  owner.DestroyWindow();
}

TEST_F(LibraryDialogsTest, CancelAtAnyMomentRecordsNothingAndLeavesNoPartialFile) {
  TempApp app;
  DownloadServer server;
  CWnd owner;
  ASSERT_TRUE(ReadyToDownload(server, owner));
  const size_t size = 120000;
  int completed = 0, cancelled = 0;
  // Presses from the start to past the end of a download; on a slow run (a sanitizer's) the
  // presses go on, further apart, until a download has completed before its press.
  for (unsigned delay = 0; delay <= 260 || (completed == 0 && delay <= 6000); delay += delay < 260 ? 5 : 100) {
    SCOPED_TRACE(delay);
    const std::string dest = app.dir + "/flash/game" + std::to_string(delay) + ".swf";
    intptr_t result;
    {
      CDownloadDlg dlg(&owner);
      dlg.m_strUrl = server.BaseUrl() + "/file/" + std::to_string(size) + "?chunk=10000&delay=20&head=FWS";
      dlg.m_strLocalPath = dest;
      // The press may come after the download has ended and the dialog is gone: it then finds
      // no dialog to press on.
      auto target = std::make_shared<CDownloadDlg*>(&dlg);
      Soon([target] {
        if (*target)
          if (CWnd* w = CWnd::FromHandle((*target)->GetSafeHwnd())) w->SendMessage(WM_COMMAND, IDCANCEL, 0);
      }, delay);
      result = dlg.DoModal();
      *target = nullptr;
    }
    // The dialog object is gone; its worker may still be running and must leave it alone.
    JoinDownloadWorkers();
    PumpMessagesUntil([] { return false; }, 30);
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(app.dir + "/flash")) entries.push_back(e.path().filename().string());
    if (result == IDOK) {
      ++completed;
      EXPECT_EQ(FileBytes(dest), DownloadServer::Body(size, "FWS"));
    } else {
      ++cancelled;
      EXPECT_EQ(result, IDCANCEL);
      // A download that finished in the very moment of the cancel may have put its whole file
      // in place; never a part of one.
      if (fs::exists(dest)) {
        EXPECT_EQ(FileBytes(dest), DownloadServer::Body(size, "FWS"));
      }
    }
    for (const std::string& name : entries) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    fs::remove(dest);
  }
  EXPECT_GT(cancelled, 10);
  EXPECT_GT(completed, 0);
  owner.DestroyWindow();
}
