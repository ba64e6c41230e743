// CWnd on GTK: window handles, the posted-message queue on the GLib main context, SendMessage
// through the subclass hook chain, timers, child windows and their geometry, destruction.
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/dc.h"
#include "platform/gui/gfx_private.h"
#include "platform/gui/web_context.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

// Live windows by handle. Touched only on the user-interface thread; other threads only post
// handles, which are looked up here when the message is dispatched.
std::unordered_map<uintptr_t, CWnd*>& Windows() {
  static std::unordered_map<uintptr_t, CWnd*> map;
  return map;
}
std::atomic<uintptr_t> g_nextHandle{0x1000};

struct Posted {
  uintptr_t hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::mutex g_queueMutex;
std::deque<Posted> g_queue;
// An idle callback is scheduled that has not yet started to drain.
bool g_drainScheduled = false;

// Posted messages are drained below the toolkit's redraw priority, so a worker that posts
// steadily (download progress) cannot hold off layout and painting; input, timers and other
// default-priority sources still come first, as they did. Each callback delivers messages for
// at most kDrainSliceUs and then yields, so a long queue costs a pending paint at most that.
constexpr int kDrainPriority = GDK_PRIORITY_REDRAW + 10;
constexpr gint64 kDrainSliceUs = 8000;

gboolean DrainPosted(gpointer);

// With the queue lock held: makes sure a callback will drain what is queued.
void ScheduleDrainLocked() {
  if (g_drainScheduled || g_queue.empty()) return;
  g_drainScheduled = true;
  g_idle_add_full(kDrainPriority, DrainPosted, nullptr, nullptr);
}

gboolean DrainPosted(gpointer) {
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_drainScheduled = false;
  }
  gint64 end = g_get_monotonic_time() + kDrainSliceUs;
  for (;;) {
    Posted p;
    {
      std::lock_guard<std::mutex> lock(g_queueMutex);
      if (g_queue.empty()) return G_SOURCE_REMOVE;
      p = g_queue.front();
      g_queue.pop_front();
      // Scheduled before the message is delivered: a modal loop started by its handler runs
      // nested inside this callback, which GLib will not run again there, so the later
      // messages need a callback of their own.
      ScheduleDrainLocked();
    }
    if (CWnd* w = CWnd::FromHandle(p.hwnd)) w->SendMessage(p.msg, p.wParam, p.lParam);
    if (g_get_monotonic_time() >= end) return G_SOURCE_REMOVE;
  }
}

struct TimerCtx {
  uintptr_t hwnd;
  UINT_PTR id;
};

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<TimerCtx*>(data);
  if (CWnd* w = CWnd::FromHandle(t->hwnd)) w->SendMessage(WM_TIMER, t->id, 0);
  return G_SOURCE_CONTINUE;
}

void KillAllTimers(CWndImpl* impl) {
  for (auto& [id, source] : impl->timers) g_source_remove(source);
  impl->timers.clear();
}

// Tears the window down. With `notify`, the window gets WM_DESTROY and WM_NCDESTROY and then
// PostNcDestroy (which may delete the object); without, the object is already being deleted.
void DetachWindow(CWnd* self, CWndImpl* impl, bool notify);


// Children windows made by CreateChild paint through messages.
gboolean OnChildDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
  PaintByMessages(static_cast<CWndImpl*>(data), cr);
  return TRUE;
}

// A window that answers the hit test with "transparent" (a label) lets presses through to
// the window below it, as the system's static controls do.
bool IsMouseTransparent(CWndImpl* impl, double xRoot, double yRoot) {
  LRESULT hit = impl->owner->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(static_cast<int>(xRoot), static_cast<int>(yRoot)));
  return hit == HTTRANSPARENT_RESULT;
}

