// Desktop services: work area, caption metric, the global hot key (keybinder), the clipboard,
// message boxes, the pointer, the executable's path and registered message numbers.
#include "platform/desktop.h"

#include <gtk/gtk.h>
#include <keybinder.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dialog.h"
#include "platform/file_util.h"
#include "platform/gui/global_shortcuts.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

// Last: the X headers it brings define names (None, Success) that the headers above use.
#include <gdk/gdkx.h>

RECT GetWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {0, 0, 1024, 768};
  GdkMonitor* mon = gdk_display_get_primary_monitor(display);
  if (!mon) mon = gdk_display_get_monitor(display, 0);
  if (!mon) return {0, 0, 1024, 768};
  GdkRectangle r;
  gdk_monitor_get_workarea(mon, &r);
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool DesktopMaximizes() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  if (!IsX11Display()) return true;
#ifdef GDK_WINDOWING_X11
  return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(display),
                                             gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
#else
  return false;
#endif
}

int GetSystemMetrics(int index) {
  // The caption button height of the frame the platform reports around self-framed windows.
  return index == SM_CYSIZE ? 18 : 0;
}

namespace {
struct HotKey {
  uintptr_t hwnd;
  int id;
  UINT modifiers;
  UINT vk;
  std::string accel;
  bool grabbed = false;  // bound through keybinder
  std::unique_ptr<CPortalShortcut> portal;
};
std::map<std::pair<uintptr_t, int>, HotKey*>& HotKeys() {
  static std::map<std::pair<uintptr_t, int>, HotKey*> keys;
  return keys;
}

void OnHotKey(const char*, void* data) {
  auto* hk = static_cast<HotKey*>(data);
  g_debug("hot key %s pressed", hk->accel.c_str());
  CWnd::PostMessageTo(hk->hwnd, WM_HOTKEY, static_cast<WPARAM>(hk->id), MAKELPARAM(hk->modifiers, hk->vk));
}

// A Wayland session, whatever display the program itself was given (XWayland's, say).
bool WaylandSession(GdkDisplay* display) {
  const char* waylandDisplay = g_getenv("WAYLAND_DISPLAY");
  return (display && !GDK_IS_X11_DISPLAY(display)) || (waylandDisplay && *waylandDisplay) ||
         g_strcmp0(g_getenv("XDG_SESSION_TYPE"), "wayland") == 0;
}
}  // namespace

HotKeyRoute ChooseHotKeyRoute(bool x11Display, bool waylandSession, unsigned portalVersion) {
  if (!waylandSession) return x11Display ? HotKeyRoute::kKeyGrab : HotKeyRoute::kNone;
  if (portalVersion >= 1) return HotKeyRoute::kPortal;
  return x11Display ? HotKeyRoute::kKeyGrabOwnWindows : HotKeyRoute::kNone;
}

