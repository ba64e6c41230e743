// The notification-area icon, in the manner of the shell call the system is written against:
// one record per icon (window + identifier), added, changed and removed by an operation code.
// Mouse events on the icon are posted to the record's window as its callback message, with
// wParam = the identifier and lParam = WM_LBUTTONDOWN, WM_LBUTTONDBLCLK or WM_RBUTTONUP.
// Adding an icon succeeds only when a tray host is there to show it: a host of the session bus's
// status notifier protocol (preferred; its Activate is a left click, its ContextMenu a right
// click, each posted as the button's down and up; it tells no double click), else an old-style
// tray on the X screen. When the tray host comes back after a restart, the message registered as
// "TaskbarCreated" is posted to every window that has an icon, which then adds it again.
// Toolkit-free header.
#pragma once
#include <string>

#include "platform/dc.h"
#include "platform/wnd.h"

struct NOTIFYICONDATA {
  DWORD cbSize = 88;
  uintptr_t hWnd = 0;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[64] = {};
};

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

BOOL Shell_NotifyIcon(DWORD op, const NOTIFYICONDATA* data);

// The menu of the icon of (hwnd, id) for tray hosts that show an icon's menu themselves (those of
// the status notifier protocol read it over the session bus): the string items and separators of
// `menu`, each chosen item posting WM_COMMAND with its command to hwnd as a popup menu does. Such
// a host may open the menu on a left click, and so never report one: when `showText` is not
// empty, an item of that text comes first and acts as a left click on the icon. Old-style trays
// pop up the owner's own menu and ignore this. False when there is no such icon.
class CMenu;
bool SetNotifyIconMenu(uintptr_t hwnd, UINT id, const CMenu& menu, const std::string& showText);

// Whether a tray host of either kind is there, that is whether an icon shown now is taken into a
// tray. Without one the icon would be shown nowhere.
bool TrayHostPresent();

// Whether the icon of (hwnd, id) exists and sits in a tray host now: embedded in the old tray,
// or registered with a watcher that is still there.
bool IsNotifyIconEmbedded(uintptr_t hwnd, UINT id);
// Where that icon is on the screen, false when it is not in an old-style tray (tests).
bool GetNotifyIconRect(uintptr_t hwnd, UINT id, RECT* rc);
// The tooltip that icon shows, "" for none or no such icon (tests).
std::string GetNotifyIconTip(uintptr_t hwnd, UINT id);

// Shows a passing notice on the desktop (the session's notification service) with `summary` as
// its first line, from the program called `appName`. Nothing happens, and nothing waits, when the
// session has no such service.
void ShowDesktopNotice(const std::string& appName, const std::string& summary);
