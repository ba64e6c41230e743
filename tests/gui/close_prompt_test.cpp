// The small dialogs of the real main window: each one centred on its owner at its template's
// size with every control's text inside it, the close button's prompt with para.dat and the
// close box's hover, the recommend dialog with the real clipboard (read back with xclip), and the
// notification-area icon of the running window in a real tray host (trayer, stopped by its
// process id) and offered to a status notifier watcher on a private session bus, and with no
// tray at all, where hiding minimises.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "app/close_prompt_dlg.h"
#include "app/preferences.h"
#include "app/recommend_dlg.h"
#include "library/download_dlg.h"
#include "platform/gui/gfx_private.h"
#include "platform/gui/wnd_private.h"
#include "res/dialogs.h"
#include "tests/support/main_window_harness.h"
#include "tests/support/window_manager.h"
#include "tests/support/files.h"
#include "tests/support/popup_menu.h"
#include "tests/support/session_bus.h"
#include "platform/tray.h"
#include "settings/messages.h"
#include "settings/control_ids.h"

namespace {

class SmallDialogsTest : public MainWindowTest {
 public:
  static bool Shell(const std::string& cmd) { return Run(cmd); }

 protected:
  void SetUp() override { g_nCloseAction = g_bNoClosePrompt = 0; }
  void TearDown() override { g_nCloseAction = g_bNoClosePrompt = 0; }
};

// The visible top-level window with `title`, as the platform's window, or nullptr.
CWnd* FindToplevel(const char* title) {
  CWnd* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(w);
    if (!t || std::string(t) != title || !gtk_widget_get_mapped(GTK_WIDGET(w))) continue;
    found = CWnd::FromHandle(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(w), "vm-hwnd")));
  }
  g_list_free(tops);
  return found;
}

// The text of the message box on the screen, which is then answered with OK; "" if none.
std::string AnswerMessageBox() {
  std::string text;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
    gchar* t = nullptr;
    g_object_get(l->data, "text", &t, nullptr);
    text = t ? t : "";
    g_free(t);
    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
  }
  g_list_free(tops);
  return text;
}

// Whether the window's rectangle `w` lies centred on `owner`, give or take rounding.
bool IsCentredOn(const RECT& w, const RECT& owner) {
  return w.Width() > 0 && std::abs((w.left + w.right) - (owner.left + owner.right)) <= 3 &&
         std::abs((w.top + w.bottom) - (owner.top + owner.bottom)) <= 3;
}

// Waits until the toolkit window of `w` has been put in its place over the main window: a window
// shown is mapped first and moved there a moment later.
void AwaitPlaced(CWnd& w) {
  WaitFor([&] { return IsCentredOn(ToolkitWindowRect(w), ToolkitWindowRect(*g_pMainDlg)); }, 5000);
}

// Runs `act` once a window titled `title` is on the screen. Polled from the main loop, so it runs
// inside the modal loop of the dialog it waits for. Returns the poll's source, which a test that
// expects no such window removes before it ends (else the poll fails a later test).
guint WhenShown(const char* title, std::function<void(CWnd&)> act) {
  struct Wait {
    std::string title;
    std::function<void(CWnd&)> act;
    gint64 deadline;
  };
  return g_timeout_add_full(G_PRIORITY_DEFAULT, 50, [](gpointer p) -> gboolean {
    auto* w = static_cast<Wait*>(p);
    CWnd* wnd = FindToplevel(w->title.c_str());
    if (!wnd && g_get_monotonic_time() < w->deadline) return G_SOURCE_CONTINUE;
    if (wnd) {
      AwaitPlaced(*wnd);
      w->act(*wnd);
    } else {
      ADD_FAILURE() << "no window titled " << w->title;
    }
    return G_SOURCE_REMOVE;
  }, new Wait{title, std::move(act), g_get_monotonic_time() + 20 * G_USEC_PER_SEC},
  [](gpointer p) { delete static_cast<Wait*>(p); });
}

