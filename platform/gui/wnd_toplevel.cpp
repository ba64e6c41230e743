// Top-level windows on GTK. A self-framed window (WS_THICKFRAME) is an undecorated GtkWindow that
// is exactly the window's visible region; the platform reports a window rectangle around it with
// a border of 4 and a caption of 18 pixels, so the system's frame arithmetic holds unchanged:
// client origin at window (4, 22), B = (H(W) - H(C) - cy) / 2 = 4. Presses that no child takes go
// through WM_NCHITTEST and become moves and resizes by the desktop.
#include <cmath>

#include "platform/desktop.h"
#include "platform/gui/gfx_private.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"

namespace {


// How long a geometry request waits for its confirmation before the desktop's word counts.
constexpr gint64 kPendingUs = 600 * 1000;

RECT ToolkitRect(const CWndImpl* impl) {
  const RECT& w = impl->winRect;
  const RECT& in = impl->rgnInsets;
  return {w.left + in.left, w.top + in.top, w.right - in.right, w.bottom - in.bottom};
}

gboolean OnConfigure(GtkWidget* w, GdkEventConfigure* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  // Until the desktop has let the window go, its sizes are the maximised ones.
  if (impl->restoreAsked) return FALSE;
  int gx = ev->x, gy = ev->y;
  if (GdkWindow* gw = gtk_widget_get_window(w)) gdk_window_get_origin(gw, &gx, &gy);
  RECT actual{gx, gy, gx + ev->width, gy + ev->height};
  gint64 now = g_get_monotonic_time();
  // On X11 the sizes a window passes through on its way to the one asked are skipped. A Wayland
  // compositor has the last word on the size (a maximised window keeps the output's), and its
  // word comes once: it is always taken.
  if (impl->pendingUntil > now && !(actual == impl->pending) && IsX11Display()) return FALSE;
  impl->pendingUntil = 0;
  RECT want = ToolkitRect(impl);
  if (actual == want) return FALSE;
  const RECT& in = impl->rgnInsets;
  RECT old = impl->winRect;
  impl->winRect = {actual.left - in.left, actual.top - in.top, actual.right + in.right,
                   actual.bottom + in.bottom};
  CWnd* self = impl->owner;
  if (old.Width() != impl->winRect.Width() || old.Height() != impl->winRect.Height()) {
    RECT c = self->GetClientRect();
    self->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
  }
  if (self->IsWindow() && (old.left != impl->winRect.left || old.top != impl->winRect.top))
    self->SendMessage(WM_MOVE, 0, MAKELPARAM(impl->winRect.left, impl->winRect.top));
  return FALSE;
}

gboolean OnWindowState(GtkWidget* w, GdkEventWindowState* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  CWnd* self = impl->owner;
  if (ev->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    bool iconic = ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    impl->iconic = iconic;
    RECT c = self->GetClientRect();
    self->SendMessage(WM_SIZE, iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                      iconic ? 0 : MAKELPARAM(c.Width(), c.Height()));
  }
  if ((ev->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && impl->ownFrame) {
    bool maximized = ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    if (maximized && !impl->desktopMaximized) {
      // The desktop maximised a self-framed window on its own. Where it can maximise at the
      // program's request the state is kept; elsewhere it is undone, for the window keeps
      // its own. Either way the window is told, as a real maximise would tell it.
      if (DesktopMaximizes()) impl->desktopMaximized = true;
      else gtk_window_unmaximize(GTK_WINDOW(w));
      RECT c = self->GetClientRect();
      self->SendMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(c.Width(), c.Height()));
    } else if (!maximized && impl->restoreAsked) {
      // The desktop gives a window back the size it had before it was maximised; the program
      // may have asked for another since (unless it has asked for the maximise again).
      impl->restoreAsked = false;
      if (!impl->desktopMaximized) ApplyToplevelGeometry(impl);
    } else if (!maximized) {
      impl->desktopMaximized = false;  // the desktop let the window go on its own
    }
  }
  return FALSE;
}

gboolean OnMap(GtkWidget*, GdkEvent*, gpointer data) {
  // A desktop may place a window on its own before it is mapped; put it where it belongs.
  ApplyToplevelGeometry(static_cast<CWndImpl*>(data));
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<CWndImpl*>(data)->owner->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* ev, gpointer data) {
  CWnd* self = static_cast<CWndImpl*>(data)->owner;
  self->SendMessage(WM_ACTIVATE, ev->in ? WA_ACTIVE : WA_INACTIVE, 0);
  if (self->IsWindow()) self->SendMessage(ev->in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  return FALSE;
}

// Keys nobody inside the window wanted (a web page keeps its own Enter and Escape).
gboolean OnKeyAfter(GtkWidget*, GdkEventKey* ev, gpointer data) {
  CWnd* self = static_cast<CWndImpl*>(data)->owner;
  WPARAM vk = 0;
  switch (ev->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: vk = VK_RETURN; break;
    case GDK_KEY_Escape: vk = VK_ESCAPE; break;
    default: return FALSE;
  }
  DeliverInput(self, WM_KEYDOWN, vk, 0);
  return TRUE;
}

gboolean OnClientDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  if (!gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(w)))) return FALSE;
  cairo_save(cr);
  cairo_translate(cr, impl->ClientOffsetX(), impl->ClientOffsetY());
  PaintByMessages(impl, cr);
  cairo_restore(cr);
  return FALSE;  // the children are drawn next
}

