// The network's return, from the desktop's network monitor (GIO).
#include <gio/gio.h>

#include "platform/desktop.h"
#include "platform/wnd.h"

namespace {

struct NetworkWatch {
  uintptr_t hwnd = 0;
  UINT msg = 0;
  gulong handler = 0;
  bool available = true;
};
NetworkWatch g_watch;

void OnNetworkChanged(GNetworkMonitor*, gboolean available, gpointer) {
  // The monitor reports every change of the routes; only the step from none to some is news.
  bool returned = available && !g_watch.available;
  g_watch.available = available;
  if (returned && g_watch.hwnd) CWnd::PostMessageTo(g_watch.hwnd, g_watch.msg);
}

}  // namespace

void WatchNetworkReturn(uintptr_t hwnd, UINT msg) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (g_watch.handler && !hwnd) {
    g_signal_handler_disconnect(monitor, g_watch.handler);
    g_watch.handler = 0;
  }
  g_watch.hwnd = hwnd;
  g_watch.msg = msg;
  if (!hwnd || g_watch.handler) return;
  g_watch.available = g_network_monitor_get_network_available(monitor);
  g_watch.handler = g_signal_connect(monitor, "network-changed", G_CALLBACK(OnNetworkChanged), nullptr);
}