// A real click (xdotool) in the middle of a control as the toolkit shows it.
void Click(CWnd* ctrl) {
  ASSERT_NE(ctrl, nullptr);
  GtkWidget* w = WidgetOf(ctrl);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  // A native check box's allocation is relative to its window; an event box has its own.
  if (!gtk_widget_get_has_window(w)) x += a.x, y += a.y;
  SmallDialogsTest::Shell("xdotool mousemove " + std::to_string(x + std::min(a.width / 2, 12)) + " " +
                      std::to_string(y + a.height / 2) + " click 1");
}

// What another program reads from the clipboard, read while this one keeps serving it.
std::string ClipboardSeenByXclip(const std::string& dir) {
  std::string out = dir + "/clip.txt";
  SmallDialogsTest::Shell("sh -c 'xclip -o -selection clipboard > " + out + "'");
  return FileBytes(out);
}

// A picture of a dialog for the eye, in $VM_SCREENSHOT_DIR (default /tmp).
void SaveShot(CWnd& dlg, const std::string& name) {
  GdkWindow* gw = gtk_widget_get_window(WidgetOf(&dlg));
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
  const char* dir = getenv("VM_SCREENSHOT_DIR");
  if (pb) gdk_pixbuf_save(pb, (std::string(dir ? dir : "/tmp") + "/" + name).c_str(), "png", nullptr, nullptr);
  if (pb) g_object_unref(pb);
}

// With $VM_SCREENSHOT_DIR set, a picture of the whole screen (a window manager's frames and the
// tray included) for the eye.
void SaveScreen(const std::string& name) {
  const char* dir = getenv("VM_SCREENSHOT_DIR");
  if (!dir) return;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (pb) gdk_pixbuf_save(pb, (std::string(dir) + "/" + name).c_str(), "png", nullptr, nullptr);
  if (pb) g_object_unref(pb);
}

// The dialog of template `id` on the screen, or nullptr.
CDialog* ShownDialog(int id) {
  CDialog* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    if (!gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
    auto* d = dynamic_cast<CDialog*>(FindWindowOfWidget(GTK_WIDGET(l->data)));
    if (d && d->Template().id == id) found = d;
  }
  g_list_free(tops);
  return found;
}

// The message box on the screen, or nullptr.
GtkWidget* ShownMessageBox() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(tops);
  return found;
}

RECT ScreenRectOf(GtkWidget* toplevel) {
  GdkWindow* gw = gtk_widget_get_window(toplevel);
  int x = 0, y = 0;
  gdk_window_get_origin(gw, &x, &y);
  return {x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)};
}

// The window's centre is the owner's, give or take rounding.
void ExpectCentredOn(const RECT& w, const RECT& owner) {
  EXPECT_LE(std::abs((w.left + w.right) - (owner.left + owner.right)), 3)
      << "x " << w.left << ".." << w.right << " over " << owner.left << ".." << owner.right;
  EXPECT_LE(std::abs((w.top + w.bottom) - (owner.top + owner.bottom)), 3)
      << "y " << w.top << ".." << w.bottom << " over " << owner.top << ".." << owner.bottom;
}

