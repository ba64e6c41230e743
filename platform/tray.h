// The notification-area icon, in the manner of the shell call the system is written against:
// one record per icon (window + identifier), added, changed and removed by an operation code.
// Mouse events on the icon are posted to the record's window as its callback message, with
// wParam = the identifier and lParam = WM_LBUTTONDOWN, WM_LBUTTONDBLCLK or WM_RBUTTONUP.
// Adding an icon succeeds only when a tray host is there to show it. When the tray host comes
// back after a restart, the message registered as "TaskbarCreated" is posted to every window
// that has an icon, which then adds it again. Toolkit-free header.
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

// Whether a tray host owns the system tray selection of the default screen, that is whether an
// icon shown now is taken into a tray. Without one the icon would be shown nowhere.
bool TrayHostPresent();

// Whether the icon of (hwnd, id) exists and sits in a tray host now (tests).
bool IsNotifyIconEmbedded(uintptr_t hwnd, UINT id);
// Where that icon is on the screen, false when it is not in a tray (tests).
bool GetNotifyIconRect(uintptr_t hwnd, UINT id, RECT* rc);
// The tooltip that icon shows, "" for none or no such icon (tests).
std::string GetNotifyIconTip(uintptr_t hwnd, UINT id);