std::string HotKeyText(UINT modifiers, UINT vk, bool portalForm) {
  if (!((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) return "";
  static const std::pair<UINT, const char*> kNames[][2] = {
      {{MOD_CONTROL, "<Ctrl>"}, {MOD_CONTROL, "CTRL+"}},
      {{MOD_ALT, "<Alt>"}, {MOD_ALT, "ALT+"}},
      {{MOD_SHIFT, "<Shift>"}, {MOD_SHIFT, "SHIFT+"}},
  };
  std::string s;
  for (const auto& names : kNames)
    if (modifiers & names[0].first) s += names[portalForm ? 1 : 0].second;
  return s + static_cast<char>(tolower(static_cast<int>(vk)));
}

BOOL RegisterHotKey(CWnd* wnd, int id, UINT modifiers, UINT virtualKey, UINT lostMsg) {
  if (!wnd || !wnd->IsWindow()) return FALSE;
  std::string accel = HotKeyText(modifiers, virtualKey, false);
  if (accel.empty()) return FALSE;
  auto key = std::make_pair(wnd->GetSafeHwnd(), id);
  // One owner per key in the process, as the system's hot keys have.
  for (auto& [k, hk] : HotKeys())
    if (k == key || hk->accel == accel) return FALSE;
  GdkDisplay* display = gdk_display_get_default();
  const bool x11 = display && GDK_IS_X11_DISPLAY(display);
  const bool wayland = WaylandSession(display);
  // The portal is asked only in a Wayland session: an X11 desktop's own grab needs no one's leave.
  const HotKeyRoute route = ChooseHotKeyRoute(x11, wayland, wayland ? GlobalShortcutsPortalVersion() : 0);
  if (route == HotKeyRoute::kNone) return FALSE;
  auto hk = std::make_unique<HotKey>(HotKey{wnd->GetSafeHwnd(), id, modifiers, virtualKey, accel});
  if (route == HotKeyRoute::kPortal) {
    hk->portal = std::make_unique<CPortalShortcut>(hk->hwnd, static_cast<WPARAM>(id), MAKELPARAM(modifiers, virtualKey),
                                                   HotKeyText(modifiers, virtualKey, true), "Show or hide the window",
                                                   lostMsg);
  } else {
    static bool inited = [] {
      keybinder_init();
      return true;
    }();
    (void)inited;
    if (!keybinder_bind(accel.c_str(), OnHotKey, hk.get())) return FALSE;
    hk->grabbed = true;
  }
  HotKeys()[key] = hk.release();
  return route != HotKeyRoute::kKeyGrabOwnWindows;
}

void ReleaseWindowHotKeys(uintptr_t hwnd) {
  auto& keys = HotKeys();
  for (auto it = keys.begin(); it != keys.end();) {
    if (it->first.first != hwnd) {
      ++it;
      continue;
    }
    if (it->second->grabbed) keybinder_unbind(it->second->accel.c_str(), OnHotKey);
    delete it->second;
    it = keys.erase(it);
  }
}

BOOL SetClipboardText(CWnd*, const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return FALSE;
  GtkClipboard* cb = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!cb) return FALSE;
  gtk_clipboard_set_text(cb, text.c_str(), static_cast<gint>(text.size()));
  return TRUE;
}

namespace {
// Beside a message box's caption: a window manager's window-menu button, its three caption
// buttons and their spacing.
constexpr int kMessageBoxCaptionRoom = 120;
}  // namespace

namespace {
struct MessageBoxButton {
  const char* label;
  GtkResponseType response;
  int answer;
};
constexpr MessageBoxButton kOk{"确定", GTK_RESPONSE_OK, IDOK};
constexpr MessageBoxButton kCancel{"取消", GTK_RESPONSE_CANCEL, IDCANCEL};
constexpr MessageBoxButton kYes{"是", GTK_RESPONSE_YES, IDYES};
constexpr MessageBoxButton kNo{"否", GTK_RESPONSE_NO, IDNO};

std::vector<MessageBoxButton> ButtonsOf(UINT type) {
  switch (type) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_YESNOCANCEL: return {kYes, kNo, kCancel};
    case MB_YESNO: return {kYes, kNo};
    default: return {kOk};
  }
}
}  // namespace

void AddMessageBoxButtons(GtkDialog* box, UINT type) {
  std::vector<MessageBoxButton> buttons = ButtonsOf(type);
  for (const MessageBoxButton& b : buttons) gtk_dialog_add_button(box, b.label, b.response);
  gtk_dialog_set_default_response(box, buttons.front().response);
}

int MessageBoxAnswer(UINT type, int response) {
  std::vector<MessageBoxButton> buttons = ButtonsOf(type);
  for (const MessageBoxButton& b : buttons)
    if (b.response == response) return b.answer;
  // Closed without a button (its close box, Escape): as the box's 取消, or its last button.
  return buttons.back().answer;
}

int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
  GtkWindow* parent = owner ? ToplevelOf(owner) : nullptr;
  GtkWidget* dlg = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                          type == MB_OK ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "%s", text.c_str());
  AddMessageBoxButtons(GTK_DIALOG(dlg), type);
  gtk_window_set_title(GTK_WINDOW(dlg), caption.c_str());
  // Wide enough that a window manager's title bar shows the whole caption beside its buttons
  // (a box as narrow as a short text had its caption shortened to "…").
  PangoLayout* title = gtk_widget_create_pango_layout(dlg, caption.c_str());
  int titleWidth = 0;
  pango_layout_get_pixel_size(title, &titleWidth, nullptr);
  g_object_unref(title);
  gtk_widget_set_size_request(dlg, titleWidth + kMessageBoxCaptionRoom, -1);
  // Centred on the owner while that is on the screen, else on the screen, at the place of its
  // client area (a window manager puts its frame around that).
  GtkRequisition size;
  gtk_widget_get_preferred_size(dlg, nullptr, &size);
  bool ownerShown = parent && gtk_widget_get_visible(GTK_WIDGET(parent));
  RECT at = CenteredRect(SIZE{size.width, size.height}, ownerShown ? ToplevelScreenRect(owner) : GetWorkArea(),
                         GetWorkArea());
  gtk_window_set_gravity(GTK_WINDOW(dlg), GDK_GRAVITY_STATIC);
  gtk_window_move(GTK_WINDOW(dlg), at.left, at.top);
  EndPointerHovers();
  int answer = MessageBoxAnswer(type, gtk_dialog_run(GTK_DIALOG(dlg)));
  gtk_widget_destroy(dlg);
  EndWebViewHoversAwayFromPointer();
  return answer;
}

