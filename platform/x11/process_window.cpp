#include "platform/process_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/x11/window_message_protocol.h"

namespace {

// A window may vanish between any two requests; its errors are expected and ignored.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class DisplayConnection {
 public:
  DisplayConnection() : m_display(XOpenDisplay(nullptr)) {
    if (m_display) m_previous = XSetErrorHandler(IgnoreXError);
  }
  ~DisplayConnection() {
    if (!m_display) return;
    XCloseDisplay(m_display);
    XSetErrorHandler(m_previous);
  }
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;
  Display* get() const { return m_display; }

 private:
  Display* m_display;
  XErrorHandler m_previous = nullptr;
};

// A window property as read: at most `length` 32-bit items of the type asked for.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data) XFree(data);
  }
  // False when the property cannot be read (the window is gone, say).
  bool Read(Display* dpy, Window w, Atom property, long length, Atom wanted) {
    unsigned long after = 0;
    return XGetWindowProperty(dpy, w, property, 0, length, False, wanted, &type, &format, &count, &after, &data) ==
           Success;
  }
};

bool CardinalProperty(Display* dpy, Window w, Atom property, unsigned long& value) {
  Property p;
  if (!p.Read(dpy, w, property, 1, XA_CARDINAL)) return false;
  bool ok = p.type == XA_CARDINAL && p.format == 32 && p.count == 1 && p.data;
  if (ok) value = *reinterpret_cast<unsigned long*>(p.data);
  return ok;
}

bool HasProperty(Display* dpy, Window w, Atom property) {
  Property p;
  return p.Read(dpy, w, property, 0, AnyPropertyType) && p.type != None;
}

std::vector<Window> Children(Display* dpy, Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n) && kids) {
    out.assign(kids, kids + n);
    XFree(kids);
  }
  return out;
}

// The program's own window behind a child of the root: the child itself when it says which
// process it belongs to, otherwise (a window manager's frame) the framed window within, which
// the window manager marks with WM_STATE.
Window ClientOf(Display* dpy, Window top, Atom pidAtom, Atom wmState) {
  if (HasProperty(dpy, top, pidAtom)) return top;
  std::vector<Window> level{top};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level)
      for (Window kid : Children(dpy, w)) {
        if (HasProperty(dpy, kid, wmState)) return kid;
        next.push_back(kid);
      }
    level.swap(next);
  }
  return 0;
}

}  // namespace

bool HaveDisplay() {
  DisplayConnection dpy;
  return dpy.get() != nullptr;
}

uintptr_t FindProcessWindow(pid_t pid) {
  DisplayConnection conn;
  Display* dpy = conn.get();
  if (!dpy) return 0;
  Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom wmState = XInternAtom(dpy, "WM_STATE", False);
  for (Window top : Children(dpy, DefaultRootWindow(dpy))) {
    Window client = ClientOf(dpy, top, pidAtom, wmState);
    unsigned long owner = 0;
    if (!client || !CardinalProperty(dpy, client, pidAtom, owner) || owner != static_cast<unsigned long>(pid))
      continue;
    XWindowAttributes attrs{};
    // Viewable: mapped, and so are all its ancestors (the frame included).
    if (XGetWindowAttributes(dpy, client, &attrs) && attrs.map_state == IsViewable && !attrs.override_redirect)
      return static_cast<uintptr_t>(client);
  }
  return 0;
}

bool SendWindowMessage(uintptr_t window, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs) {
  DisplayConnection conn;
  Display* dpy = conn.get();
  if (!dpy || !window) return false;
  Window w = static_cast<Window>(window);
  Atom messageAtom = XInternAtom(dpy, WindowMessageProtocol::kMessageAtom, False);
  Atom handledAtom = XInternAtom(dpy, WindowMessageProtocol::kHandledAtom, False);
  // Watch the window before sending, so that the receiver's answer cannot come unseen.
  XSelectInput(dpy, w, PropertyChangeMask | StructureNotifyMask);
  static std::atomic<unsigned long> nextSerial{1};
  unsigned long serial = (static_cast<unsigned long>(getpid()) << 16) ^ nextSerial++;
  serial &= 0xffffffffUL;

  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = messageAtom;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(msg);
  ev.xclient.data.l[1] = static_cast<long>(wParam);
  ev.xclient.data.l[2] = static_cast<long>(lParam);
  ev.xclient.data.l[3] = static_cast<long>(serial);
  if (!XSendEvent(dpy, w, False, NoEventMask, &ev)) return false;
  XSync(dpy, False);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (XPending(dpy)) {
      XEvent in;
      XNextEvent(dpy, &in);
      if (in.type == DestroyNotify && in.xdestroywindow.window == w) return false;
      if (in.type == PropertyNotify && in.xproperty.window == w && in.xproperty.atom == handledAtom &&
          in.xproperty.state == PropertyNewValue) {
        unsigned long value = 0;
        if (CardinalProperty(dpy, w, handledAtom, value) && value == serial) return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
}
