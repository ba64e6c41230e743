// Popup menus drawn by GTK. Tracking runs a nested main loop until the menu is closed, as the
// system's menu call blocks until the user has chosen or dismissed.
#include "platform/menu.h"

#include <gtk/gtk.h>

#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"

BOOL CMenu::CreatePopupMenu() {
  if (m_bCreated) return FALSE;
  m_bCreated = true;
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT id, const std::string& text, std::unique_ptr<CMenu> popup) {
  if (!m_bCreated) return FALSE;
  if ((flags & MF_POPUP) && !popup) return FALSE;
  Item item;
  item.flags = flags;
  item.id = id;
  item.text = text;
  item.popup = std::move(popup);
  m_items.push_back(std::move(item));
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_bCreated) return FALSE;
  m_items.clear();
  m_nDefault = -1;
  m_bCreated = false;
  return TRUE;
}

CMenu* CMenu::GetSubMenu(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
  return m_items[static_cast<size_t>(pos)].popup.get();
}

UINT CMenu::GetMenuItemID(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return static_cast<UINT>(-1);
  const Item& it = m_items[static_cast<size_t>(pos)];
  return it.popup ? static_cast<UINT>(-1) : it.id;
}

std::string CMenu::GetMenuString(int pos) const {
  if (pos < 0 || pos >= GetMenuItemCount()) return "";
  return m_items[static_cast<size_t>(pos)].text;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPos) {
  if (byPos) {
    if (item >= m_items.size()) return FALSE;
    m_nDefault = static_cast<int>(item);
    return TRUE;
  }
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (!m_items[i].popup && m_items[i].id == item) {
      m_nDefault = static_cast<int>(i);
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
struct Tracking {
  GMainLoop* loop = nullptr;
  uintptr_t owner = 0;
};

void OnItemActivate(GtkMenuItem* item, gpointer data) {
  auto* t = static_cast<Tracking*>(data);
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "vm-command"));
  CWnd::PostMessageTo(t->owner, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

GtkWidget* BuildMenu(const CMenu& menu, Tracking* t) {
  GtkWidget* m = gtk_menu_new();
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    std::string text = menu.GetMenuString(i);
    GtkWidget* item = nullptr;
    if (text.empty() && menu.GetMenuItemID(i) == 0) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(text.c_str());
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
      // Item texts are shown as they are: no mnemonic, no markup taken from the text.
      if (i == menu.GetDefaultItemPos()) {
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(label), attrs);
        pango_attr_list_unref(attrs);
      }
      if (CMenu* sub = menu.GetSubMenu(i)) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), BuildMenu(*sub, t));
      } else {
        g_object_set_data(G_OBJECT(item), "vm-command", GUINT_TO_POINTER(menu.GetMenuItemID(i)));
        g_signal_connect(item, "activate", G_CALLBACK(OnItemActivate), t);
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(m), item);
  }
  gtk_widget_show_all(m);
  return m;
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner) {
  if (!m_bCreated || m_items.empty() || !owner || !owner->IsWindow()) return FALSE;
  Tracking t;
  t.owner = owner->GetSafeHwnd();
  t.loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* menu = BuildMenu(*this, &t);
  g_object_ref_sink(menu);
  // "deactivate" comes before the chosen item's "activate" within the same event, so the item
  // still posts its command before the loop below returns.
  g_signal_connect_swapped(menu, "deactivate", G_CALLBACK(g_main_loop_quit), t.loop);
  // The menu hangs from the point on the screen. Near the bottom (the notification area) it flips
  // to open upwards, and near the right edge to the left, so that it is always shown in full: a
  // menu merely pushed into the screen is cut and scrolls.
  GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
  GdkRectangle at{x, y, 1, 1};
  g_object_set(menu, "anchor-hints",
               GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE | GDK_ANCHOR_RESIZE, nullptr);
  // The menu takes the pointer with the event that opened it; a menu opened from a posted
  // message has none, and is given a press at the point by the pointer.
  GdkEvent* trigger = gtk_get_current_event();
  if (!trigger) {
    trigger = gdk_event_new(GDK_BUTTON_PRESS);
    trigger->button.window = GDK_WINDOW(g_object_ref(root));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = 3;
    trigger->button.x_root = trigger->button.x = x;
    trigger->button.y_root = trigger->button.y = y;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(root));
    gdk_event_set_device(trigger, seat ? gdk_seat_get_pointer(seat) : nullptr);
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
  if (gtk_widget_get_visible(menu)) g_main_loop_run(t.loop);
  gtk_widget_destroy(menu);
  EndWebViewHoversAwayFromPointer();
  g_object_unref(menu);
  g_main_loop_unref(t.loop);
  return TRUE;
}

POINT GetCursorPos() {
  POINT p;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return p;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
  return p;
}

BOOL SetForegroundWindow(CWnd* wnd) {
  GtkWindow* win = wnd ? ToplevelOf(wnd) : nullptr;
  if (!win || !gtk_widget_get_visible(GTK_WIDGET(win))) return FALSE;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(win));
  if (!gw) return FALSE;
  gdk_window_raise(gw);
  gdk_window_focus(gw, gtk_get_current_event_time());
  return TRUE;
}
