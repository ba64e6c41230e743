// A notification-area icon offered over the session bus, as the desktops whose tray shows icons
// through a watcher and its hosts expect: the item is an object of its own bus name
// (`org.kde.StatusNotifierItem-<pid>-<n>`) that registers with `org.kde.StatusNotifierWatcher`;
// the host reads its picture and tooltip and calls back on clicks. A host that tells clicks
// apart calls Activate and ContextMenu, and the program pops up its own menu; a host that shows
// menus itself reads the item's menu exported at `/MenuBar` (`com.canonical.dbusmenu`), and some
// of those open it on a left click too and never call Activate.
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

class StatusNotifierItem {
 public:
  struct Callbacks {
    // A click as the old tray reports it: WM_LBUTTONDOWN/UP for Activate, WM_RBUTTONDOWN/UP for
    // ContextMenu.
    std::function<void(UINT mouseMsg)> click;
    // The watcher came back after it had gone (a panel restarted): the item may register again.
    std::function<void()> watcherBack;
    // An item of the exported menu was chosen.
    std::function<void(UINT command)> command;
  };
  // An item of the exported menu: a separator, an item that acts as Activate, or a command.
  struct MenuItem {
    std::string label;
    UINT command = 0;
    bool separator = false;
    bool activates = false;
  };
  // Whether a watcher with a host that shows items is on the session bus now.
  static bool HostPresent();
  // The item registered with the watcher, or nullptr when there is none (or it refused).
  static std::unique_ptr<StatusNotifierItem> Register(GdkPixbuf* icon, const std::string& tip, Callbacks callbacks);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Registers again with the watcher that came back; false when it is not there.
  bool RegisterAgain();
  // Whether the watcher has the item now.
  bool Registered() const { return m_registered; }
  void SetIcon(GdkPixbuf* icon);
  void SetTip(const std::string& tip);
  void SetMenu(std::vector<MenuItem> items);
  const std::string& Tip() const { return m_tip; }
  const std::string& BusName() const { return m_busName; }

 private:
  StatusNotifierItem() = default;
  bool Export();
  bool RegisterWithWatcher();
  void Emit(const char* signal);

  struct Glue;
  friend struct Glue;
  GDBusConnection* m_bus = nullptr;  // held
  std::string m_busName;
  unsigned m_objectId = 0, m_menuId = 0, m_watchId = 0;
  std::vector<MenuItem> m_menu;  // item n has the exported id n + 1; 0 is the root
  unsigned m_menuRevision = 1;
  GdkPixbuf* m_icon = nullptr;  // held
  std::string m_tip;
  Callbacks m_callbacks;
  bool m_registered = false;
  bool m_watcherWent = false;
};