// Client coordinates from the screen point (a press may bubble up from a label's window).
LPARAM ClientPoint(CWndImpl* impl, double xRoot, double yRoot) {
  POINT p{static_cast<int>(std::floor(xRoot)), static_cast<int>(std::floor(yRoot))};
  impl->owner->ScreenToClient(&p);
  return MAKELPARAM(p.x, p.y);
}

// While a press on the caption waits to become a move, and while the window follows the pointer,
// the client area holds the pointer: a press on a label (which leaves the pointer to the window
// beneath) would otherwise keep it in the label's own input window.
void ArmCaption(CWndImpl* impl, GtkWidget* layout, GdkEventButton* ev) {
  impl->captionArmed = true;
  GdkWindow* area = gtk_layout_get_bin_window(GTK_LAYOUT(layout));
  GdkSeat* seat = gdk_event_get_seat(reinterpret_cast<GdkEvent*>(ev));
  impl->captionGrab = area && seat &&
                      gdk_seat_grab(seat, area, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr,
                                    reinterpret_cast<GdkEvent*>(ev), nullptr, nullptr) == GDK_GRAB_SUCCESS;
}

void EndCaptionPress(CWndImpl* impl) {
  impl->captionArmed = false;
  impl->captionMoving = false;
  if (!impl->captionGrab) return;
  impl->captionGrab = false;
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(impl->widget))) gdk_seat_ungrab(seat);
}

// The window moved by the pointer's travel since the press. Placing the window at each motion,
// and at the release, leaves it exactly where the pointer says even when motion events are merged
// or come late; a window manager asked to move it would start from wherever the pointer is by then.
void FollowPointer(CWndImpl* impl, double xRoot, double yRoot) {
  RECT r = impl->owner->GetWindowRect();
  int x = impl->moveOrigin.x + static_cast<int>(std::floor(xRoot - impl->pressRootX));
  int y = impl->moveOrigin.y + static_cast<int>(std::floor(yRoot - impl->pressRootY));
  if (x != r.left || y != r.top) impl->owner->MoveWindow(x, y, r.Width(), r.Height(), TRUE);
}

