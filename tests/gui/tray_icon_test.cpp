// The subclass hook chain and the notification-area icon in a real tray host (trayer at the
// bottom-right corner of the screen, started and stopped by this test by its process id):
// embedding, the right button's menu shown in full and clicked, the double click, and the icon
// coming back when the tray host restarts. The same icon offered to a status notifier watcher on
// a private session bus: registered with its picture and tooltip, its clicks, and registered
// again when the watcher comes back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "app/subclass_wnd.h"
#include "app/tray_icon.h"
#include "platform/desktop.h"
#include "platform/gui/gfx_private.h"
#include "settings/messages.h"
#include "settings/control_ids.h"
#include "tests/support/popup_menu.h"
#include "tests/support/session_bus.h"
#include "tests/support/wait.h"

namespace {


class Recorder : public CWnd {
 public:
  std::vector<std::string> log;
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<LPARAM> mouse;  // the mouse messages of the icon's callbacks
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 1) log.push_back("window");
    if (msg == WM_NCDESTROY) log.push_back("ncdestroy");
    if (msg == WM_TRAYNOTIFY) mouse.push_back(l);
    if (msg == WM_COMMAND || msg == WM_TRAYNOTIFY || msg == WM_TASKBARCREATED) got.emplace_back(msg, w);
    return CWnd::WindowProc(msg, w, l);
  }
  bool Got(UINT msg, WPARAM w) const {
    for (auto& g : got)
      if (g.first == msg && g.second == w) return true;
    return false;
  }
};

class NamedHook : public CSubclassWnd {
 public:
  NamedHook(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
  LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 1) m_log->push_back(m_name);
    return CSubclassWnd::OnMessage(msg, w, l);
  }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// A platform hook that was there before any subclass hook: part of the window's own procedure.
class EarlierHook : public CWndHook {
 public:
  explicit EarlierHook(std::vector<std::string>* log) : m_log(log) {}
  LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 1) m_log->push_back("earlier");
    return CallNext(wnd, msg, w, l);
  }

 private:
  std::vector<std::string>* m_log;
};

class TrayIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }
  void TearDown() override { StopTray(); }

  void StartTray() {
    gchar* argv[] = {const_cast<gchar*>("trayer"), const_cast<gchar*>("--edge"), const_cast<gchar*>("bottom"),
                     const_cast<gchar*>("--align"), const_cast<gchar*>("right"), const_cast<gchar*>("--height"),
                     const_cast<gchar*>("24"), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                              nullptr, nullptr, &m_trayPid, nullptr));
  }
  void StopTray() {
    if (m_trayPid <= 0) return;
    kill(m_trayPid, SIGTERM);
    waitpid(m_trayPid, nullptr, 0);
    m_trayPid = 0;
  }
  // Runs a command without waiting for it; the main loop keeps going.
  static void Spawn(const std::string& cmd) {
    ASSERT_TRUE(g_spawn_command_line_async(cmd.c_str(), nullptr)) << cmd;
  }
  static void ClickIcon(CWnd& w, int button, int repeat = 1) {
    RECT r;
    ASSERT_TRUE(GetNotifyIconRect(w.GetSafeHwnd(), 128, &r));
    Spawn("xdotool mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2) +
          " click --repeat " + std::to_string(repeat) + " --delay 80 " + std::to_string(button));
  }
  static GtkWidget* OpenMenu() { return OpenPopupMenu(); }

  GPid m_trayPid = 0;
};