gboolean OnChildButton(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  if (IsMouseTransparent(impl, ev->x_root, ev->y_root)) return FALSE;
  LPARAM pt = MAKELPARAM(static_cast<int>(ev->x), static_cast<int>(ev->y));
  WPARAM keys = (ev->state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0;
  UINT msg = 0;
  if (ev->button == 1) {
    if (ev->type == GDK_BUTTON_PRESS) msg = WM_LBUTTONDOWN, keys |= MK_LBUTTON;
    else if (ev->type == GDK_2BUTTON_PRESS) msg = WM_LBUTTONDBLCLK, keys |= MK_LBUTTON;
    else if (ev->type == GDK_BUTTON_RELEASE) msg = WM_LBUTTONUP, keys &= ~MK_LBUTTON;
  } else if (ev->button == 3) {
    if (ev->type == GDK_BUTTON_PRESS) msg = WM_RBUTTONDOWN;
    else if (ev->type == GDK_BUTTON_RELEASE) msg = WM_RBUTTONUP;
  }
  if (msg) DeliverInput(impl->owner, msg, keys, pt);
  return TRUE;
}

gboolean OnChildMotion(GtkWidget*, GdkEventMotion* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  if (IsMouseTransparent(impl, ev->x_root, ev->y_root)) return FALSE;
  impl->mouseInside = true;
  WPARAM keys = (ev->state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0;
  DeliverInput(impl->owner, WM_MOUSEMOVE, keys,
               MAKELPARAM(static_cast<int>(ev->x), static_cast<int>(ev->y)));
  return TRUE;
}

gboolean OnChildCrossing(GtkWidget* w, GdkEventCrossing* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  // A leave that ends a grab counts when the pointer really is outside: after a press on the
  // window and a release, the pointer's way out may be reported that way.
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  bool outside = ev->x < 0 || ev->y < 0 || ev->x >= a.width || ev->y >= a.height;
  // A leave because a grab begins (a modal window, a menu) ends the hover too: while the grab
  // lasts the window hears nothing more of the pointer, not even its leaving.
  bool grab = ev->mode == GDK_CROSSING_GRAB || ev->mode == GDK_CROSSING_GTK_GRAB;
  bool counts = ev->mode == GDK_CROSSING_NORMAL || grab || (ev->mode == GDK_CROSSING_UNGRAB && outside);
  if (ev->type == GDK_LEAVE_NOTIFY && impl->mouseInside && counts) {
    impl->mouseInside = false;
    impl->owner->SendMessage(WM_MOUSELEAVE);
  }
  return FALSE;
}

}  // namespace

void PaintByMessages(CWndImpl* impl, cairo_t* cr) {
  DCImpl dci;
  dci.cr = cr;
  dci.font = impl->font;
  CDC dc(&dci);
  CWnd* self = impl->owner;
  self->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc));
  if (self->IsWindow()) self->SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(&dc));
  if (self->IsWindow()) self->PaintOverlay(&dc);
  while (dci.clipDepth > 0) dc.RestoreClip();
}

void EndPointerHovers() {
  std::vector<uintptr_t> inside;
  for (auto& [h, w] : Windows())
    if (w->Impl()->mouseInside) inside.push_back(h);
  for (uintptr_t h : inside) {
    CWnd* w = CWnd::FromHandle(h);
    if (!w || !w->Impl()->mouseInside) continue;
    w->Impl()->mouseInside = false;
    w->SendMessage(WM_MOUSELEAVE);
  }
}

void ApplyWidgetFont(GtkWidget* widget, const CFont* font) {
  // The font is set on the control's own style, from which the parts inside it inherit.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_override_font(widget, font && font->Impl() ? font->Impl()->desc : nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void OnWindowWidgetDestroy(GtkWidget*, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  DetachWindow(impl->owner, impl, true);
}

uintptr_t RegisterWindow(CWnd* wnd) {
  uintptr_t h = g_nextHandle.fetch_add(4);
  Windows()[h] = wnd;
  wnd->Impl()->hwnd = h;
  // Lets a toolkit window under the pointer be traced back to its window (WindowFromPoint).
  if (wnd->Impl()->widget) g_object_set_data(G_OBJECT(wnd->Impl()->widget), "vm-hwnd", reinterpret_cast<gpointer>(h));
  return h;
}

