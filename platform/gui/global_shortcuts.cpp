#include "platform/gui/global_shortcuts.h"

#include <gio/gio.h>

#include "platform/wnd.h"

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kShortcutId = "hotkey";
// A portal that has to start first answers within this; one that does not is taken as absent.
constexpr int kVersionCallMs = 3000;

GDBusConnection* SessionBus() {
  // The process's shared connection, kept for its life; null without a session bus.
  static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus;
}

}  // namespace

unsigned GlobalShortcutsPortalVersion() {
  GDBusConnection* bus = SessionBus();
  if (!bus) return 0;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kVersionCallMs, nullptr, &error);
  if (!reply) {
    g_debug("no global shortcuts portal: %s", error->message);
    g_error_free(error);
    return 0;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  unsigned version = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
  g_variant_unref(value);
  g_variant_unref(reply);
  return version;
}

// What the asynchronous steps share. Each step holds it through a shared pointer of its own, so
// that an answer arriving after the shortcut was released finds `released` set and does nothing.
struct CPortalShortcut::State : std::enable_shared_from_this<CPortalShortcut::State> {
  using Step = void (State::*)(guint32 code, GVariant* results);

  uintptr_t hwnd = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::string trigger, description;
  UINT lostMsg = 0;
  bool released = false;
  bool lost = false;
  std::string session;
  guint responseSubscription = 0;
  guint activatedSubscription = 0;

  void Start();
  void Release();

 private:
  // The portal's answer to a request comes as the Response signal of a request object whose
  // path follows from the request's token; it is subscribed before the call, so it cannot be
  // missed.
  void Ask(const char* method, GVariant* parameters, const std::string& token, Step next);
  void OnSessionCreated(guint32 code, GVariant* results);
  void OnShortcutsBound(guint32 code, GVariant* results);
  void Lose(const std::string& why);
  static void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data);
  static void OnCallDone(GObject* source, GAsyncResult* result, gpointer data);
  static void OnActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data);
  Step m_next = nullptr;
};

namespace {

using StatePtr = std::shared_ptr<CPortalShortcut::State>;

std::string NewToken() {
  static unsigned next = 0;
  return "hotkey" + std::to_string(++next);
}

// The request object's path: the caller's unique bus name without its ':' and with '_' for '.'.
std::string RequestPath(const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(SessionBus());
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

GVariant* Options(const std::string& token, const char* otherKey = nullptr, const std::string& otherValue = "") {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  if (otherKey) g_variant_builder_add(&options, "{sv}", otherKey, g_variant_new_string(otherValue.c_str()));
  return g_variant_builder_end(&options);
}

void FreeStatePtr(gpointer data) { delete static_cast<StatePtr*>(data); }

}  // namespace

void CPortalShortcut::State::Start() {
  if (!SessionBus()) return Lose("no session bus");
  const std::string token = NewToken();
  Ask("CreateSession", g_variant_new("(@a{sv})", Options(token, "session_handle_token", token)), token,
      &State::OnSessionCreated);
}

void CPortalShortcut::State::Ask(const char* method, GVariant* parameters, const std::string& token, Step next) {
  GDBusConnection* bus = SessionBus();
  m_next = next;
  responseSubscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kRequestInterface, "Response", RequestPath(token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      OnResponse, new StatePtr(shared_from_this()), FreeStatePtr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kShortcutsInterface, method, parameters,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, OnCallDone,
                         new StatePtr(shared_from_this()));
}

void CPortalShortcut::State::OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                        GVariant* parameters, gpointer data) {
  // Unsubscribing frees `data`: the state is held by a copy of its own meanwhile.
  StatePtr s = *static_cast<StatePtr*>(data);
  guint32 code = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  if (s->responseSubscription) g_dbus_connection_signal_unsubscribe(SessionBus(), s->responseSubscription);
  s->responseSubscription = 0;
  if (!s->released && s->m_next) (s.get()->*(s->m_next))(code, results);
  g_variant_unref(results);
}

void CPortalShortcut::State::OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
  StatePtr s = *static_cast<StatePtr*>(data);
  delete static_cast<StatePtr*>(data);
  GError* error = nullptr;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
    g_variant_unref(reply);
    return;
  }
  if (!s->released) s->Lose(error->message);
  g_error_free(error);
}

void CPortalShortcut::State::OnSessionCreated(guint32 code, GVariant* results) {
  const gchar* handle = nullptr;
  // The handle is a string in the interface's description and an object path in some portals.
  if (code != 0 || !(g_variant_lookup(results, "session_handle", "&s", &handle) ||
                     g_variant_lookup(results, "session_handle", "&o", &handle)))
    return Lose(code == 1 ? "the desktop refused a shortcut session" : "the portal made no shortcut session");
  session = handle;
  activatedSubscription = g_dbus_connection_signal_subscribe(
      // The session is the signal's first argument, an object path, which a match on arg0 (strings
      // only) would never meet: the handler compares it.
      SessionBus(), kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnActivated, new StatePtr(shared_from_this()), FreeStatePtr);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&props, "{sv}", "description", g_variant_new_string(description.c_str()));
  g_variant_builder_add(&props, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
  g_variant_builder_add(&shortcuts, "(s@a{sv})", kShortcutId, g_variant_builder_end(&props));
  const std::string token = NewToken();
  Ask("BindShortcuts",
      g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), g_variant_builder_end(&shortcuts), "", Options(token)),
      token, &State::OnShortcutsBound);
}

void CPortalShortcut::State::OnShortcutsBound(guint32 code, GVariant* results) {
  GVariant* bound = code == 0 ? g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")) : nullptr;
  const bool any = bound && g_variant_n_children(bound) > 0;
  if (bound) g_variant_unref(bound);
  if (!any) return Lose(code == 1 ? "the desktop refused the shortcut" : "the portal bound no shortcut");
  g_debug("global shortcut %s bound through the portal", trigger.c_str());
}

void CPortalShortcut::State::OnActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                         GVariant* parameters, gpointer data) {
  State& s = **static_cast<StatePtr*>(data);
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  if (s.released || s.session != session || std::string(id) != kShortcutId) return;
  g_debug("global shortcut %s activated", s.trigger.c_str());
  CWnd::PostMessageTo(s.hwnd, WM_HOTKEY, s.wParam, s.lParam);
}

void CPortalShortcut::State::Lose(const std::string& why) {
  if (lost) return;
  lost = true;
  g_message("global shortcut %s through the desktop portal: %s", trigger.c_str(), why.c_str());
  if (lostMsg) CWnd::PostMessageTo(hwnd, lostMsg);
}

void CPortalShortcut::State::Release() {
  released = true;
  for (guint* subscription : {&responseSubscription, &activatedSubscription}) {
    if (*subscription) g_dbus_connection_signal_unsubscribe(SessionBus(), *subscription);
    *subscription = 0;
  }
  // The session's end lets the desktop forget the shortcut at once, not only when the program ends.
  if (!session.empty())
    g_dbus_connection_call(SessionBus(), kPortalName, session.c_str(), "org.freedesktop.portal.Session", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

CPortalShortcut::CPortalShortcut(uintptr_t hwnd, WPARAM wParam, LPARAM lParam, const std::string& trigger,
                                 const std::string& description, UINT lostMsg)
    : m_state(std::make_shared<State>()) {
  m_state->hwnd = hwnd;
  m_state->wParam = wParam;
  m_state->lParam = lParam;
  m_state->trigger = trigger;
  m_state->description = description;
  m_state->lostMsg = lostMsg;
  m_state->Start();
}

CPortalShortcut::~CPortalShortcut() { m_state->Release(); }