TEST_F(TrayIconTest, SubclassHooksChainNewestFirstAndGiveBackTheProcedure) {
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("hooks", RECT{0, 0, 100, 100}, 0));
  EarlierHook earlier(&w.log);
  w.AddHook(&earlier);
  {
    NamedHook older("older", &w.log), newer("newer", &w.log);
    older.Subclass(w.GetSafeHwnd());
    newer.Subclass(w.GetSafeHwnd());
    EXPECT_EQ(older.m_pfnOldWndProc, newer.m_pfnOldWndProc);
    w.SendMessage(WM_USER + 1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"newer", "older", "earlier", "window"}));
    // The older one goes first: the newer keeps working.
    older.Subclass(0);
    EXPECT_EQ(CSubclassRegistry::Find(w.GetSafeHwnd()), &newer);
    w.log.clear();
    w.SendMessage(WM_USER + 1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"newer", "earlier", "window"}));
    // The last one gone, the window has the procedure it had before.
    newer.Subclass(0);
    EXPECT_EQ(CSubclassRegistry::Find(w.GetSafeHwnd()), nullptr);
    w.log.clear();
    w.SendMessage(WM_USER + 1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"earlier", "window"}));
  }
  w.RemoveHook(&earlier);

  // A hooked window destroyed without unhooking releases all its hooks, and its own procedure
  // still finishes the destruction.
  Recorder v;
  ASSERT_TRUE(v.CreateTopLevel("destroyed", RECT{0, 0, 100, 100}, 0));
  uintptr_t h = v.GetSafeHwnd();
  NamedHook a("a", &v.log), b("b", &v.log);
  a.Subclass(h);
  b.Subclass(h);
  v.DestroyWindow();
  EXPECT_EQ(CSubclassRegistry::Find(h), nullptr);
  EXPECT_EQ(a.m_hWnd, 0u);
  EXPECT_EQ(b.m_hWnd, 0u);
  EXPECT_EQ(v.log, (std::vector<std::string>{"ncdestroy"}));
}

TEST_F(TrayIconTest, IconNeedsATrayHostHasItsMenuAndComesBackAfterARestart) {
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("tray owner", RECT{0, 0, 200, 100}, 0));
  CTrayIcon icon(128);
  icon.SetNotifyTarget(&w, WM_TRAYNOTIFY);
  EXPECT_STREQ(icon.m_nid.szTip, "Velmorant") << "the tooltip is the icon's string";

  // No tray host: the add fails and the icon is not shown.
  EXPECT_FALSE(icon.SetIconById(128));
  EXPECT_FALSE(icon.IsShown());

  StartTray();
  ASSERT_TRUE(WaitFor([&] { return icon.SetIconById(128) != FALSE; })) << "trayer took no icon";
  EXPECT_TRUE(icon.IsShown());
  ASSERT_TRUE(WaitFor([&] { return IsNotifyIconEmbedded(w.GetSafeHwnd(), 128); }));

  // Right button: the popup with the one bold item, shown in full although the icon sits at the
  // screen's bottom edge (the item lies inside the menu's window on the screen); a click on it
  // chooses it.
  auto chooseFromMenu = [&](std::vector<std::string>* items, bool* bold) {
    struct Poll {
      std::vector<std::string>* items;
      bool* bold;
    };
    g_timeout_add(50, [](gpointer p) -> gboolean {
      auto* poll = static_cast<Poll*>(p);
      GtkWidget* menu = OpenMenu();
      if (!menu) return G_SOURCE_CONTINUE;
      GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
      GdkRectangle win;
      gdk_window_get_frame_extents(shown, &win);
      GdkScreen* screen = gdk_screen_get_default();
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GdkRectangle screenRect{0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
      G_GNUC_END_IGNORE_DEPRECATIONS
      GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
      int clickX = -1, clickY = -1;
      for (GList* k = kids; k; k = k->next) {
        GtkWidget* item = GTK_WIDGET(k->data);
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        poll->items->push_back(gtk_label_get_text(GTK_LABEL(label)));
        PangoAttrList* attrs = gtk_label_get_attributes(GTK_LABEL(label));
        PangoAttrIterator* it = attrs ? pango_attr_list_get_iterator(attrs) : nullptr;
        auto* weight = it ? reinterpret_cast<PangoAttrInt*>(pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT)) : nullptr;
        *poll->bold = weight && weight->value >= PANGO_WEIGHT_BOLD;
        if (it) pango_attr_iterator_destroy(it);
        // Where the item is drawn on the screen: inside the menu's window, inside the screen.
        GtkAllocation a;
        gtk_widget_get_allocation(item, &a);
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(item), &ox, &oy);
        GdkRectangle at{ox + a.x, oy + a.y, a.width, a.height}, inWin, inScreen;
        EXPECT_TRUE(gdk_rectangle_intersect(&at, &win, &inWin) && gdk_rectangle_equal(&inWin, &at))
            << "item at " << at.x << "," << at.y << " " << at.width << "x" << at.height << " outside the menu window at "
            << win.x << "," << win.y << " " << win.width << "x" << win.height;
        EXPECT_TRUE(gdk_rectangle_intersect(&win, &screenRect, &inScreen) && gdk_rectangle_equal(&inScreen, &win))
            << "the menu window leaves the screen";
        clickX = at.x + at.width / 2;
        clickY = at.y + at.height / 2;
      }
      g_list_free(kids);
      if (const char* dir = getenv("VM_SCREENSHOT_DIR")) {
        GdkWindow* root = gdk_get_default_root_window();
        if (GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root))) {
          gdk_pixbuf_save(pb, (std::string(dir) + "/tray-menu.png").c_str(), "png", nullptr, nullptr);
          g_object_unref(pb);
        }
      }
      g_spawn_command_line_async(("xdotool mousemove " + std::to_string(clickX) + " " + std::to_string(clickY) +
                                  " click 1").c_str(), nullptr);
      delete poll;
      return G_SOURCE_REMOVE;
    }, new Poll{items, bold});
  };
  std::vector<std::string> items;
  bool bold = false;
  chooseFromMenu(&items, &bold);
  ClickIcon(w, 3);
  ASSERT_TRUE(WaitFor([&] { return w.Got(WM_COMMAND, ID_TRAY_EXIT); })) << "the menu item's command did not arrive";
  EXPECT_EQ(items, std::vector<std::string>{"退出"});
  EXPECT_TRUE(bold) << "the default item is bold";
  EXPECT_TRUE(w.Got(WM_TRAYNOTIFY, 128)) << "the window itself still gets the callback";

  // A double click shows no menu; the window hears of it.
  w.got.clear();
  ClickIcon(w, 1, 2);
  ASSERT_TRUE(WaitFor([&] {
    for (auto& g : w.got) if (g.first == WM_TRAYNOTIFY) return true;
    return false;
  }));
  PumpMessagesUntil([] { return false; }, 500);
  EXPECT_EQ(OpenMenu(), nullptr);
  EXPECT_EQ(icon.OnTrayNotify(128, WM_LBUTTONDBLCLK), 1);
  EXPECT_EQ(icon.OnTrayNotify(128, WM_LBUTTONDOWN), 0);
  EXPECT_EQ(icon.OnTrayNotify(7, WM_RBUTTONUP), 0) << "another icon's event";

  // The tray host restarts: the icon is added again and still has its menu.
  StopTray();
  ASSERT_TRUE(WaitFor([&] { return !IsNotifyIconEmbedded(w.GetSafeHwnd(), 128); }));
  w.got.clear();
  StartTray();
  ASSERT_TRUE(WaitFor([&] { return w.Got(WM_TASKBARCREATED, 0) && IsNotifyIconEmbedded(w.GetSafeHwnd(), 128); }));
  EXPECT_TRUE(icon.IsShown());
  // The restarted tray host places its icons after taking them.
  PumpMessagesUntil([] { return false; }, 800);
  items.clear();
  chooseFromMenu(&items, &bold);
  ClickIcon(w, 3);
  ASSERT_TRUE(WaitFor([&] { return w.Got(WM_COMMAND, ID_TRAY_EXIT); }));

  EXPECT_TRUE(icon.SetIconById(0));
  EXPECT_FALSE(icon.IsShown());
}

