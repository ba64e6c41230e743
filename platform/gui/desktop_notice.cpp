// Desktop notices through the session's notification service (org.freedesktop.Notifications),
// which needs no registered application id. The call is not waited for.
#include <gio/gio.h>

#include <string>

#include "platform/desktop.h"
#include "platform/gui/session_bus.h"
#include "platform/tray.h"

namespace {
// Sends a notice to the session's notification service and returns at once. The reply arrives
// later in a callback, run from the main loop, which drops the returned id and logs a failure.
// Without a session bus nothing is sent or logged.
void NoticeSent(GObject* bus, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) g_variant_unref(reply);
  if (error) {
    LogMessage(std::string("the desktop notice was not shown: ") + error->message);
    g_error_free(error);
  }
}
}  // namespace

void ShowDesktopNotice(const std::string& appName, const std::string& summary) {
  GDBusConnection* bus = SessionBus();
  if (!bus) return;
  const char* icon = g_get_prgname() ? g_get_prgname() : "";
  // The 0 means that no earlier notice is replaced, and the -1 inside the arguments leaves the
  // display time to the service. The call takes over the floating argument variant, so it is not
  // released here.
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susss@as@a{sv}i)", appName.c_str(), 0u, icon, summary.c_str(), "",
                                       g_variant_new_strv(nullptr, 0),
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, NoticeSent, nullptr);
}