// Every control of the dialog shows its text whole inside its rectangle: a painted control's
// text in its font, a toolkit control at least as large as it asks to be, an edit box's text
// without scrolling.
void ExpectTextInside(CDialog& d) {
  GList* kids = gtk_container_get_children(GTK_CONTAINER(ClientAreaOf(&d)));
  for (GList* k = kids; k; k = k->next) {
    GtkWidget* w = GTK_WIDGET(k->data);
    CWnd* c = FindWindowOfWidget(w);
    if (!c || !gtk_widget_get_visible(w)) continue;
    RECT r = c->GetClientRect();
    std::string what = "control " + std::to_string(c->GetDlgCtrlID()) + " \"" + c->GetWindowText() + "\"";
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    EXPECT_EQ(a.width, r.Width()) << what << " is wider on the screen than its rectangle";
    EXPECT_EQ(a.height, r.Height()) << what << " is higher on the screen than its rectangle";
    if (GTK_IS_EVENT_BOX(w)) {
      std::string text = c->GetWindowText();
      if (text.empty() || !c->GetFont()) continue;
      PangoLayout* layout = gtk_widget_create_pango_layout(w, text.c_str());
      pango_layout_set_font_description(layout, c->GetFont()->Impl()->desc);
      int tw = 0, th = 0;
      pango_layout_get_pixel_size(layout, &tw, &th);
      g_object_unref(layout);
      EXPECT_LE(tw, r.Width()) << what;
      EXPECT_LE(th, r.Height()) << what;
    } else if (GTK_IS_SCROLLED_WINDOW(w) && GTK_IS_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(w)))) {
      GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w));
      GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(w));
      EXPECT_LE(gtk_adjustment_get_upper(v), gtk_adjustment_get_page_size(v)) << what << " scrolls its lines";
      EXPECT_LE(gtk_adjustment_get_upper(h), gtk_adjustment_get_page_size(h)) << what << " scrolls sideways";
    } else {
      GtkRequisition least;
      gtk_widget_get_preferred_size(w, &least, nullptr);
      EXPECT_LE(least.width, a.width) << what;
      EXPECT_LE(least.height, a.height) << what;
    }
  }
  g_list_free(kids);
}

// The dialog of template `id` once it is on the screen: centred on `owner`, its client area the
// template's size, its texts inside their controls. Then `close` ends it.
void CheckDialog(int id, CWnd* owner, bool* checked, std::function<void(CDialog&)> close) {
  struct Wait {
    int id;
    CWnd* owner;
    bool* checked;
    std::function<void(CDialog&)> close;
    gint64 deadline;
  };
  g_timeout_add(50, [](gpointer p) -> gboolean {
    auto* w = static_cast<Wait*>(p);
    CDialog* d = ShownDialog(w->id);
    if (!d && g_get_monotonic_time() < w->deadline) return G_SOURCE_CONTINUE;
    if (d) {
      SCOPED_TRACE("template " + std::to_string(w->id));
      WaitFor([&] { return IsCentredOn(ToolkitWindowRect(*d), ToolkitWindowRect(*w->owner)); }, 5000);
      SaveShot(*d, "dialog-" + std::to_string(w->id) + ".png");
      SaveScreen("screen-" + std::to_string(w->id) + ".png");
      const DlgTemplate& t = d->Template();
      RECT want = MapDialogRect(t, 0, 0, t.cx, t.cy);
      RECT shown = ToolkitWindowRect(*d);
      EXPECT_EQ(shown.Width(), want.Width());
      EXPECT_EQ(shown.Height(), want.Height());
      EXPECT_EQ(d->GetClientRect().Width(), want.Width());
      ExpectCentredOn(shown, ToolkitWindowRect(*w->owner));
      ExpectTextInside(*d);
      *w->checked = true;
      w->close(*d);
    } else {
      ADD_FAILURE() << "no dialog of template " << w->id;
    }
    delete w;
    return G_SOURCE_REMOVE;
  }, new Wait{id, owner, checked, std::move(close), g_get_monotonic_time() + 20 * G_USEC_PER_SEC});
}

int Checked(CWnd& dlg, int id) { return dynamic_cast<CCheckButton*>(dlg.GetDlgItem(id))->GetCheck(); }