void ConnectTracked(CWndImpl* impl, gpointer instance, const char* signal, GCallback handler,
                    bool after) {
  gulong id = after ? g_signal_connect_after(instance, signal, handler, impl)
                    : g_signal_connect(instance, signal, handler, impl);
  impl->signals.emplace_back(instance, id);
}

namespace {
void DetachWindow(CWnd* self, CWndImpl* impl, bool notify) {
  if (impl->destroying || !impl->widget) return;
  impl->destroying = true;
  if (notify) self->SendMessage(WM_DESTROY);
  // Children go first, so that each of them has finished before its parent's WM_NCDESTROY.
  std::vector<CWnd*> kids = impl->children;
  for (CWnd* kid : kids)
    if (kid->Impl()->widget) gtk_widget_destroy(kid->Impl()->widget);
  KillAllTimers(impl);
  for (auto& [instance, id] : impl->signals) g_signal_handler_disconnect(instance, id);
  impl->signals.clear();
  self->ReleaseHooksForDestroy();
  ReleaseWindowHotKeys(impl->hwnd);
  if (notify) self->WindowProc(WM_NCDESTROY, 0, 0);
  Windows().erase(impl->hwnd);
  impl->hwnd = 0;
  if (impl->parent) {
    auto& sib = impl->parent->Impl()->children;
    std::erase(sib, self);
  }
  GtkWidget* w = impl->widget;
  impl->widget = nullptr;
  impl->client = nullptr;
  if (impl->icon) g_object_unref(impl->icon), impl->icon = nullptr;
  impl->destroying = false;
  auto onDestroyed = std::move(impl->onDestroyed);
  impl->onDestroyed = nullptr;
  if (!notify) gtk_widget_destroy(w);
  g_object_unref(w);
  if (onDestroyed) onDestroyed();
  if (notify) self->CallPostNcDestroy();
}
}  // namespace

LRESULT CWndHook::CallNext(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_pNext) return m_pNext->HookProc(wnd, msg, wParam, lParam);
  return wnd->WindowProc(msg, wParam, lParam);
}

CWnd::CWnd() : m_pImpl(std::make_unique<CWndImpl>()) { m_pImpl->owner = this; }

CWnd::~CWnd() {
  if (m_pImpl->widget) DetachWindow(this, m_pImpl.get(), false);
}

void CWnd::ReleaseHooksForDestroy() {
  CWndHook* h = m_pHooks;
  m_pHooks = nullptr;
  while (h) {
    CWndHook* next = h->m_pNext;
    h->m_pNext = nullptr;
    h->OnHookReleased(this);
    h = next;
  }
}

uintptr_t CWnd::GetSafeHwnd() const { return m_pImpl ? m_pImpl->hwnd.load() : 0; }

CWnd* CWnd::FromHandle(uintptr_t hwnd) {
  auto& map = Windows();
  auto it = map.find(hwnd);
  return it == map.end() ? nullptr : it->second;
}

CWnd* FindWindowOfWidget(GtkWidget* widget) {
  for (auto& [hwnd, wnd] : Windows())
    if (wnd->Impl()->widget == widget) return wnd;
  return nullptr;
}

BOOL CWnd::PostMessageTo(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return FALSE;
  std::lock_guard<std::mutex> lock(g_queueMutex);
  g_queue.push_back({hwnd, msg, wParam, lParam});
  ScheduleDrainLocked();
  return TRUE;
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageTo(GetSafeHwnd(), msg, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow()) return 0;
  if (m_pHooks) return m_pHooks->HookProc(this, msg, wParam, lParam);
  return WindowProc(msg, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(msg, wParam, lParam);
}

void CWnd::AddHook(CWndHook* hook) {
  hook->m_pNext = m_pHooks;
  m_pHooks = hook;
}

void CWnd::RemoveHook(CWndHook* hook) {
  for (CWndHook** p = &m_pHooks; *p; p = &(*p)->m_pNext) {
    if (*p == hook) {
      *p = hook->m_pNext;
      hook->m_pNext = nullptr;
      return;
    }
  }
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
  if (!IsWindow()) return 0;
  KillTimer(id);
  auto* ctx = new TimerCtx{GetSafeHwnd(), id};
  guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, elapseMs, OnTimer, ctx,
                                    [](gpointer p) { delete static_cast<TimerCtx*>(p); });
  m_pImpl->timers[id] = source;
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto it = m_pImpl->timers.find(id);
  if (it == m_pImpl->timers.end()) return FALSE;
  g_source_remove(it->second);
  m_pImpl->timers.erase(it);
  return TRUE;
}

