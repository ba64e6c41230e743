// Lets several independent objects intercept the messages of one window, newest first, without
// the window's class knowing of them (the tray icon watches its window this way). While a window
// has at least one hook, its procedure is the dispatcher, which hands each message to the newest
// hook; a hook passes a message on to the next older one and the oldest to the window's own
// procedure. A window that is destroyed releases all its hooks before its procedure finishes.
#pragma once
#include "platform/wnd.h"

class CSubclassDispatch;

class CSubclassWnd {
 public:
  CSubclassWnd() = default;
  virtual ~CSubclassWnd();
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // A window handle hooks that window; 0 unhooks. An object is unhooked before it hooks another
  // window. Always TRUE.
  BOOL Subclass(uintptr_t hwnd);
  // The base version passes the message on: to the next older hook, or to the window's own
  // procedure. Overrides call it to pass a message on.
  virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  uintptr_t m_hWnd = 0;
  // The window's procedure from before its first hook: the same in every hook of one window.
  CSubclassDispatch* m_pfnOldWndProc = nullptr;
  CSubclassWnd* m_pNext = nullptr;
};

// The process-wide map from a window to the newest hook on it. Only the user-interface thread
// touches it.
namespace CSubclassRegistry {
void Insert(uintptr_t hwnd, CSubclassWnd* hook);
void Erase(CSubclassWnd* hook);
void EraseAll(uintptr_t hwnd);
CSubclassWnd* Find(uintptr_t hwnd);
}  // namespace CSubclassRegistry

// The procedure of a hooked window: the newest hook's OnMessage.
LRESULT SubclassDispatchProc(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