TEST_F(SmallDialogsTest, EveryDialogOpensCentredOnItsOwnerAtItsTemplateSizeWithItsTextInside) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  DownloadServer slow;
  ASSERT_TRUE(slow.Started());
  TempAppDir app;
  g_strRecommendText = MakeRecommendText(portal.BaseUrl());
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    auto cancel = [](CDialog& d) { d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); };
    // Opened as the user opens them: the close box, the toolbar's link, the left pane's link.
    const struct {
      int id;
      std::function<void()> open;
    } cases[] = {
        {IDD_CLOSE_PROMPT_DIALOG, [&] { dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), 0); }},
        {IDD_RECOMMEND_DIALOG, [&] { dlg.PostMessage(WM_RECOMMEND); }},
        {IDD_FAVORITES, [&] { dlg.PostMessage(WM_MANAGEFAVORITES); }},
        {IDD_DOWNLOAD, [&] {
           // A download that takes long enough to be looked at.
           auto* d = new CDownloadDlg(&dlg);
           d->m_strUrl = slow.BaseUrl() + "/file/400000?chunk=1000&delay=200";
           d->m_strLocalPath = app.dir + "/flash/slow.swf";
           g_idle_add([](gpointer p) -> gboolean {
             auto* d = static_cast<CDownloadDlg*>(p);
             d->DoModal();
             delete d;
             return G_SOURCE_REMOVE;
           }, d);
         }},
    };
    for (const auto& c : cases) {
      bool checked = false;
      CheckDialog(c.id, &dlg, &checked, cancel);
      c.open();
      EXPECT_TRUE(WaitFor([&] { return checked && !ShownDialog(c.id); }, 30000)) << "template " << c.id;
    }
    JoinDownloadWorkers();

    // The game editor over the manager that opens it.
    bool managerChecked = false, editorChecked = false;
    CheckDialog(IDD_FAVORITES, &dlg, &managerChecked, [&](CDialog& manager) {
      CheckDialog(IDD_GAME_EDIT, &manager, &editorChecked, [&](CDialog& editor) {
        cancel(editor);
        cancel(manager);
      });
      manager.PostMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0);  // 添加
    });
    dlg.PostMessage(WM_MANAGEFAVORITES);
    EXPECT_TRUE(WaitFor([&] { return editorChecked && !ShownDialog(IDD_FAVORITES); }, 30000));

    // The message box: centred, and wide enough for its caption beside a title bar's buttons.
    int titleWidth = 0;
    RECT box{};
    g_timeout_add(50, [](gpointer p) -> gboolean {
      GtkWidget* box = ShownMessageBox();
      if (!box) return G_SOURCE_CONTINUE;
      WaitFor([&] { return IsCentredOn(ScreenRectOf(box), ToolkitWindowRect(*g_pMainDlg)); }, 5000);
      *static_cast<RECT*>(p) = ScreenRectOf(box);
      SaveScreen("screen-message-box.png");
      gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, &box);
    MessageBox(&dlg, "复制成功", "Velmorant");
    PangoLayout* title = gtk_widget_create_pango_layout(WidgetOf(&dlg), "Velmorant");
    pango_layout_get_pixel_size(title, &titleWidth, nullptr);
    g_object_unref(title);
    ASSERT_GT(box.Width(), 0);
    ExpectCentredOn(box, ToolkitWindowRect(dlg));
    EXPECT_GE(box.Width(), titleWidth + 100) << "no room for the caption beside the title bar's buttons";
  });
}

TEST_F(SmallDialogsTest, ClosePromptShowsTheChoiceCancelKeepsItAndExitIsRemembered) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  std::string para = app.dir + "/para.dat";
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    LeftPaneSection = 2;
    // No para.dat: the prompt opens with "hide" chosen and the box clear; cancelling changes nothing.
    int hide = -1, exit = -1, noPrompt = -1;
    BOOL hoverDuringPrompt = TRUE;
    WhenShown("提示", [&](CWnd& d) {
      SaveShot(d, "close-prompt.png");
      hoverDuringPrompt = dlg.m_btnClose.m_bHover;
      hide = Checked(d, IDC_RADIO_HIDE);
      exit = Checked(d, IDC_RADIO_EXIT);
      noPrompt = Checked(d, IDC_CHECK_NOPROMPT);
      Click(d.GetDlgItem(IDCANCEL));
    });
    Click(&dlg.m_btnClose);
    ASSERT_TRUE(WaitFor([&] { return hide >= 0 && !FindToplevel("提示"); }));
    // The close box was pressed with the pointer on it; the prompt took the pointer away from it
    // and was cancelled elsewhere: the box is no longer lit.
    EXPECT_FALSE(hoverDuringPrompt) << "the close box stayed lit under the prompt";
    EXPECT_TRUE(WaitFor([&] { return !dlg.m_btnClose.m_bHover; }, 5000)) << "the close box stayed lit after the prompt";
    EXPECT_EQ(hide, 1);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(noPrompt, 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(g_nCloseAction, 0);
    EXPECT_EQ(g_bNoClosePrompt, 0);
    EXPECT_FALSE(fs::exists(para));

    // "Exit" and "do not ask again", confirmed: the program ends and remembers it.
    WhenShown("提示", [&](CWnd& d) {
      Click(d.GetDlgItem(IDC_RADIO_EXIT));
      Click(d.GetDlgItem(IDC_CHECK_NOPROMPT));
      Click(d.GetDlgItem(IDOK));
    });
    Click(&dlg.m_btnClose);
    EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindow(); })) << "the window did not end";
  });
  EXPECT_EQ(FileBytes(para), "1\r\n1\r\n2\r\n");

  // The next start reads it and the close button exits at once, without a prompt.
  g_nCloseAction = g_bNoClosePrompt = 0;
  AppDir = app.dir;
  LoadPreferences();
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    bool prompted = false;
    guint watch = WhenShown("提示", [&](CWnd& d) { prompted = true; d.SendMessage(WM_CLOSE); });
    dlg.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BTN_CLOSE, BN_CLICKED), 0);
    EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindow(); }));
    EXPECT_FALSE(prompted);
    if (g_main_context_find_source_by_id(nullptr, watch)) g_source_remove(watch);
  });
}

