// The state behind a CWnd, shared by the platform's GTK files.
#pragma once
#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/wnd.h"

struct CWndImpl {
  CWnd* owner = nullptr;
  std::atomic<uintptr_t> hwnd{0};
  GtkWidget* widget = nullptr;  // the window: a GtkWindow for top-levels, any widget for children
  GtkWidget* client = nullptr;  // GtkLayout holding the children (top-levels only)
  CWnd* parent = nullptr;
  std::vector<CWnd*> children;
  std::vector<std::pair<gpointer, gulong>> signals;  // our handlers, disconnected on detach
  int id = 0;
  DWORD style = 0;
  std::string text;
  const CFont* font = nullptr;
  std::map<UINT_PTR, guint> timers;
  bool topLevel = false;
  bool ownFrame = false;  // top-level without desktop decorations; visible part = region
  bool iconic = false;
  bool desktopMaximized = false;  // maximised by the desktop (asked by the program, or kept)
  bool restoreAsked = false;      // the program let go of the desktop's maximise: its size again
  bool destroying = false;
  RECT childRect;      // children: rectangle in the parent's client coordinates
  RECT winRect;        // top-levels: the window rectangle (screen)
  RECT rgnInsets;      // own-frame top-levels: region as insets from each edge of winRect
  RECT pending;        // geometry asked of the toolkit window and not yet confirmed
  gint64 pendingUntil = 0;
  // Caption press that becomes a move once the pointer travels.
  bool captionArmed = false;
  // On X11 the window follows the pointer itself once the move has begun (captionMoving), from
  // where it was at the press (moveOrigin, window rectangle).
  bool captionGrab = false;
  bool captionMoving = false;
  POINT moveOrigin{0, 0};
  double pressRootX = 0, pressRootY = 0;
  guint32 pressTime = 0;
  bool mouseInside = false;
  GdkPixbuf* icon = nullptr;
  std::function<void()> onDestroyed;  // modal loops waiting for the window

  // Client origin of an own-frame window inside its window rectangle.
  static constexpr int kFrameLeft = 4;
  static constexpr int kFrameTop = 22;  // border 4 + caption button height 18
  static constexpr int kFrameRight = 4;
  static constexpr int kFrameBottom = 4;
  static constexpr int kCaptionHeight = 18;

  // Offset from client coordinates to coordinates of the toolkit window / client widget.
  int ClientOffsetX() const { return ownFrame ? kFrameLeft - rgnInsets.left : 0; }
  int ClientOffsetY() const { return ownFrame ? kFrameTop - rgnInsets.top : 0; }
};

// Sends an input message to `wnd` after PreTranslateMessage on it and its parents.
void DeliverInput(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Connects `handler` to `instance` and remembers it for disconnection when the window goes.
void ConnectTracked(CWndImpl* impl, gpointer instance, const char* signal, GCallback handler,
                    bool after = false);
// The "destroy" handler of every window widget (user data: the CWndImpl).
void OnWindowWidgetDestroy(GtkWidget* w, gpointer impl);
// Drops the global hot keys of a window that goes away (desktop.cpp).
void ReleaseWindowHotKeys(uintptr_t hwnd);
// The live window whose widget is `widget`, or null.
CWnd* FindWindowOfWidget(GtkWidget* widget);
// Hands numbered messages that other programs send to our X windows to the windows' procedures
// (window_messages_x11.cpp); once, after the toolkit has started.
void ReceiveWindowMessagesFromOtherPrograms();
// Registers a new live window and returns its handle.
uintptr_t RegisterWindow(CWnd* wnd);
// Toolkit side of top-level windows (wnd_toplevel.cpp).
bool CreateToplevelWidget(CWnd* self, const std::string& title, const RECT& rc, DWORD style);
void ApplyToplevelGeometry(CWndImpl* impl);
void PlaceChildWidget(CWndImpl* child);
// Ends every hover: each window the pointer is in hears WM_MOUSELEAVE. A modal loop that starts
// takes the pointer, and the windows beneath it would hear of its leaving only after the loop.
void EndPointerHovers();
// After a modal loop has ended and its window is gone: every web view shown that the pointer is
// not over now hears that it left (html_view.cpp). While the loop held the pointer, the toolkit
// told the views beneath only that it was taken, at the point where it last was, so a page kept
// the element under that point hovered until the pointer crossed the view again; a view the
// pointer is over hears where it is from the toolkit itself.
void EndWebViewHoversAwayFromPointer();
// Makes a toolkit control draw its text in `font` (nullptr: the toolkit's own font again).
void ApplyWidgetFont(GtkWidget* widget, const CFont* font);
// Whether the display is an X server, where a program places its windows and learns where they
// are. A Wayland compositor places windows itself and never tells a program where they are.
bool IsX11Display();
// Where a top-level's toolkit window is on the screen (its visible region), as far as known.
RECT ToplevelScreenRect(const CWnd* wnd);
// Paints a window through its messages: WM_ERASEBKGND, then WM_PAINT, each with a CDC over `cr`.
void PaintByMessages(CWndImpl* impl, cairo_t* cr);
