// Notification-area icons: offered over the session bus to a status notifier watcher where the
// desktop has one with a host (status_notifier.cpp), else over GtkStatusIcon to an XEmbed tray.
// GtkStatusIcon is deprecated in GTK 3 but it is the one way to receive clicks on an old-style
// tray icon on X11 desktops.
#define GDK_DISABLE_DEPRECATION_WARNINGS
#include "platform/tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "platform/gui/gfx_private.h"
#include "platform/gui/status_notifier.h"
#include "platform/menu.h"

namespace {
struct TrayEntry {
  NOTIFYICONDATA data;
  // One of the two: the item on the session bus, or the old tray's icon.
  std::unique_ptr<StatusNotifierItem> item;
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

// The watcher came back (a panel restarted): the owner hears it as "TaskbarCreated" and adds its
// icon again, which registers the item anew.
void OnWatcherBack(TrayEntry* e) {
  if (e->awaitingReAdd) return;
  e->awaitingReAdd = true;
  CWnd::PostMessageTo(e->data.hWnd, RegisterWindowMessage("TaskbarCreated"), 0, 0);
}

void Apply(TrayEntry* e, const NOTIFYICONDATA* d) {
  if (d->uFlags & NIF_ICON) {
    e->data.hIcon = d->hIcon;
    GdkPixbuf* picture = d->hIcon ? d->hIcon->pixbuf : nullptr;
    if (e->item) e->item->SetIcon(picture);
    else if (picture) gtk_status_icon_set_from_pixbuf(e->icon, picture);
  }
  if (d->uFlags & NIF_MESSAGE) {
    e->data.uCallbackMessage = d->uCallbackMessage;
    e->data.uFlags |= NIF_MESSAGE;
  }
  if (d->uFlags & NIF_TIP) {
    std::copy(std::begin(d->szTip), std::end(d->szTip), std::begin(e->data.szTip));
    e->data.szTip[63] = 0;
    if (e->item) e->item->SetTip(e->data.szTip);
    else gtk_status_icon_set_tooltip_text(e->icon, e->data.szTip[0] ? e->data.szTip : nullptr);
  }
}

// Whether an old-style tray owns the system tray selection of the default screen.
bool XEmbedTrayPresent() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xd = gdk_x11_display_get_xdisplay(display);
  int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  Atom selection = XInternAtom(xd, name.c_str(), False);
  return XGetSelectionOwner(xd, selection) != None;
}
}  // namespace

bool TrayHostPresent() { return StatusNotifierItem::HostPresent() || XEmbedTrayPresent(); }

BOOL Shell_NotifyIcon(DWORD op, const NOTIFYICONDATA* d) {
  if (!d || !gdk_display_get_default()) return FALSE;
  auto key = std::make_pair(d->hWnd, d->uID);
  auto it = Icons().find(key);
  switch (op) {
    case NIM_ADD: {
      if (!(d->uFlags & NIF_ICON) || !d->hIcon) return FALSE;
      if (it != Icons().end()) {
        // Adding again after a tray host restart: the toolkit has already put an old-style icon
        // back; an item on the bus registers with the watcher again.
        TrayEntry* e = it->second;
        if (!e->awaitingReAdd) return FALSE;
        e->awaitingReAdd = false;
        Apply(e, d);
        if (e->item) return e->item->RegisterAgain() ? TRUE : FALSE;
        return XEmbedTrayPresent() ? TRUE : FALSE;
      }
      auto* e = new TrayEntry;
      e->data.hWnd = d->hWnd;
      e->data.uID = d->uID;
      std::copy(std::begin(d->szTip), std::end(d->szTip), std::begin(e->data.szTip));
      e->data.szTip[63] = 0;
      StatusNotifierItem::Callbacks callbacks;
      callbacks.click = [e](UINT mouseMsg) { Notify(e, mouseMsg); };
      callbacks.watcherBack = [e] { OnWatcherBack(e); };
      callbacks.command = [e](UINT command) { CWnd::PostMessageTo(e->data.hWnd, WM_COMMAND, command, 0); };
      e->item = StatusNotifierItem::Register(d->hIcon->pixbuf, (d->uFlags & NIF_TIP) ? e->data.szTip : "",
                                             std::move(callbacks));
      // With neither kind of tray host the add fails, as the shell's does when it is not running.
      if (!e->item && !XEmbedTrayPresent()) {
        delete e;
        return FALSE;
      }
      if (e->item) {
        Apply(e, d);
        Icons()[key] = e;
        return TRUE;
      }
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
      if (it->second->icon) {
        g_signal_handlers_disconnect_by_data(it->second->icon, it->second);
        gtk_status_icon_set_visible(it->second->icon, FALSE);
        g_object_unref(it->second->icon);
      }
      delete it->second;
      Icons().erase(it);
      return TRUE;
    default:
      return FALSE;
  }
}

bool SetNotifyIconMenu(uintptr_t hwnd, UINT id, const CMenu& menu, const std::string& showText) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  if (it == Icons().end()) return false;
  if (!it->second->item) return true;
  std::vector<StatusNotifierItem::MenuItem> items;
  if (!showText.empty()) {
    items.push_back({showText, 0, false, true});
    items.push_back({"", 0, true, false});
  }
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (menu.GetSubMenu(i)) continue;  // nested menus are not offered
    const std::string text = menu.GetMenuString(i);
    const UINT command = menu.GetMenuItemID(i);
    items.push_back({text, command, text.empty() && command == 0, false});
  }
  it->second->item->SetMenu(std::move(items));
  return true;
}

bool IsNotifyIconEmbedded(uintptr_t hwnd, UINT id) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  if (it == Icons().end()) return false;
  if (it->second->item) return it->second->item->Registered();
  return gtk_status_icon_is_embedded(it->second->icon);
}

bool GetNotifyIconRect(uintptr_t hwnd, UINT id, RECT* rc) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  // A host on the bus places its items itself and does not say where.
  if (it == Icons().end() || !it->second->icon || !gtk_status_icon_is_embedded(it->second->icon)) return false;
  GdkRectangle area;
  if (!gtk_status_icon_get_geometry(it->second->icon, nullptr, &area, nullptr)) return false;
  *rc = {area.x, area.y, area.x + area.width, area.y + area.height};
  return true;
}

std::string GetNotifyIconTip(uintptr_t hwnd, UINT id) {
  auto it = Icons().find(std::make_pair(hwnd, id));
  if (it == Icons().end()) return {};
  if (it->second->item) return it->second->item->Tip();
  gchar* tip = gtk_status_icon_get_tooltip_text(it->second->icon);
  std::string text = tip ? tip : "";
  g_free(tip);
  return text;
}