TEST_F(SmallDialogsTest, RecommendPutsTheTextOnTheClipboardShowsItAndCopiesAgain) {
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  g_strRecommendText = MakeRecommendText(portal.BaseUrl());
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    std::string onOpening, shown, afterCopy;
    std::vector<std::string> confirmations;
    bool readOnly = false, done = false;
    WhenShown("复制推荐的链接", [&](CWnd& d) {
      SaveShot(d, "recommend.png");
      onOpening = ClipboardSeenByXclip(app.root);
      auto* edit = dynamic_cast<CEdit*>(d.GetDlgItem(IDC_EDIT_RECOMMEND));
      ASSERT_NE(edit, nullptr);
      shown = edit->GetWindowText();
      readOnly = edit->IsReadOnly();
      SetClipboardText(&d, "something else");
      for (int i = 0; i < 2; ++i) {
        g_timeout_add(100, [](gpointer p) -> gboolean {
          std::string text = AnswerMessageBox();
          if (text.empty()) return G_SOURCE_CONTINUE;
          static_cast<std::vector<std::string>*>(p)->push_back(text);
          return G_SOURCE_REMOVE;
        }, &confirmations);
        Click(d.GetDlgItem(IDC_BTN_COPY));
        WaitFor([&] { return confirmations.size() == static_cast<size_t>(i + 1); });
      }
      afterCopy = ClipboardSeenByXclip(app.root);
      d.SendMessage(WM_CLOSE);  // the caption's close box
      done = true;
    });
    dlg.PostMessage(WM_RECOMMEND);
    ASSERT_TRUE(WaitFor([&] { return done && !FindToplevel("复制推荐的链接"); }, 60000));
    EXPECT_EQ(onOpening, g_strRecommendText);
    EXPECT_EQ(shown, g_strRecommendText) << "the edit box shows the four lines";
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(confirmations, (std::vector<std::string>{"复制成功", "复制成功"}));
    EXPECT_EQ(afterCopy, g_strRecommendText);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

// A dialog opened from a toolbar link takes the pointer away from the toolbar's page; once it is
// closed elsewhere the link is no longer shown hovered. What the page hears of the pointer then
// depends on a window manager, which the test starts.
TEST_F(SmallDialogsTest, AToolbarLinkIsNoLongerHoveredAfterTheDialogItOpenedCloses) {
  WindowManager wm;
  ASSERT_TRUE(wm.Started()) << "openbox could not be started";
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  g_strRecommendText = MakeRecommendText(portal.BaseUrl());
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    const std::string link = "a[href$=\"#comment\"]";
    auto hovered = [&] { return Eval(*dlg.m_pTopView, "String(document.querySelectorAll('a:hover').length)"); };
    int x = 0, y = 0;
    ASSERT_TRUE(ElementOnScreen(*dlg.m_pTopView, link, &x, &y));
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    ASSERT_TRUE(WaitFor([&] { return hovered() == "1"; }, 10000)) << "the link did not show the pointer over it";
    bool closed = false;
    WhenShown("复制推荐的链接", [&](CWnd& d) {
      // The pointer goes to the dialog, which is closed from there (its caption's close box).
      RECT r = d.GetWindowRect();
      Run("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
      d.SendMessage(WM_CLOSE);
      closed = true;
    });
    Run("xdotool click 1");
    ASSERT_TRUE(WaitFor([&] { return closed && !FindToplevel("复制推荐的链接"); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return hovered() == "0"; }, 5000)) << "the toolbar's link stayed hovered";
  });
}