std::string AskSavePath(CWnd* owner, const std::string& suggestedName) {
  GtkWindow* parent = owner ? ToplevelOf(owner) : nullptr;
  GtkWidget* dlg = gtk_file_chooser_dialog_new("保存文件", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "取消",
                                               GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, folder ? folder : g_get_home_dir());
  gtk_file_chooser_set_current_name(chooser, SaveNameFor(suggestedName).c_str());
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER_ON_PARENT);
  EndPointerHovers();
  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (chosen) path = chosen;
    g_free(chosen);
  }
  gtk_widget_destroy(dlg);
  EndWebViewHoversAwayFromPointer();
  return path;
}

bool GetMenuLogFont(LOGFONT* lf) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings || !lf) return false;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-font-name", &name, nullptr);
  PangoFontDescription* desc = pango_font_description_from_string(name ? name : "Sans 9");
  g_free(name);
  int size = pango_font_description_get_size(desc);
  bool absolute = pango_font_description_get_size_is_absolute(desc);
  // Points at the 96 dots per inch the system's layouts were made for.
  int px = absolute ? size / PANGO_SCALE : (size * 96 / 72 + PANGO_SCALE / 2) / PANGO_SCALE;
  const char* family = pango_font_description_get_family(desc);
  lf->lfHeight = -(px > 0 ? px : 12);
  lf->lfWeight = pango_font_description_get_weight(desc);
  lf->lfItalic = pango_font_description_get_style(desc) != PANGO_STYLE_NORMAL;
  lf->lfUnderline = false;
  lf->lfFaceName = family ? family : "";
  pango_font_description_free(desc);
  return true;
}

CWnd* WindowFromPoint(POINT pt) {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* under = pointer ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  if (!under) return nullptr;
  gpointer data = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(under), &data);
  if (!data || !GTK_IS_WIDGET(data)) return nullptr;
  auto h = reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(data), "vm-hwnd"));
  CWnd* wnd = CWnd::FromHandle(h);
  // Down through the children: the last one made lies on top of its siblings.
  while (wnd) {
    CWnd* hit = nullptr;
    for (CWnd* child : wnd->Impl()->children) {
      if (!child->IsWindowVisible()) continue;
      RECT r = child->GetWindowRect();
      if (r.Contains(pt)) hit = child;
    }
    if (!hit) break;
    wnd = hit;
  }
  return wnd;
}

void PrintClient(CWnd* wnd, CDC* dc) {
  if (!wnd || !wnd->IsWindow() || !dc) return;
  wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
  if (wnd->IsWindow()) wnd->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dc));
}

std::string GetExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

UINT RegisterWindowMessage(const std::string& name) {
  static std::mutex m;
  static std::map<std::string, UINT> numbers;
  std::lock_guard<std::mutex> lock(m);
  auto it = numbers.find(name);
  if (it != numbers.end()) return it->second;
  UINT n = 0xC000 + static_cast<UINT>(numbers.size());
  numbers[name] = n;
  return n;
}

void LogMessage(const std::string& text) { g_message("%s", text.c_str()); }

void TraceStartup(const std::string& what) {
  // The process's start, in the boot clock's milliseconds: field 22 of /proc/self/stat, in clock
  // ticks (the fields before it hold no spaces once the command's name, in parentheses, is past).
  static const double startMs = []() -> double {
    if (!g_getenv("VELMORANT_TRACE_STARTUP")) return -1;
    gchar* stat = nullptr;
    if (!g_file_get_contents("/proc/self/stat", &stat, nullptr, nullptr)) return 0;
    const char* p = strrchr(stat, ')');
    unsigned long long ticks = 0;
    for (int field = 2; p && *p && field < 22; ++p)
      if (*p == ' ') ++field;
    if (p) ticks = g_ascii_strtoull(p, nullptr, 10);
    g_free(stat);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }();
  if (startMs < 0) return;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
  std::fprintf(stderr, "velmorant: +%.0f %s\n", nowMs - startMs, what.c_str());
}
