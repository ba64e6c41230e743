#include "tests/support/session_bus.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/wait.h"

// If the daemon cannot be spawned or ends without printing anything, m_address stays empty,
// Started() is false and the environment is left as it was.
PrivateSessionBus::PrivateSessionBus() {
  gchar* argv[] = {const_cast<gchar*>("dbus-daemon"), const_cast<gchar*>("--session"), const_cast<gchar*>("--nofork"),
                   const_cast<gchar*>("--print-address=1"), nullptr};
  // Receives the read end of the daemon's standard output. The child is spawned without automatic
  // reaping, which leaves waitpid to the destructor.
  int out = -1;
  // Its complaints about the machine's limits (raised only for root) are no test's business.
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, &m_pid, nullptr, &out, nullptr, nullptr))
    return;
  // The daemon prints its address once it listens; it closes the pipe only when it ends.
  std::string line;
  // Reading byte by byte up to the newline is needed because waiting for the end of the pipe would
  // block for as long as the daemon runs.
  char c;
  while (read(out, &c, 1) == 1 && c != '\n') line += c;
  close(out);
  if (line.empty()) return;
  // The flag tells a variable that was unset from one that was set but empty, so that the
  // destructor can restore either state.
  if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) {
    m_hadAddress = true;
    m_savedAddress = old;
  }
  m_address = line;
  setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (!m_address.empty()) {
    if (m_hadAddress) setenv("DBUS_SESSION_BUS_ADDRESS", m_savedAddress.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  // Checked apart from the address: a daemon that was spawned but gave no address must still be
  // stopped and reaped.
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  g_spawn_close_pid(m_pid);
}

// Plain static functions in the form GDBus calls, run on the peer's thread. `data` is the BusPeer
// given at registration, and being nested lets them reach its private handlers.
struct BusPeer::Glue {
  static void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                         GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BusPeer*>(data);
    // Returning the value also uses up the invocation and takes over a floating reply, so neither
    // is released here.
    g_dbus_method_invocation_return_value(invocation, self->m_method ? self->m_method(method, args) : nullptr);
  }
  static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                               GError** error, gpointer data) {
    auto* self = static_cast<BusPeer*>(data);
    GVariant* value = self->m_property ? self->m_property(name) : nullptr;
    // GDBus expects an error to be set whenever a getter returns nullptr; the caller receives it
    // as the reply.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
  }
};

BusPeer::BusPeer(const std::string& address, const std::string& name, const std::string& path,
                 const std::string& introspection, Method method, Property property)
    : m_method(std::move(method)), m_property(std::move(property)) {
  m_context = g_main_context_new();
  m_loop = g_main_loop_new(m_context, FALSE);
  m_info = g_dbus_node_info_new_for_xml(introspection.c_str(), nullptr);
  // Without an interface no thread is started, which the destructor recognises by the thread not
  // being joinable.
  if (!m_info || !m_info->interfaces || !m_info->interfaces[0]) return;
  // The connection is made on the peer's thread, so that its calls and answers run there.
  std::atomic<int> ready{0};
  // `ready` is a local captured by reference. The constructor spins until it is set and the thread
  // does not touch it afterwards, so it is not used once it is gone.
  m_thread = std::thread([this, &ready, address, name, path] {
    // Pushed before connecting and registering, because GDBus delivers an object's calls to the
    // context that was the thread's default when it was registered.
    g_main_context_push_thread_default(m_context);
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = false;
    if (m_bus) {
      static const GDBusInterfaceVTable vtable = {Glue::MethodCall, Glue::GetProperty, nullptr, {}};
      // The object is registered before the name is requested, so that whoever sees the name
      // appear finds the object already there.
      ok = g_dbus_connection_register_object(m_bus, path.c_str(), m_info->interfaces[0], &vtable, this, nullptr,
                                             nullptr) != 0;
      GVariant* reply = g_dbus_connection_call_sync(
          m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      // Stays 0 when the request fails, so the peer counts as started only if the object was
      // registered and the bus answered 1.
      guint32 result = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      ok = ok && result == 1;
    }
    // Either value releases the constructor: 1 for success, 2 for failure. The loop runs in both
    // cases, so the destructor can end the thread in the same way.
    ready = ok ? 1 : 2;
    g_main_loop_run(m_loop);
    // The connection is closed on the thread that uses it, after the loop has ended, so the name
    // is given up before the destructor's join returns.
    if (m_bus) {
      g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
      g_clear_object(&m_bus);
    }
    g_main_context_pop_thread_default(m_context);
  });
  while (ready == 0) std::this_thread::yield();
  m_started = ready == 1;
}

BusPeer::~BusPeer() {
  if (m_thread.joinable()) {
    // Quitting from inside the peer's context, and not directly, means the request waits until the
    // loop runs; a direct quit before g_main_loop_run would be lost.
    g_main_context_invoke(m_context, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, m_loop);
    m_thread.join();
  }
  // Released only after the join, since the thread uses all three until it ends.
  if (m_info) g_dbus_node_info_unref(m_info);
  g_main_loop_unref(m_loop);
  g_main_context_unref(m_context);
}

// Runs `work` on the peer's thread and returns when it has finished. The thread must be running
// its loop, or the work is never picked up.
void BusPeer::RunOnThread(std::function<void()> work) {
  // The job lives on this stack while the other thread uses it. So even when WaitFor gives up
  // after 30000 ms, the last loop keeps waiting for `done`, which is the thread's final access to
  // it.
  struct Job {
    std::function<void()> work;
    std::atomic<bool> done{false};
  } job{std::move(work)};
  g_main_context_invoke(m_context, [](gpointer p) -> gboolean {
    auto* j = static_cast<Job*>(p);
    j->work();
    j->done = true;
    return G_SOURCE_REMOVE;
  }, &job);
  // The main loop runs meanwhile: the call may be to this process.
  WaitFor([&] { return job.done.load(); }, 30000);
  while (!job.done) std::this_thread::yield();
}

GVariant* BusPeer::Call(const std::string& dest, const std::string& path, const std::string& iface,
                        const std::string& method, GVariant* args) {
  GVariant* reply = nullptr;
  // Takes ownership of floating arguments, so that they last until the call is made and are freed
  // by the unref below even when there is no connection to send them on.
  if (args) g_variant_ref_sink(args);
  RunOnThread([&] {
    if (m_bus)
      reply = g_dbus_connection_call_sync(m_bus, dest.c_str(), path.c_str(), iface.c_str(), method.c_str(), args,
                                          nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  });
  if (args) g_variant_unref(args);
  return reply;
}

GVariant* BusPeer::GetProperty(const std::string& dest, const std::string& path, const std::string& iface,
                               const std::string& name) {
  GVariant* reply = Call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", iface.c_str(), name.c_str()));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Get wraps the value in a variant. This unpacks it and takes a reference of its own, so the
  // reply can be released before the value is returned.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

FakeTrayWatcher::FakeTrayWatcher(const std::string& address, bool withHost) {
  // GDBus checks incoming calls against this description and itself refuses unknown methods or
  // wrong argument types, so the handlers can unpack their arguments without checking.
  const char* xml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
      "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "</interface></node>";
  // m_peer is the last member declared and so the first destroyed: its thread is joined before the
  // mutex and the list its handlers use go away.
  m_peer = std::make_unique<BusPeer>(
      address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", xml,
      [this](const std::string& method, GVariant* args) -> GVariant* {
        if (method == "RegisterStatusNotifierItem") {
          const gchar* service = nullptr;
          // "&s" borrows the string from args; the list stores a copy, which outlives the call.
          g_variant_get(args, "(&s)", &service);
          std::lock_guard<std::mutex> lock(m_mutex);
          m_items.push_back(service);
        }
        return nullptr;
      },
      [this, withHost](const std::string& name) -> GVariant* {
        if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(withHost);
        if (name == "ProtocolVersion") return g_variant_new_int32(0);
        if (name == "RegisteredStatusNotifierItems") {
          std::lock_guard<std::mutex> lock(m_mutex);
          GVariantBuilder items;
          // Naming the array's type up front makes an empty list of items a valid value too.
          g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
          for (const std::string& item : m_items) g_variant_builder_add(&items, "s", item.c_str());
          return g_variant_builder_end(&items);
        }
        return nullptr;
      });
}

// Returns a copy taken under the lock, so the caller can go through it while further items
// register.
std::vector<std::string> FakeTrayWatcher::Items() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items;
}

bool FakeTrayWatcher::CallItem(const std::string& item, const std::string& method) {
  GVariant* reply =
      m_peer->Call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 0, 0));
  if (reply) g_variant_unref(reply);
  // The pointer only serves as a flag here. A method without results still gives a non-null empty
  // tuple, so it counts as success.
  return reply != nullptr;
}