TEST_F(SmallDialogsTest, TrayIconShowsTheHiddenWindowComesBackAndItsMenuEndsTheProgram) {
  gchar* argv[] = {const_cast<gchar*>("trayer"), const_cast<gchar*>("--edge"), const_cast<gchar*>("bottom"),
                   const_cast<gchar*>("--align"), const_cast<gchar*>("right"), nullptr};
  GPid tray = 0;
  auto startTray = [&] {
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                              nullptr, nullptr, &tray, nullptr));
  };
  auto stopTray = [&] {
    if (tray <= 0) return;
    kill(tray, SIGTERM);
    waitpid(tray, nullptr, 0);
    tray = 0;
  };
  startTray();
  // The tray host owns the tray before the window adds its icon.
  ASSERT_TRUE(WaitFor([] { return TrayHostPresent(); }));
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  auto clickIcon = [](CMainDlg& dlg, const char* clicks) {
    // The tray host takes the icon first and puts it in its place, at the bottom right where the
    // host was asked to sit, a moment later.
    GdkScreen* screen = gdk_screen_get_default();
    RECT r{};
    ASSERT_TRUE(WaitFor([&] {
      return GetNotifyIconRect(dlg.GetSafeHwnd(), 128, &r) && r.Width() > 0 &&
             r.bottom >= gdk_screen_get_height(screen) - 64 && r.left >= gdk_screen_get_width(screen) / 2;
    })) << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
    Run("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
        " " + clicks);
  };
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    LeftPaneSection = 1;
    ASSERT_TRUE(dlg.m_trayIcon.IsShown());
    ASSERT_TRUE(WaitFor([&] { return IsNotifyIconEmbedded(dlg.GetSafeHwnd(), 128); }));
    // The icon is named by its tooltip.
    EXPECT_EQ(GetNotifyIconTip(dlg.GetSafeHwnd(), 128), "Velmorant");
    // A double click on the icon brings the hidden window back.
    dlg.ShowWindow(SW_HIDE);
    clickIcon(dlg, "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitFor([&] { return dlg.IsWindowVisible() != FALSE; }));
    // The tray host restarts: the icon is back.
    stopTray();
    ASSERT_TRUE(WaitFor([&] { return !IsNotifyIconEmbedded(dlg.GetSafeHwnd(), 128); }));
    startTray();
    ASSERT_TRUE(WaitFor([&] { return IsNotifyIconEmbedded(dlg.GetSafeHwnd(), 128); }));
    EXPECT_TRUE(dlg.m_trayIcon.IsShown());
    EXPECT_EQ(GetNotifyIconTip(dlg.GetSafeHwnd(), 128), "Velmorant");
    // Its menu's one item saves the preferences and ends the program.
    g_timeout_add(50, [](gpointer) -> gboolean {
      if (!OpenPopupMenu()) return G_SOURCE_CONTINUE;
      g_spawn_command_line_async("xdotool key Down Return", nullptr);
      return G_SOURCE_REMOVE;
    }, nullptr);
    clickIcon(dlg, "click 3");
    EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindow(); })) << "the menu's exit did not end the window";
  });
  stopTray();
  EXPECT_EQ(FileBytes(app.dir + "/para.dat"), "0\r\n0\r\n1\r\n");
}