gboolean OnClientButton(GtkWidget* layout, GdkEventButton* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  CWnd* self = impl->owner;
  if (ev->type == GDK_BUTTON_RELEASE) {
    if (impl->captionMoving) FollowPointer(impl, ev->x_root, ev->y_root);
    EndCaptionPress(impl);
    if (ev->button == 1) DeliverInput(self, WM_LBUTTONUP, 0, ClientPoint(impl, ev->x_root, ev->y_root));
    return TRUE;
  }
  if (ev->button != 1) return TRUE;
  int sx = static_cast<int>(std::floor(ev->x_root)), sy = static_cast<int>(std::floor(ev->y_root));
  LRESULT hit = impl->ownFrame ? self->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(sx, sy)) : HTCLIENT;
  if (!self->IsWindow()) return TRUE;
  impl->pressRootX = ev->x_root;
  impl->pressRootY = ev->y_root;
  impl->pressTime = ev->time;
  if (hit == HTCAPTION) {
    if (ev->type == GDK_2BUTTON_PRESS) {
      EndCaptionPress(impl);
      self->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE_CAPTION, MAKELPARAM(sx, sy));
    } else if (ev->type == GDK_BUTTON_PRESS) {
      ArmCaption(impl, layout, ev);  // a move starts once the pointer travels (keeps double clicks)
    }
    return TRUE;
  }
  if (hit >= 10 && hit <= 17) {
    if (ev->type == GDK_BUTTON_PRESS)
      self->SendMessage(WM_SYSCOMMAND, SC_SIZE + static_cast<UINT>(hit - 9), MAKELPARAM(sx, sy));
    return TRUE;
  }
  if (hit == HTCLIENT) {
    UINT msg = ev->type == GDK_2BUTTON_PRESS ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    DeliverInput(self, msg, MK_LBUTTON, ClientPoint(impl, ev->x_root, ev->y_root));
  }
  return TRUE;
}

gboolean OnClientMotion(GtkWidget* w, GdkEventMotion* ev, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  CWnd* self = impl->owner;
  if (impl->captionMoving) {
    if (ev->state & GDK_BUTTON1_MASK) FollowPointer(impl, ev->x_root, ev->y_root);
    else EndCaptionPress(impl);
    return TRUE;
  }
  if (impl->captionArmed) {
    if (!(ev->state & GDK_BUTTON1_MASK)) {
      EndCaptionPress(impl);
    } else if (gtk_drag_check_threshold(w, static_cast<int>(impl->pressRootX),
                                        static_cast<int>(impl->pressRootY),
                                        static_cast<int>(ev->x_root), static_cast<int>(ev->y_root))) {
      impl->captionArmed = false;
      self->SendMessage(WM_SYSCOMMAND, SC_DRAGMOVE,
                        MAKELPARAM(static_cast<int>(impl->pressRootX), static_cast<int>(impl->pressRootY)));
      if (!self->IsWindow()) return TRUE;
      if (impl->captionMoving) FollowPointer(impl, ev->x_root, ev->y_root);
      else EndCaptionPress(impl);
    }
    return TRUE;
  }
  WPARAM keys = (ev->state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0;
  DeliverInput(self, WM_MOUSEMOVE, keys, ClientPoint(impl, ev->x_root, ev->y_root));
  return TRUE;
}

// A press within the frame's width of a self-framed window's edge resizes the window, whatever
// child lies there (a caption button, a web view): it is seen before the children see it.
constexpr int kResizeBorder = CWndImpl::kFrameLeft;

void OnEdgePress(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data) {
  auto* impl = static_cast<CWndImpl*>(data);
  GtkWidget* w = impl->widget;
  int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
  bool nearEdge = x < kResizeBorder || y < kResizeBorder || x >= width - kResizeBorder || y >= height - kResizeBorder;
  const GdkEvent* ev = gtk_gesture_get_last_event(GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)));
  double rx = 0, ry = 0;
  if (!nearEdge || !ev || !gdk_event_get_root_coords(ev, &rx, &ry)) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  int sx = static_cast<int>(std::floor(rx)), sy = static_cast<int>(std::floor(ry));
  LRESULT hit = impl->owner->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(sx, sy));
  if (hit < 10 || hit > 17 || !impl->owner->IsWindow()) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  impl->pressRootX = rx;
  impl->pressRootY = ry;
  impl->pressTime = gdk_event_get_time(ev);
  impl->owner->SendMessage(WM_SYSCOMMAND, SC_SIZE + static_cast<UINT>(hit - 9), MAKELPARAM(sx, sy));
}

