// Notification-area icons over GtkStatusIcon (an XEmbed tray). GtkStatusIcon is deprecated in
// GTK 3 but it is the one way to receive clicks on a tray icon on X11 desktops.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/desktop.h"
#include "platform/gui/gfx_private.h"

namespace {
struct TrayEntry {
  NOTIFYICONDATA data;
  GtkStatusIcon* icon = nullptr;
  bool wasEmbedded = false;
  // The tray host came back and re-embedded the icon; the owner was told ("TaskbarCreated") and
  // is expected to add its icon again, which then finds this entry in place.
  bool awaitingReAdd = false;
};
std::map<std::pair<uintptr_t, UINT>, TrayEntry*>& Icons() {
  static std::map<std::pair<uintptr_t, UINT>, TrayEntry*> icons;
  return icons;
}

void Notify(TrayEntry* e, UINT mouseMsg) {
  if ((e->data.uFlags & NIF_MESSAGE) && e->data.uCallbackMessage)
    CWnd::PostMessageTo(e->data.hWnd, e->data.uCallbackMessage, e->data.uID, static_cast<LPARAM>(mouseMsg));
}

gboolean OnPress(GtkStatusIcon*, GdkEventButton* ev, gpointer d) {
  auto* e = static_cast<TrayEntry*>(d);
  if (ev->button == 1 && ev->type == GDK_BUTTON_PRESS) Notify(e, WM_LBUTTONDOWN);
  else if (ev->button == 1 && ev->type == GDK_2BUTTON_PRESS) Notify(e, WM_LBUTTONDBLCLK);
  else if (ev->button == 3 && ev->type == GDK_BUTTON_PRESS) Notify(e, WM_RBUTTONDOWN);
  return TRUE;
}

gboolean OnRelease(GtkStatusIcon*, GdkEventButton* ev, gpointer d) {
  auto* e = static_cast<TrayEntry*>(d);
  if (ev->button == 1) Notify(e, WM_LBUTTONUP);
  else if (ev->button == 3) Notify(e, WM_RBUTTONUP);
  return TRUE;
}

// A tray host that comes back re-embeds the icon by itself; the window hears of it as the
// shell's "TaskbarCreated" broadcast.
void OnEmbedded(GObject*, GParamSpec*, gpointer d) {
  auto* e = static_cast<TrayEntry*>(d);
  bool embedded = gtk_status_icon_is_embedded(e->icon);
  if (embedded && e->wasEmbedded && !e->awaitingReAdd) {
    e->awaitingReAdd = true;
    CWnd::PostMessageTo(e->data.hWnd, RegisterWindowMessage("TaskbarCreated"), 0, 0);
  }
  if (embedded) e->wasEmbedded = true;
}

void Apply(TrayEntry* e, const NOTIFYICONDATA* d) {
  if (d->uFlags & NIF_ICON) {
    e->data.hIcon = d->hIcon;
    if (d->hIcon && d->hIcon->pixbuf) gtk_status_icon_set_from_pixbuf(e->icon, d->hIcon->pixbuf);
  }
  if (d->uFlags & NIF_MESSAGE) {
    e->data.uCallbackMessage = d->uCallbackMessage;
    e->data.uFlags |= NIF_MESSAGE;
  }
  if (d->uFlags & NIF_TIP) {
    std::copy(std::begin(d->szTip), std::end(d->szTip), std::begin(e->data.szTip));
    e->data.szTip[63] = 0;
    gtk_status_icon_set_tooltip_text(e->icon, e->data.szTip[0] ? e->data.szTip : nullptr);
  }
}
}  // namespace

bool TrayHostPresent() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xd = gdk_x11_display_get_xdisplay(display);
  int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  Atom selection = XInternAtom(xd, name.c_str(), False);
  return XGetSelectionOwner(xd, selection) != None;
}

BOOL Shell_NotifyIcon(DWORD op, const NOTIFYICONDATA* d) {
  if (!d || !gdk_display_get_default()) return FALSE;
  auto key = std::make_pair(d->hWnd, d->uID);
  auto it = Icons().find(key);
  switch (op) {
    case NIM_ADD: {
      if (!(d->uFlags & NIF_ICON) || !d->hIcon) return FALSE;
      if (it != Icons().end()) {
        // Adding again after a tray host restart: the toolkit has already put the icon back.
        if (!it->second->awaitingReAdd) return FALSE;
        it->second->awaitingReAdd = false;
        Apply(it->second, d);
        return TrayHostPresent() ? TRUE : FALSE;
      }
      // With no tray host the add fails, as the shell's does when it is not running.
      if (!TrayHostPresent()) return FALSE;
      auto* e = new TrayEntry;
      e->data.hWnd = d->hWnd;
      e->data.uID = d->uID;
      e->icon = gtk_status_icon_new();
      Apply(e, d);
      g_signal_connect(e->icon, "button-press-event", G_CALLBACK(OnPress), e);
      g_signal_connect(e->icon, "button-release-event", G_CALLBACK(OnRelease), e);
      g_signal_connect(e->icon, "notify::embedded", G_CALLBACK(OnEmbedded), e);
      gtk_status_icon_set_visible(e->icon, TRUE);
      Icons()[key] = e;
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == Icons().end()) return FALSE;
      Apply(it->second, d);
      return TRUE;
    case NIM_DELETE:
      if (it == Icons().end()) return FALSE;
      g_signal_handlers_disconnect_by_data(it->second->icon, it->second);
      gtk_status_icon_set_visible(it->second->icon, FALSE);
      g_object_unref(it->second->icon);
      delete it->second;
      Icons().erase(it);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsNotifyIconEmbedded(uintptr_t hwnd, UINT id) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  return it != Icons().end() && gtk_status_icon_is_embedded(it->second->icon);
}

bool GetNotifyIconRect(uintptr_t hwnd, UINT id, RECT* rc) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  if (it == Icons().end() || !gtk_status_icon_is_embedded(it->second->icon)) return false;
  GdkRectangle area;
  if (!gtk_status_icon_get_geometry(it->second->icon, nullptr, &area, nullptr)) return false;
  *rc = {area.x, area.y, area.x + area.width, area.y + area.height};
  return true;
}

std::string GetNotifyIconTip(uintptr_t hwnd, UINT id) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  if (it == Icons().end()) return {};
  gchar* tip = gtk_status_icon_get_tooltip_text(it->second->icon);
  std::string text = tip ? tip : "";
  g_free(tip);
  return text;
}
