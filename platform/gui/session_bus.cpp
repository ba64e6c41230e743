#include "platform/gui/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/desktop.h"

namespace {
// The session bus's address: the one the session names, else the per-user bus socket where the
// login session keeps one. Never an address that would start a bus of its own.
std::string SessionBusAddress() {
  if (const char* named = getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named) return named;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}
}  // namespace

GDBusConnection* SessionBus() {
  static GDBusConnection* bus = nullptr;
  static std::string busAddress;
  const std::string address = SessionBusAddress();
  if (bus && (g_dbus_connection_is_closed(bus) || address != busAddress)) g_clear_object(&bus);
  if (bus || address.empty()) return bus;
  GError* error = nullptr;
  bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    LogMessage(std::string("the session bus cannot be reached: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return nullptr;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  busAddress = address;
  return bus;
}