// Chooses the first item of the popup menu once it is open.
void ChooseFirstMenuItemWhenOpen() {
  g_timeout_add(50, [](gpointer) -> gboolean {
    GtkWidget* menu = OpenPopupMenu();
    if (!menu) return G_SOURCE_CONTINUE;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    if (items) gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(items->data), TRUE);
    g_list_free(items);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The close prompt's choice to hide, its text read and confirmed; "" when no prompt came.
std::string HideThroughThePrompt(CMainDlg& dlg) {
  std::string text;
  WhenShown("提示", [&](CWnd& d) {
    text = d.GetDlgItem(IDC_RADIO_HIDE)->GetWindowText();
    Click(d.GetDlgItem(IDOK));
  });
  Click(&dlg.m_btnClose);
  WaitFor([&] { return !text.empty() && !FindToplevel("提示"); });
  return text;
}

// The icon offered over the session bus: the close prompt offers the tray, hiding hides, the
// host's Activate (its left click) shows the window again, and the menu its ContextMenu pops up
// ends the program.
TEST_F(SmallDialogsTest, StatusNotifierIconShowsTheHiddenWindowAndItsMenuEndsTheProgram) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Started());
  FakeTrayWatcher watcher(bus.Address());
  ASSERT_TRUE(watcher.Started());
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    LeftPaneSection = 1;
    ASSERT_TRUE(dlg.m_trayIcon.InTray());
    ASSERT_EQ(watcher.Items().size(), 1u);
    const std::string item = watcher.Items()[0];
    EXPECT_EQ(HideThroughThePrompt(dlg), "最小化到托盘，不退出");
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); })) << "the window was not hidden to the tray";
    ASSERT_TRUE(watcher.CallItem(item, "Activate"));
    EXPECT_TRUE(WaitFor([&] { return dlg.IsWindowVisible() && !dlg.IsIconic(); }));
    // The page's hide link hides too.
    dlg.PostMessage(WM_HIDEMAIN);
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsWindowVisible(); }));
    ASSERT_TRUE(watcher.CallItem(item, "Activate"));
    EXPECT_TRUE(WaitFor([&] { return dlg.IsWindowVisible() && !dlg.IsIconic(); }));
    ChooseFirstMenuItemWhenOpen();
    ASSERT_TRUE(watcher.CallItem(item, "ContextMenu"));
    EXPECT_TRUE(WaitFor([&] { return !dlg.IsWindow(); })) << "the menu's exit did not end the window";
  });
  EXPECT_EQ(FileBytes(app.dir + "/para.dat"), "0\r\n0\r\n1\r\n");
}

// With no tray of either kind (a session bus without a watcher, no old-style tray) nothing could
// bring a hidden window back: the close prompt offers minimising, and choosing it, or the page's
// hide link, minimises the window and leaves it on the screen.
TEST_F(SmallDialogsTest, WithNoTrayHidingMinimisesAndThePromptSaysSo) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Started());
  ASSERT_FALSE(TrayHostPresent());
  PortalServer portal;
  ASSERT_TRUE(portal.Started());
  TempAppDir app;
  RunWindow(app.dir, portal.BaseUrl(), [&](CMainDlg& dlg) {
    EXPECT_FALSE(dlg.m_trayIcon.IsShown());
    EXPECT_EQ(HideThroughThePrompt(dlg), "最小化到任务栏，不退出");
    EXPECT_TRUE(WaitFor([&] { return dlg.IsIconic() != FALSE; })) << "the close button did not minimise";
    EXPECT_TRUE(dlg.IsWindowVisible()) << "hidden with no tray icon to bring it back";
    dlg.ShowWindow(SW_RESTORE);
    ASSERT_FALSE(dlg.IsIconic());
    dlg.PostMessage(WM_HIDEMAIN);
    EXPECT_TRUE(WaitFor([&] { return dlg.IsIconic() != FALSE; })) << "the hide link did not minimise";
    EXPECT_TRUE(dlg.IsWindowVisible()) << "hidden with no tray icon to bring it back";
  });
}

}  // namespace