TEST_F(TrayIconTest, StatusNotifierIconRegistersTakesClicksAndComesBackWithItsWatcher) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Started());
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("tray owner", RECT{0, 0, 200, 100}, 0));
  CTrayIcon icon(128);
  icon.SetNotifyTarget(&w, WM_TRAYNOTIFY);

  // A watcher whose host is not there yet, and no old-style tray: the icon is shown nowhere.
  {
    FakeTrayWatcher early(bus.Address(), false);
    ASSERT_TRUE(early.Started());
    EXPECT_FALSE(TrayHostPresent());
    EXPECT_FALSE(icon.SetIconById(128));
    EXPECT_TRUE(early.Items().empty());
  }

  auto watcher = std::make_unique<FakeTrayWatcher>(bus.Address());
  ASSERT_TRUE(watcher->Started());
  EXPECT_TRUE(TrayHostPresent());
  ASSERT_TRUE(icon.SetIconById(128));
  EXPECT_TRUE(icon.InTray());
  ASSERT_EQ(watcher->Items().size(), 1u);
  const std::string item = watcher->Items()[0];
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;

  // The host reads the program's name and the icon's picture, pixel for pixel, as ARGB.
  auto text = [&](const char* name) {
    GVariant* v = watcher->ItemProperty(item, name);
    std::string s = v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "?";
    if (v) g_variant_unref(v);
    return s;
  };
  EXPECT_EQ(text("Title"), "Velmorant");
  EXPECT_EQ(text("Status"), "Active");
  GVariant* tip = watcher->ItemProperty(item, "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* tipTitle = nullptr;
  g_variant_get_child(tip, 2, "&s", &tipTitle);
  EXPECT_STREQ(tipTitle, "Velmorant");
  g_variant_unref(tip);
  GVariant* pixmaps = watcher->ItemProperty(item, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  auto* argb = static_cast<const guchar*>(g_variant_get_fixed_array(bytes, &size, 1));
  GdkPixbuf* shown = icon.m_nid.hIcon->pixbuf;
  ASSERT_EQ(width, gdk_pixbuf_get_width(shown));
  ASSERT_EQ(height, gdk_pixbuf_get_height(shown));
  ASSERT_EQ(size, static_cast<gsize>(width) * height * 4);
  const guchar* rgba = gdk_pixbuf_read_pixels(shown);
  const int stride = gdk_pixbuf_get_rowstride(shown);
  int differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = rgba + y * stride + x * 4;
      const guchar* q = argb + (y * width + x) * 4;
      if (q[0] != p[3] || q[1] != p[0] || q[2] != p[1] || q[3] != p[2]) ++differing;
    }
  EXPECT_EQ(differing, 0);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // Activate is the old icon's left click; ContextMenu its right click, which pops up the menu
  // whose one item's command reaches the window.
  ASSERT_TRUE(watcher->CallItem(item, "Activate"));
  ASSERT_TRUE(WaitFor([&] { return w.mouse.size() >= 2; }));
  EXPECT_EQ(w.mouse, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  std::vector<std::string> items;
  guint poll = g_timeout_add(50, [](gpointer p) -> gboolean {
    GtkWidget* menu = OpenMenu();
    if (!menu) return G_SOURCE_CONTINUE;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* k = kids; k; k = k->next)
      static_cast<std::vector<std::string>*>(p)->push_back(
          gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(k->data)))));
    if (kids) gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(kids->data), TRUE);
    g_list_free(kids);
    return G_SOURCE_REMOVE;
  }, &items);
  w.mouse.clear();
  ASSERT_TRUE(watcher->CallItem(item, "ContextMenu"));
  EXPECT_TRUE(WaitFor([&] { return w.Got(WM_COMMAND, ID_TRAY_EXIT); })) << "the menu item's command did not arrive";
  if (g_main_context_find_source_by_id(nullptr, poll)) g_source_remove(poll);
  EXPECT_EQ(items, std::vector<std::string>{"退出"});
  EXPECT_EQ(w.mouse, (std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}));

  // A host that shows the menu itself reads it with an item that acts as a left click first.
  std::vector<std::pair<int, std::string>> menu = watcher->Menu(item);
  std::vector<std::string> labels;
  for (auto& entry : menu) labels.push_back(entry.second);
  ASSERT_EQ(labels, (std::vector<std::string>{"显示窗口", "-", "退出"}));
  w.mouse.clear();
  w.got.clear();
  ASSERT_TRUE(watcher->ClickMenu(item, menu[0].first));
  ASSERT_TRUE(WaitFor([&] { return w.mouse.size() >= 2; }));
  EXPECT_EQ(w.mouse, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  ASSERT_TRUE(watcher->ClickMenu(item, menu[2].first));
  EXPECT_TRUE(WaitFor([&] { return w.Got(WM_COMMAND, ID_TRAY_EXIT); }));

  // The panel restarts: its watcher goes and comes back, and the icon registers with it again.
  watcher.reset();
  ASSERT_TRUE(WaitFor([&] { return !IsNotifyIconEmbedded(w.GetSafeHwnd(), 128); }));
  EXPECT_FALSE(icon.InTray());
  w.got.clear();
  watcher = std::make_unique<FakeTrayWatcher>(bus.Address());
  ASSERT_TRUE(watcher->Started());
  ASSERT_TRUE(WaitFor([&] { return w.Got(WM_TASKBARCREATED, 0) && icon.InTray(); }));
  ASSERT_EQ(watcher->Items().size(), 1u);
  EXPECT_EQ(watcher->Items()[0], item);
  EXPECT_EQ(text("Title"), "Velmorant");

  EXPECT_TRUE(icon.SetIconById(0));
  EXPECT_FALSE(icon.IsShown());
}

}  // namespace