GdkWindowEdge EdgeFor(UINT wmsz) {
  switch (wmsz) {
    case 1: return GDK_WINDOW_EDGE_WEST;
    case 2: return GDK_WINDOW_EDGE_EAST;
    case 3: return GDK_WINDOW_EDGE_NORTH;
    case 4: return GDK_WINDOW_EDGE_NORTH_WEST;
    case 5: return GDK_WINDOW_EDGE_NORTH_EAST;
    case 6: return GDK_WINDOW_EDGE_SOUTH;
    case 7: return GDK_WINDOW_EDGE_SOUTH_WEST;
    default: return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

// Under Wayland the compositor takes the pointer for a move or a resize and the window never
// hears the button's release: the edge gesture, still holding the press, would take no later one.
// It lets go once the press that began the drag has been handled.
void ReleaseEdgeGestureLater(GtkWidget* win) {
  if (IsX11Display()) return;
  auto* edges = static_cast<GtkEventController*>(g_object_get_data(G_OBJECT(win), "vm-edge-gesture"));
  if (!edges) return;
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, [](gpointer data) -> gboolean {
    gtk_event_controller_reset(static_cast<GtkEventController*>(data));
    return G_SOURCE_REMOVE;
  }, g_object_ref(edges), g_object_unref);
}

}  // namespace

RECT ToplevelScreenRect(const CWnd* wnd) {
  const CWnd* top = wnd ? wnd->GetTopLevelParent() : nullptr;
  if (!top || !top->Impl()->widget) return {};
  GdkWindow* gw = gtk_widget_get_window(top->Impl()->widget);
  if (gw && gdk_window_is_visible(gw)) {
    int x = 0, y = 0;
    gdk_window_get_origin(gw, &x, &y);
    return {x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)};
  }
  return ToolkitRect(top->Impl());
}

void ApplyToplevelGeometry(CWndImpl* impl) {
  if (!impl->widget) return;
  GtkWindow* win = GTK_WINDOW(impl->widget);
  if (impl->ownFrame) {
    // The smallest window the program accepts, as a limit the desktop keeps while the user
    // drags an edge (and that a smaller size asked here is raised to).
    MINMAXINFO mmi{};
    impl->owner->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!impl->widget) return;
    const RECT& in = impl->rgnInsets;
    if (mmi.ptMinTrackSize.x > 0 && mmi.ptMinTrackSize.y > 0) {
      GdkGeometry hints{};
      hints.min_width = std::max(1, mmi.ptMinTrackSize.x - in.left - in.right);
      hints.min_height = std::max(1, mmi.ptMinTrackSize.y - in.top - in.bottom);
      gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
      RECT& w = impl->winRect;
      w.right = std::max(w.right, w.left + mmi.ptMinTrackSize.x);
      w.bottom = std::max(w.bottom, w.top + mmi.ptMinTrackSize.y);
    }
  }
  if (!IsX11Display()) {
    // A Wayland compositor places windows itself and gives a window's events, and its origin,
    // relative to the window: the toolkit window is where the screen's coordinates start.
    RECT& w = impl->winRect;
    w = {-impl->rgnInsets.left, -impl->rgnInsets.top, w.Width() - impl->rgnInsets.left,
         w.Height() - impl->rgnInsets.top};
  }
  RECT g = ToolkitRect(impl);
  // Only an X window is placed by the program. A Wayland compositor places windows itself, and a
  // place asked of the toolkit there makes it forget the size it keeps for the window's return
  // from a maximise: the window would come back at the maximised size.
  if (IsX11Display()) gtk_window_move(win, g.left, g.top);
  gtk_window_resize(win, std::max(g.Width(), 1), std::max(g.Height(), 1));
  impl->pending = g;
  impl->pendingUntil = g_get_monotonic_time() + kPendingUs;
}