BOOL CWnd::CreateChild(CWnd* parent, const RECT& rc, int id, DWORD style) {
  if (m_pImpl->widget || !parent || !ClientAreaOf(parent)) return FALSE;
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                 GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                 GDK_LEAVE_NOTIFY_MASK);
  m_pImpl->style = style;
  if (!AttachChildWidget(this, parent, box, rc, id)) return FALSE;
  ConnectTracked(m_pImpl.get(), box, "draw", G_CALLBACK(OnChildDraw));
  ConnectTracked(m_pImpl.get(), box, "button-press-event", G_CALLBACK(OnChildButton));
  ConnectTracked(m_pImpl.get(), box, "button-release-event", G_CALLBACK(OnChildButton));
  ConnectTracked(m_pImpl.get(), box, "motion-notify-event", G_CALLBACK(OnChildMotion));
  ConnectTracked(m_pImpl.get(), box, "leave-notify-event", G_CALLBACK(OnChildCrossing));
  if (!(style & WS_VISIBLE)) gtk_widget_hide(box);
  return TRUE;
}

bool AttachChildWidget(CWnd* self, CWnd* parent, GtkWidget* w, const RECT& rc, int id) {
  CWndImpl* impl = self->Impl();
  g_object_ref_sink(w);
  if (impl->widget || !parent || !ClientAreaOf(parent)) {
    g_object_unref(w);
    return false;
  }
  impl->widget = w;
  impl->parent = parent;
  impl->id = id;
  if (!impl->style) impl->style = WS_CHILD | WS_VISIBLE;
  impl->childRect = rc;
  parent->Impl()->children.push_back(self);
  RegisterWindow(self);
  ConnectTracked(impl, w, "destroy", G_CALLBACK(OnWindowWidgetDestroy));
  gtk_layout_put(GTK_LAYOUT(ClientAreaOf(parent)), w, 0, 0);
  PlaceChildWidget(impl);
  gtk_widget_show(w);
  return true;
}

