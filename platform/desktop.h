// Services of the desktop the system uses: the work area, the caption metric, the global hot
// key, the clipboard, message boxes and the executable's path.
// Toolkit-free header; platform/gui/desktop.cpp implements it.
#pragma once
#include <string>

#include "platform/dc.h"
#include "platform/wnd.h"

// The desktop work area of the primary monitor (screen less the panels), screen coordinates.
RECT GetWorkArea();

// Whether the desktop maximises a window that asks it to (ShowWindow(SW_MAXIMIZE)): always a
// Wayland compositor, an X server only with a window manager that offers maximising. Without
// one a window places itself over the work area.
bool DesktopMaximizes();

// System metrics the frame arithmetic needs.
constexpr int SM_CYSIZE = 31;
int GetSystemMetrics(int index);

// A global hot key: WM_HOTKEY with wParam = id is posted to `wnd` whenever it is pressed, whatever
// window has the focus. On an X11 desktop the key is grabbed on the X server; in a Wayland
// session it is asked of the desktop portal's global shortcuts, whose answer comes later: when
// the desktop refuses it then, `lostMsg` is posted to `wnd` (when not 0). False when the key
// cannot be had everywhere: another program holds it, or a Wayland session offers no global
// shortcuts (the key is then grabbed on XWayland where there is one, which sees it only while
// one of the program's windows has the focus).
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
BOOL RegisterHotKey(CWnd* wnd, int id, UINT modifiers, UINT virtualKey, UINT lostMsg = 0);

// How RegisterHotKey has a key, from the kind of the display, whether the session is a Wayland
// one and the version of the session portal's global shortcuts (0: not offered).
enum class HotKeyRoute {
  kKeyGrab,            // grabbed on the X server: seen whatever window has the focus
  kPortal,             // asked of the desktop portal
  kKeyGrabOwnWindows,  // grabbed on XWayland: seen only while one of the program's windows has the focus
  kNone,
};
HotKeyRoute ChooseHotKeyRoute(bool x11Display, bool waylandSession, unsigned portalVersion);

// A key as text: the toolkit's accelerator ("<Ctrl>d") or the portal's trigger ("CTRL+d"); ""
// for a key outside A-Z and 0-9.
std::string HotKeyText(UINT modifiers, UINT virtualKey, bool portalForm);

// Puts plain text (UTF-8) on the clipboard with `owner` as its owner. False when there is no
// clipboard to open.
BOOL SetClipboardText(CWnd* owner, const std::string& text);

// A modal message box over `owner` with the buttons of `type`, worded as every other dialog of
// the program: 确定 (MB_OK), 确定 and 取消 (MB_OKCANCEL), 是 and 否 (MB_YESNO), 是, 否 and 取消
// (MB_YESNOCANCEL); the first is the default. Returns the button pressed (IDOK, IDCANCEL, IDYES,
// IDNO); a box closed without one answers as its 取消, or as its only or last button.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
int MessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type = MB_OK);

// Asks the user where to save a file offered under `suggestedName` (SaveNameFor of it is
// proposed): a modal save dialog over `owner`'s window, starting in the user's download folder,
// that asks before a file is replaced. The chosen path, or "" when the user cancels.
std::string AskSavePath(CWnd* owner, const std::string& suggestedName);

// The desktop's font for menus and other interface text (the toolkit's interface font setting).
bool GetMenuLogFont(LOGFONT* lf);

// Full path of the running executable ("" if it cannot be read).
std::string GetExecutablePath();

// A process-wide message number for a name (the same name gives the same number). The tray
// posts "TaskbarCreated" by it when its host comes back.
UINT RegisterWindowMessage(const std::string& name);

// Posts `msg` to the window `hwnd` each time the desktop's network becomes available after it was
// not (a cable plugged in, a connection brought up). One watch per process: a later call
// replaces it, and hwnd 0 ends it. A window that is gone gets nothing.
void WatchNetworkReturn(uintptr_t hwnd, UINT msg);

// One line in the program's log (standard error), as a message of the program's own.
void LogMessage(const std::string& text);

// With VELMORANT_TRACE_STARTUP set in the environment, one line "velmorant: +<ms> <what>" on
// standard error, the milliseconds counted from the process's start; nothing otherwise. It shows
// where a start-up's time goes (tests/bench/startup_bench.sh prints its phases).
void TraceStartup(const std::string& what);
