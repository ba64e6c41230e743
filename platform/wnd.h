// A window with messages, timers and show states, in the manner the system is written in:
// handlers receive numbered messages through WindowProc, PostMessage is safe from any thread,
// SendMessage runs the procedure at once on the user-interface thread. Toolkit-free header; the
// GTK glue lives in platform/gui/.
#pragma once
#include <memory>
#include <string>

#include "platform/win_types.h"

class CWnd;

// One link of a window procedure's subclass chain. Hooks run newest first; a hook that does
// not handle a message passes it on with CallNext, which ends at the window's own WindowProc.
class CWndHook {
 public:
  virtual ~CWndHook() = default;
  virtual LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  LRESULT CallNext(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class CWnd;
  CWndHook* m_pNext = nullptr;
};

struct CWndImpl;  // platform-private state (the toolkit widget, timers, hooks)

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Opaque identity of the live window, 0 when there is none.
  uintptr_t GetSafeHwnd() const;
  BOOL IsWindow() const { return GetSafeHwnd() != 0; }
  static CWnd* FromHandle(uintptr_t hwnd);

  // Messages. PostMessage may be called from any thread; the message is dispatched later on
  // the user-interface thread (dropped if the window is gone by then).
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  static BOOL PostMessageTo(uintptr_t hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  // The window procedure: the subclass chain first, then WindowProc, which by default calls
  // DefWindowProc (the platform's default processing).
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  void AddHook(CWndHook* hook);
  void RemoveHook(CWndHook* hook);

  // Timers deliver WM_TIMER with the id; setting an id again restarts its delay.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(UINT_PTR id);

  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;

  // Geometry. For a child, x/y are the parent's client coordinates. For the top-level window,
  // the window rectangle is the one the frame arithmetic works with: the toolkit window is its
  // visible region.
  void SetWindowPos(int x, int y, int cx, int cy);
  void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
  RECT GetWindowRect() const;
  RECT GetClientRect() const;

  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  void Invalidate(BOOL erase = TRUE);
  void SetFocus();

  virtual BOOL DestroyWindow();
  CWnd* GetParent() const;
  int GetDlgCtrlID() const;

  CWndImpl* Impl() const { return m_pImpl.get(); }

 protected:
  // Called once the window is gone; views delete themselves here.
  virtual void PostNcDestroy() {}

 private:
  friend struct CWndImpl;
  std::unique_ptr<CWndImpl> m_pImpl;
  CWndHook* m_pHooks = nullptr;
};