void PlaceChildWidget(CWndImpl* child) {
  CWndImpl* p = child->parent->Impl();
  const RECT& rc = child->childRect;
  gtk_widget_set_size_request(child->widget, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
  gtk_layout_move(GTK_LAYOUT(p->client), child->widget, rc.left + p->ClientOffsetX(),
                  rc.top + p->ClientOffsetY());
}

GtkWidget* WidgetOf(const CWnd* wnd) { return wnd ? wnd->Impl()->widget : nullptr; }
GtkWidget* ClientAreaOf(const CWnd* wnd) { return wnd ? wnd->Impl()->client : nullptr; }
GtkWindow* ToplevelOf(const CWnd* wnd) {
  const CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
  return top && top->Impl()->widget ? GTK_WINDOW(top->Impl()->widget) : nullptr;
}

void DeliverInput(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = wnd->GetSafeHwnd();
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(g_get_monotonic_time() / 1000);
  for (CWnd* w = wnd; w; w = w->GetParent())
    if (w->PreTranslateMessage(&m)) return;
  if (CWnd* target = CWnd::FromHandle(m.hwnd)) target->SendMessage(m.message, m.wParam, m.lParam);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  GtkWidget* w = m_pImpl->widget;
  if (!w) return FALSE;
  BOOL wasVisible = gtk_widget_get_visible(w);
  if (!m_pImpl->topLevel) {
    if (nCmdShow == SW_HIDE) gtk_widget_hide(w);
    else gtk_widget_show(w);
    return wasVisible;
  }
  GtkWindow* win = GTK_WINDOW(w);
  switch (nCmdShow) {
    case SW_HIDE:
      gtk_widget_hide(w);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      m_pImpl->iconic = true;
      gtk_widget_show(w);
      gtk_window_iconify(win);
      break;
    case SW_MAXIMIZE:
      // The desktop maximises: it knows the work area and where a window may go.
      m_pImpl->desktopMaximized = true;
      gtk_window_maximize(win);
      gtk_widget_show(w);
      break;
    case SW_SHOWNORMAL:
      if (m_pImpl->desktopMaximized) {
        m_pImpl->desktopMaximized = false;
        m_pImpl->restoreAsked = true;
        gtk_window_unmaximize(win);
      }
      [[fallthrough]];
    case SW_RESTORE:
      m_pImpl->iconic = false;
      gtk_widget_show(w);
      gtk_window_deiconify(win);
      gtk_window_present(win);
      break;
    default:
      gtk_widget_show(w);
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  return m_pImpl->widget && gtk_widget_is_visible(m_pImpl->widget);
}

BOOL CWnd::IsIconic() const { return m_pImpl->widget && m_pImpl->iconic; }

void CWnd::SetWindowPos(int x, int y, int cx, int cy) { MoveWindow(x, y, cx, cy, TRUE); }

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
  CWndImpl* impl = m_pImpl.get();
  if (!impl->widget) return;
  RECT rc{x, y, x + cx, y + cy};
  if (impl->topLevel) {
    RECT old = impl->winRect;
    impl->winRect = rc;
    ApplyToplevelGeometry(impl);  // may raise the size to the window's smallest
    if (old.Width() != impl->winRect.Width() || old.Height() != impl->winRect.Height()) {
      RECT c = GetClientRect();
      SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
    }
    if (old.left != x || old.top != y) SendMessage(WM_MOVE, 0, MAKELPARAM(x, y));
    if (repaint && IsWindow()) Invalidate(TRUE);
    return;
  }
  bool resized = impl->childRect.Width() != cx || impl->childRect.Height() != cy;
  impl->childRect = rc;
  PlaceChildWidget(impl);
  // A windowed child (a web view) is raised above its siblings, as each placement does.
  if (GdkWindow* gw = gtk_widget_get_window(impl->widget); gw && gtk_widget_get_has_window(impl->widget))
    gdk_window_raise(gw);
  if (resized) SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
}

RECT CWnd::GetWindowRect() const {
  const CWndImpl* impl = m_pImpl.get();
  if (!impl->widget) return {};
  if (impl->topLevel) return impl->winRect;
  POINT origin;
  impl->parent->ClientToScreen(&origin);
  const RECT& r = impl->childRect;
  return {origin.x + r.left, origin.y + r.top, origin.x + r.right, origin.y + r.bottom};
}

RECT CWnd::GetClientRect() const {
  const CWndImpl* impl = m_pImpl.get();
  if (!impl->widget) return {};
  if (!impl->topLevel) return {0, 0, impl->childRect.Width(), impl->childRect.Height()};
  int w = impl->winRect.Width(), h = impl->winRect.Height();
  if (impl->ownFrame) {
    w -= CWndImpl::kFrameLeft + CWndImpl::kFrameRight;
    h -= CWndImpl::kFrameTop + CWndImpl::kFrameBottom;
  }
  return {0, 0, std::max(w, 0), std::max(h, 0)};
}

void CWnd::ClientToScreen(POINT* pt) const {
  const CWndImpl* impl = m_pImpl.get();
  if (!impl->widget) return;
  if (impl->topLevel) {
    pt->x += impl->winRect.left + (impl->ownFrame ? CWndImpl::kFrameLeft : 0);
    pt->y += impl->winRect.top + (impl->ownFrame ? CWndImpl::kFrameTop : 0);
    return;
  }
  pt->x += impl->childRect.left;
  pt->y += impl->childRect.top;
  impl->parent->ClientToScreen(pt);
}

void CWnd::ScreenToClient(POINT* pt) const {
  POINT origin;
  ClientToScreen(&origin);
  pt->x -= origin.x;
  pt->y -= origin.y;
}

void CWnd::SetWindowText(const std::string& text) {
  m_pImpl->text = text;
  if (m_pImpl->topLevel && m_pImpl->widget) gtk_window_set_title(GTK_WINDOW(m_pImpl->widget), text.c_str());
  else Invalidate(TRUE);
}

std::string CWnd::GetWindowText() const { return m_pImpl->text; }

void CWnd::Invalidate(BOOL) {
  if (m_pImpl->widget) gtk_widget_queue_draw(m_pImpl->widget);
}

void CWnd::SetFocus() {
  GtkWidget* w = m_pImpl->widget;
  if (!w) return;
  if (m_pImpl->topLevel) {
    gtk_window_present(GTK_WINDOW(w));
    return;
  }
  gtk_widget_set_can_focus(w, TRUE);
  gtk_widget_grab_focus(w);
}

void CWnd::SetFont(const CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

const CFont* CWnd::GetFont() const {
  return reinterpret_cast<const CFont*>(const_cast<CWnd*>(this)->SendMessage(WM_GETFONT));
}

DWORD CWnd::GetStyle() const { return m_pImpl->style; }
void CWnd::ModifyStyle(DWORD remove, DWORD add) { m_pImpl->style = (m_pImpl->style & ~remove) | add; }

BOOL CWnd::DestroyWindow() {
  if (!m_pImpl->widget || m_pImpl->destroying) return FALSE;
  gtk_widget_destroy(m_pImpl->widget);
  return TRUE;
}

CWnd* CWnd::GetParent() const { return m_pImpl->parent; }

CWnd* CWnd::GetTopLevelParent() const {
  const CWnd* w = this;
  while (w && !w->m_pImpl->topLevel) w = w->m_pImpl->parent;
  return const_cast<CWnd*>(w);
}

int CWnd::GetDlgCtrlID() const { return m_pImpl->id; }

CWnd* CWnd::GetDlgItem(int id) const {
  for (CWnd* c : m_pImpl->children)
    if (c->m_pImpl->id == id) return c;
  return nullptr;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT:
      m_pImpl->font = reinterpret_cast<const CFont*>(wParam);
      // The toolkit's own controls (check boxes, edits, lists) draw their text themselves.
      if (!m_pImpl->topLevel && m_pImpl->widget && !GTK_IS_EVENT_BOX(m_pImpl->widget)) ApplyWidgetFont(m_pImpl->widget, m_pImpl->font);
      if (lParam) Invalidate(TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(m_pImpl->font);
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_NCHITTEST:
      if (!m_pImpl->topLevel) return HTCLIENT;
      break;
    default:
      break;
  }
  if (m_pImpl->topLevel) return DefToplevelProc(msg, wParam, lParam);
  return 0;
}

bool IsX11Display() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

bool InitWindowing() {
  static bool ok = [] {
    // The toolkit chooses the display itself: the session's Wayland compositor when there is
    // one (GDK_BACKEND chooses otherwise), else the X server.
    VmPrepareWebEngine();
    // An X server refuses a connection now and then while many programs connect at the same
    // moment (a session starting, several copies started at once); it takes the next one. So a
    // refused connection is tried again for a short while before the program gives up.
    bool connected = false;
    for (int attempt = 0; attempt < 20 && !connected; ++attempt) {
      if (attempt > 0) g_usleep(100 * 1000);
      connected = gtk_init_check(nullptr, nullptr);
    }
    if (!connected) return false;
    VmChooseRenderDevice();
    ReceiveWindowMessagesFromOtherPrograms();
    return true;
  }();
  return ok;
}

bool PumpMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMs) * 1000;
  // A short periodic wake-up lets the loop re-check the condition and the deadline. It has the
  // lowest priority: an iteration dispatches only the most urgent sources that are ready, so a
  // wake-up of default priority that is always due (a condition taking longer than the period to
  // check, such as a look at the screen) would keep painting, idle work and the web engine's
  // answers from ever running.
  guint tick = g_timeout_add_full(G_PRIORITY_LOW, 10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                  nullptr, nullptr);
  bool ok = false;
  while (true) {
    if (done()) { ok = true; break; }
    if (g_get_monotonic_time() >= deadline) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}