bool CreateToplevelWidget(CWnd* self, const std::string& title, const RECT& rc, DWORD style) {
  CWndImpl* impl = self->Impl();
  if (impl->widget) return false;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref(win);
  impl->widget = win;
  impl->topLevel = true;
  impl->ownFrame = (style & WS_THICKFRAME) != 0;
  impl->style = style;
  impl->text = title;
  impl->winRect = rc;
  if (impl->ownFrame) {
    impl->rgnInsets = {CWndImpl::kFrameLeft, CWndImpl::kFrameTop + 1, CWndImpl::kFrameRight,
                       CWndImpl::kFrameBottom};
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  } else {
    impl->rgnInsets = {};
  }
  gtk_window_set_title(GTK_WINDOW(win), title.c_str());
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  gtk_layout_set_size(GTK_LAYOUT(layout), 1, 1);
  gtk_widget_add_events(layout, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK);
  gtk_container_add(GTK_CONTAINER(win), layout);
  gtk_widget_show(layout);
  impl->client = layout;
  RegisterWindow(self);
  ConnectTracked(impl, win, "destroy", G_CALLBACK(OnWindowWidgetDestroy));
  ConnectTracked(impl, win, "configure-event", G_CALLBACK(OnConfigure));
  ConnectTracked(impl, win, "window-state-event", G_CALLBACK(OnWindowState));
  ConnectTracked(impl, win, "map-event", G_CALLBACK(OnMap));
  ConnectTracked(impl, win, "delete-event", G_CALLBACK(OnDelete));
  ConnectTracked(impl, win, "focus-in-event", G_CALLBACK(OnFocus));
  ConnectTracked(impl, win, "focus-out-event", G_CALLBACK(OnFocus));
  ConnectTracked(impl, win, "key-press-event", G_CALLBACK(OnKeyAfter), true);
  ConnectTracked(impl, layout, "draw", G_CALLBACK(OnClientDraw));
  ConnectTracked(impl, layout, "button-press-event", G_CALLBACK(OnClientButton));
  ConnectTracked(impl, layout, "button-release-event", G_CALLBACK(OnClientButton));
  ConnectTracked(impl, layout, "motion-notify-event", G_CALLBACK(OnClientMotion));
  if (impl->ownFrame) {
    GtkGesture* edges = gtk_gesture_multi_press_new(win);
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(edges), 1);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(edges), GTK_PHASE_CAPTURE);
    ConnectTracked(impl, edges, "pressed", G_CALLBACK(OnEdgePress));
    // The gesture lives as long as the window.
    g_object_set_data_full(G_OBJECT(win), "vm-edge-gesture", edges, g_object_unref);
  }
  RECT g = ToolkitRect(impl);
  gtk_window_set_default_size(GTK_WINDOW(win), std::max(g.Width(), 1), std::max(g.Height(), 1));
  if (IsX11Display()) gtk_window_move(GTK_WINDOW(win), g.left, g.top);
  return true;
}

