// Popup menus in the manner of the system's menu calls: a menu holds string items with command
// numbers and popups, one item may be the default (shown bold), and tracking a popup at a
// screen point runs until the menu closes; the chosen command reaches the owner window as a
// posted WM_COMMAND. Toolkit-free header; platform/gui/menu.cpp draws it with GTK.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/wnd.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_LEFTBUTTON = 0x0000;

class CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreatePopupMenu();
  // A string item with command `id`, a separator, or (MF_POPUP) a popup that the menu takes over.
  BOOL AppendMenu(UINT flags, UINT id, const std::string& text, std::unique_ptr<CMenu> popup = nullptr);
  BOOL DestroyMenu();
  BOOL IsNull() const { return !m_bCreated; }

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The popup at position `pos`, or nullptr when that item is no popup.
  CMenu* GetSubMenu(int pos) const;
  UINT GetMenuItemID(int pos) const;
  std::string GetMenuString(int pos) const;
  // Makes the item at position `item` (byPos) or with command `item` the bold default item.
  BOOL SetDefaultItem(UINT item, BOOL byPos);
  // Position of the default item, -1 for none.
  int GetDefaultItemPos() const { return m_nDefault; }

  // Shows the menu with its top-left corner at the screen point and returns when it closes.
  // The chosen item's command is posted to `owner` as WM_COMMAND (wParam = command, lParam 0).
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);

 private:
  struct Item {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    std::unique_ptr<CMenu> popup;
  };
  bool m_bCreated = false;
  std::vector<Item> m_items;
  int m_nDefault = -1;
};

// The pointer's position on the screen.
POINT GetCursorPos();
// Raises a visible top-level window above the others and gives it the input focus; a hidden
// window stays hidden.
BOOL SetForegroundWindow(CWnd* wnd);