GVariant* FakeTrayWatcher::ItemProperty(const std::string& item, const std::string& name) {
  return m_peer->GetProperty(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", name);
}

// Takes two steps: the item's Menu property names the object that holds the menu, and GetLayout on
// that object returns the entries. Only the top level is listed; submenus are not entered.
std::vector<std::pair<int, std::string>> FakeTrayWatcher::Menu(const std::string& item) {
  std::vector<std::pair<int, std::string>> entries;
  GVariant* path = ItemProperty(item, "Menu");
  if (!path) return entries;
  const std::string menuPath = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  GVariant* reply = m_peer->Call(item, menuPath, "com.canonical.dbusmenu", "GetLayout",
                                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply) return entries;
  // The reply's second value is the layout, whose third part is the list of children. Each child
  // is a variant holding an id, its properties and its own children. Every value fetched this way
  // is a new reference and is released below.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* child = g_variant_get_child_value(children, i);
    GVariant* entry = g_variant_get_variant(child);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(entry, 0, "i", &id);
    props = g_variant_get_child_value(entry, 1);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    // A lookup that finds no such key leaves the pointer null. The strings found belong to
    // `props`, so they must be copied before it is released.
    g_variant_lookup(props, "label", "&s", &label);
    g_variant_lookup(props, "type", "&s", &type);
    // A separator becomes "-" whatever its label, an entry labelled "Quit" gives "Quit", and one
    // with neither gives an empty string.
    entries.emplace_back(id, g_strcmp0(type, "separator") == 0 ? "-" : label ? label : "");
    g_variant_unref(props);
    g_variant_unref(entry);
    g_variant_unref(child);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// True means that the call was answered, not that the chosen action has had its effect; a test
// should wait for that separately.
bool FakeTrayWatcher::ClickMenu(const std::string& item, int id) {
  GVariant* reply = m_peer->Call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                 g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

FakeNotifications::FakeNotifications(const std::string& address) {
  const char* xml =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method></interface></node>";
  m_peer = std::make_unique<BusPeer>(
      address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", xml,
      [this](const std::string& method, GVariant* args) -> GVariant* {
        if (method != "Notify") return nullptr;
        const gchar* summary = nullptr;
        // Counting from 0, argument 3 is the summary. The others are not read, so a notice meant
        // to replace an earlier one adds an entry as well.
        g_variant_get_child(args, 3, "&s", &summary);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_summaries.push_back(summary);
        // The notice's id is the count so far, taken under the lock: the first gets 1, the second
        // 2.
        return g_variant_new("(u)", static_cast<guint32>(m_summaries.size()));
      },
      nullptr);
}

std::vector<std::string> FakeNotifications::Summaries() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_summaries;
}
