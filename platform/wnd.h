// A window with messages, timers and show states, in the manner the system is written in:
// handlers receive numbered messages through WindowProc, PostMessage is safe from any thread,
// SendMessage runs the procedure at once on the user-interface thread. Toolkit-free header; the
// GTK glue lives in platform/gui/.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/win_types.h"

class CWnd;
class CDC;
class CFont;

// Messages and codes beyond the shared set, with the system's numbers.
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr LRESULT HTTRANSPARENT_RESULT = -1;  // "the window below takes the mouse"
constexpr UINT BN_CLICKED = 0;
constexpr UINT WA_INACTIVE = 0;
constexpr UINT WA_ACTIVE = 1;

// Window styles the platform looks at.
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_THICKFRAME = 0x00040000;  // a sizing border: the window draws its own frame
constexpr DWORD WS_CAPTION = 0x00C00000;

// Header of a WM_NOTIFY message (lParam points to it while the message is sent).
struct NMHDR {
  uintptr_t hwndFrom = 0;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

// The normal (restored) placement of a top-level window.
struct WINDOWPLACEMENT {
  UINT showCmd = SW_SHOWNORMAL;
  RECT rcNormalPosition;
};

constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                   ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(MAKELPARAM(lo, hi)); }
constexpr int LOWORD(uintptr_t v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HIWORD(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }
// Signed coordinates packed in an lParam (screen points may be negative).
constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

// One link of a window procedure's subclass chain. Hooks run newest first; a hook that does
// not handle a message passes it on with CallNext, which ends at the window's own WindowProc.
class CWndHook {
 public:
  virtual ~CWndHook() = default;
  virtual LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  // The window is being destroyed and has dropped every hook (after WM_DESTROY, before
  // WM_NCDESTROY reaches the window's own procedure).
  virtual void OnHookReleased(CWnd* wnd) {}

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

  // A plain child window that paints itself (WM_ERASEBKGND, then WM_PAINT, each with a CDC* in
  // wParam) and receives mouse messages in client coordinates. Controls are built on it.
  BOOL CreateChild(CWnd* parent, const RECT& rc, int id, DWORD style = WS_CHILD | WS_VISIBLE);
  // A top-level window at `windowRect` (screen). With WS_THICKFRAME the window draws its own
  // frame: it has no decorations from the desktop and its visible part is its window region.
  BOOL CreateTopLevel(const std::string& title, const RECT& windowRect, DWORD style);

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

  // Input messages (mouse, keys) pass through here before they are dispatched, first on the
  // target window, then on its parents; TRUE means the message was consumed.
  virtual BOOL PreTranslateMessage(MSG* pMsg) { return FALSE; }
  // Called when a control object has just been given its window from a dialog template.
  virtual void PreSubclassWindow() {}
  // Parts the platform draws over the window's own painting (a tab strip's scroll arrows, which
  // are a window of their own on the system the program was written for); after WM_PAINT.
  virtual void PaintOverlay(CDC* dc) {}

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
  // The visible part of a self-framed top-level window, in window coordinates.
  void SetWindowRgn(const RECT& rgn, BOOL redraw);
  RECT GetWindowRgnBox() const;
  BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const;
  BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp);
  void ClientToScreen(POINT* pt) const;
  void ScreenToClient(POINT* pt) const;

  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  void Invalidate(BOOL erase = TRUE);
  void SetFocus();
  // WM_SETFONT / WM_GETFONT: the font is the caller's and must outlive the window's use of it.
  void SetFont(const CFont* font, BOOL redraw = TRUE);
  const CFont* GetFont() const;
  // The window's icon (top-level windows): a picture resource by number.
  void SetIconById(int iconId);

  DWORD GetStyle() const;
  void ModifyStyle(DWORD remove, DWORD add);

  virtual BOOL DestroyWindow();
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  int GetDlgCtrlID() const;
  CWnd* GetDlgItem(int id) const;

  CWndImpl* Impl() const { return m_pImpl.get(); }
  // For the toolkit glue only: destruction steps and the top-level's default processing.
  void ReleaseHooksForDestroy();
  void CallPostNcDestroy() { PostNcDestroy(); }
  LRESULT DefToplevelProc(UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  // Called once the window is gone; views delete themselves here.
  virtual void PostNcDestroy() {}

 private:
  friend struct CWndImpl;
  std::unique_ptr<CWndImpl> m_pImpl;
  CWndHook* m_pHooks = nullptr;
};

// The deepest visible window of this program under the screen point, which is where the pointer
// is (nullptr when the pointer is over another program or the desktop).
CWnd* WindowFromPoint(POINT screenPt);

// Draws the window's background and contents (WM_ERASEBKGND, then WM_PAINT) into `dc`, in the
// window's client coordinates as transformed by the context.
void PrintClient(CWnd* wnd, CDC* dc);

// The platform must be started once on the user-interface thread before any window exists.
// Returns false when there is no display.
bool InitWindowing();

// Runs the user-interface loop until `done` returns true or `timeoutMs` passes; true if `done`.
// For tests and for waits that must keep the interface alive.
bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs);
