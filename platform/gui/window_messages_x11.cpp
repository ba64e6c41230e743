// Numbered messages from other programs (the updater asks the client's window to close this way)
// arrive as X ClientMessage events on our top-level windows. Each is handed to the window's
// procedure like a sent message, and the sender is then told it was handled.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "platform/gui/wnd_private.h"
#include "platform/x11/window_message_protocol.h"

namespace {

GdkFilterReturn OnXEvent(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* xev = static_cast<XEvent*>(native);
  if (xev->type != ClientMessage || xev->xclient.format != 32) return GDK_FILTER_CONTINUE;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return GDK_FILTER_CONTINUE;
  Atom messageAtom = gdk_x11_get_xatom_by_name_for_display(display, WindowMessageProtocol::kMessageAtom);
  if (xev->xclient.message_type != messageAtom) return GDK_FILTER_CONTINUE;

  Window xwin = xev->xclient.window;
  const long* data = xev->xclient.data.l;
  if (GdkWindow* gdkwin = gdk_x11_window_lookup_for_display(display, xwin)) {
    gpointer widget = nullptr;
    gdk_window_get_user_data(gdkwin, &widget);
    if (CWnd* wnd = widget ? FindWindowOfWidget(GTK_WIDGET(widget)) : nullptr)
      wnd->SendMessage(static_cast<UINT>(data[0]), static_cast<WPARAM>(data[1]), static_cast<LPARAM>(data[2]));
  }
  // Answered whether or not a window of ours took it: a message nobody handles is handled by
  // default, and the sender must not wait for an answer that never comes.
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  Atom handledAtom = gdk_x11_get_xatom_by_name_for_display(display, WindowMessageProtocol::kHandledAtom);
  long serial = data[3];
  gdk_x11_display_error_trap_push(display);
  XChangeProperty(dpy, xwin, handledAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&serial),
                  1);
  XFlush(dpy);
  gdk_x11_display_error_trap_pop_ignored(display);
  return GDK_FILTER_REMOVE;
}

}  // namespace

void ReceiveWindowMessagesFromOtherPrograms() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  gdk_window_add_filter(nullptr, OnXEvent, nullptr);
}