BOOL CWnd::CreateTopLevel(const std::string& title, const RECT& windowRect, DWORD style) {
  if (!CreateToplevelWidget(this, title, windowRect, style)) return FALSE;
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

void CWnd::SetWindowRgn(const RECT& rgn, BOOL redraw) {
  CWndImpl* impl = m_pImpl.get();
  if (!impl->widget || !impl->topLevel || !impl->ownFrame) return;
  const RECT& w = impl->winRect;
  RECT in{rgn.left, rgn.top, w.Width() - rgn.right, w.Height() - rgn.bottom};
  if (in == impl->rgnInsets) return;
  impl->rgnInsets = in;
  ApplyToplevelGeometry(impl);
  for (CWnd* kid : impl->children) PlaceChildWidget(kid->Impl());
  if (redraw) Invalidate(TRUE);
}

RECT CWnd::GetWindowRgnBox() const {
  const CWndImpl* impl = m_pImpl.get();
  const RECT& w = impl->winRect;
  const RECT& in = impl->rgnInsets;
  return {in.left, in.top, w.Width() - in.right, w.Height() - in.bottom};
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* wp) const {
  if (!m_pImpl->widget) return FALSE;
  wp->showCmd = IsIconic() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  wp->rcNormalPosition = GetWindowRect();
  return TRUE;
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* wp) {
  if (!m_pImpl->widget) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  if (m_pImpl->desktopMaximized) {
    // The normal size and place take effect once the desktop has let the window go.
    m_pImpl->desktopMaximized = false;
    m_pImpl->restoreAsked = true;
    gtk_window_unmaximize(GTK_WINDOW(m_pImpl->widget));
  }
  MoveWindow(r.left, r.top, r.Width(), r.Height(), TRUE);
  if (IsWindow() && IsWindowVisible()) ShowWindow(wp->showCmd == SW_SHOWMINIMIZED ? SW_MINIMIZE : SW_SHOWNORMAL);
  return TRUE;
}

void CWnd::SetIconById(int iconId) {
  if (!m_pImpl->topLevel || !m_pImpl->widget) return;
  GdkPixbuf* pb = LoadPicturePixbuf(iconId);
  if (!pb) return;
  gtk_window_set_icon(GTK_WINDOW(m_pImpl->widget), pb);
  if (m_pImpl->icon) g_object_unref(m_pImpl->icon);
  m_pImpl->icon = pb;
}

LRESULT CWnd::DefToplevelProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  CWndImpl* impl = m_pImpl.get();
  GtkWindow* win = GTK_WINDOW(impl->widget);
  switch (msg) {
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(&p);
      RECT c = GetClientRect();
      return c.Contains(p) ? HTCLIENT : 0;
    }
    case WM_SYSCOMMAND: {
      UINT cmd = static_cast<UINT>(wParam) & 0xFFF0;
      if (cmd == SC_MOVE) {
        // SC_DRAGMOVE and SC_MOVE: the window follows the pointer. During a caption press on X11
        // it places itself; elsewhere (Wayland, where only the compositor places windows) the
        // desktop moves it.
        (void)SC_DRAGMOVE;
        if (impl->captionGrab && IsX11Display()) {
          RECT r = GetWindowRect();
          impl->moveOrigin = POINT{r.left, r.top};
          impl->captionMoving = true;
        } else {
          EndCaptionPress(impl);
          gtk_window_begin_move_drag(win, 1, static_cast<int>(impl->pressRootX),
                                     static_cast<int>(impl->pressRootY), impl->pressTime);
          ReleaseEdgeGestureLater(impl->widget);
        }
      } else if (cmd == SC_SIZE) {
        gtk_window_begin_resize_drag(win, EdgeFor(static_cast<UINT>(wParam) & 0xF), 1,
                                     static_cast<int>(impl->pressRootX),
                                     static_cast<int>(impl->pressRootY), impl->pressTime);
        ReleaseEdgeGestureLater(impl->widget);
      } else if (cmd == SC_MINIMIZE) {
        ShowWindow(SW_MINIMIZE);
      } else if (cmd == SC_MAXIMIZE) {
        gtk_window_maximize(win);
      } else if (cmd == SC_RESTORE) {
        ShowWindow(SW_RESTORE);
      } else if (cmd == SC_CLOSE) {
        SendMessage(WM_CLOSE);
      }
      return 0;
    }
    default:
      return 0;
  }
}
