/*
 * Offers a tray icon over D-Bus: it owns a bus name, exports an item object and a menu object on
 * that connection, and gives the name to the desktop's watcher. Register runs the steps in a fixed
 * order: host check, export, registration, then a watch on the watcher's name. A failure in one of
 * the first three gives nullptr. From then on hosts pull the state: the setters store a new
 * picture, tip or menu and emit a signal, and Glue answers the reads from the same members. Clicks
 * travel back through Callbacks as mouse messages or menu commands. When the watcher returns, the
 * owner is told and must call RegisterAgain.
 */
#include "platform/gui/status_notifier.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/desktop.h"
#include "platform/gui/session_bus.h"

namespace {
// The string serves both as the watcher's bus name and as the interface its calls and properties
// belong to.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// Also the prefix of the bus name Export builds, so changing it changes both the interface and the
// name.
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
// Hosts learn this path from the item's Menu property, so the object exported in Export and that
// property must both use this constant.
constexpr char kMenuPath[] = "/MenuBar";
// A watcher that does not answer within this holds up the window's start no longer.
constexpr int kCallTimeoutMs = 2000;

// The order of the two interfaces matters: Export takes the item as index 0 and the menu as index
// 1. The signatures here must agree with the GVariant formats that MenuCall, GetProperty and
// MenuProperty build.
constexpr char kIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface>"
    "<interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/><arg type='ai' direction='out'/>"
    "<arg type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "</interface></node>";

// Parsed on the first call and kept for the life of the program, so several items share one
// description.
GDBusNodeInfo* Introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info;
}

// The properties of one exported menu item; the root (id 0) holds the others.
GVariant* MenuItemProperties(const StatusNotifierItem::MenuItem* item) {
  // The result is a floating reference. Putting it into a larger variant takes it over; a caller
  // that only looks into it has to sink and release it, as GetProperty in MenuCall does.
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (!item) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (item->separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
  } else {
    // An underscore marks the access key in the protocol's labels; the program's are plain text.
    std::string label;
    // Each underscore is doubled so that the host shows it instead of taking the next letter as
    // the access key: "Save_As" goes out as "Save__As".
    for (char c : item->label) label += c == '_' ? std::string("__") : std::string(1, c);
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

// The picture as the protocol carries it: width, height and the pixels as ARGB32 in network
// byte order.
GVariant* PixmapVariant(GdkPixbuf* icon) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // No picture, or one whose samples are not 8 bits wide, gives an empty array, which is still a
  // valid value for the property.
  if (icon && gdk_pixbuf_get_bits_per_sample(icon) == 8) {
    const int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
    const int channels = gdk_pixbuf_get_n_channels(icon), stride = gdk_pixbuf_get_rowstride(icon);
    const bool alpha = gdk_pixbuf_get_has_alpha(icon);
    const guchar* src = gdk_pixbuf_read_pixels(icon);
    // The output is packed at four bytes a pixel, while the source rows may be padded. That is why
    // the source is addressed by its rowstride and the output by the width alone. A 16 x 16
    // picture takes 1024 bytes, and its pixel x = 1, y = 2 starts at byte (2 * 16 + 1) * 4 = 132.
    std::vector<guchar> argb(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar* p = src + y * stride + x * channels;
        guchar* q = &argb[(static_cast<size_t>(y) * w + x) * 4];
        // Alpha moves from last to first, and a picture without an alpha channel becomes fully
        // opaque: RGB 10, 20, 30 is written as 255, 10, 20, 30. Writing single bytes gives network
        // order whatever the machine's own byte order is.
        q[0] = alpha ? p[3] : 255;
        q[1] = p[0];
        q[2] = p[1];
        q[3] = p[2];
      }
    // The array copies the pixels, so the vector may go at the end of the block.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", w, h, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// A property of the watcher, or nullptr when there is no watcher or it has no such property.
GVariant* WatcherProperty(GDBusConnection* bus, const char* name) {
  // The call blocks the caller until the answer or the timeout. NO_AUTO_START keeps the question
  // from launching a watcher where none is running.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Takes the value out of its variant wrapper with a reference of its own, so it outlives the
  // reply. The caller must release it.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}
}  // namespace

// The D-Bus callbacks, which get the item as their user data. They hold no reference to it, so the
// destructor has to take the watch and both objects away before the members go.
struct StatusNotifierItem::Glue {
  // The exported item `id`: nullptr for the root, or for an id that names nothing (`*found` false).
  static const MenuItem* MenuItemOf(StatusNotifierItem* self, gint32 id, bool* found) {
    *found = id >= 0 && id <= static_cast<gint32>(self->m_menu.size());
    // Id 0 is found but has no entry, so callers must look at both results. With three entries,
    // ids 0 to 3 are found, id 1 is m_menu[0], id 3 is m_menu[2], and 4 or -1 is not found.
    return *found && id > 0 ? &self->m_menu[static_cast<size_t>(id - 1)] : nullptr;
  }

  // The root, unknown ids and separators are ignored. An entry marked as activating sends the same
  // press and release pair as Activate, so the owner handles both the same way; other entries pass
  // on their command.
  static void Clicked(StatusNotifierItem* self, gint32 id) {
    bool found = false;
    const MenuItem* item = MenuItemOf(self, id, &found);
    if (!item || item->separator) return;
    if (item->activates && self->m_callbacks.click) {
      self->m_callbacks.click(WM_LBUTTONDOWN);
      self->m_callbacks.click(WM_LBUTTONUP);
    } else if (!item->activates && self->m_callbacks.command) {
      self->m_callbacks.command(item->command);
    }
  }

  // Each branch must answer the invocation exactly once, including those with nothing to report,
  // since the host waits for the reply.
  static void MenuCall(StatusNotifierItem* self, const gchar* method, GVariant* args,
                       GDBusMethodInvocation* invocation) {
    if (strcmp(method, "GetLayout") == 0) {
      gint32 parent = 0;
      g_variant_get_child(args, 0, "i", &parent);
      GVariantBuilder children;
      g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
      // The menu is one level deep, so only the root has children, and each child carries an empty
      // list of its own. With two entries, asking for parent 0 returns children 1 and 2, while
      // asking for parent 2 returns that entry with no children.
      if (parent == 0)
        for (size_t i = 0; i < self->m_menu.size(); ++i)
          g_variant_builder_add(&children, "v",
                                g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1),
                                              MenuItemProperties(&self->m_menu[i]), g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)));
      bool found = false;
      const MenuItem* item = MenuItemOf(self, parent, &found);
      // The revision sent here is the one SetMenu announces in LayoutUpdated, which lets a host
      // tell whether the layout it holds is still current.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u(i@a{sv}@av))", self->m_menuRevision, parent, MenuItemProperties(item),
                                    g_variant_builder_end(&children)));
    } else if (strcmp(method, "GetGroupProperties") == 0) {
      GVariant* ids = g_variant_get_child_value(args, 0);
      GVariantBuilder result;
      g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
      for (gsize i = 0; i < g_variant_n_children(ids); ++i) {
        gint32 id = 0;
        g_variant_get_child(ids, i, "i", &id);
        bool found = false;
        const MenuItem* item = MenuItemOf(self, id, &found);
        // Ids that name nothing are left out of the answer, as may happen when a host asks with
        // ids from a longer, earlier menu. The root is found, so it is included.
        if (found) g_variant_builder_add(&result, "(i@a{sv})", id, MenuItemProperties(item));
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    } else if (strcmp(method, "GetProperty") == 0) {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(args, "(i&s)", &id, &name);
      bool found = false;
      GVariant* props = MenuItemProperties(MenuItemOf(self, id, &found));
      // The lookup returns the bare value without its variant wrapper and with its own reference,
      // so the dictionary can be released on the next line. The reply wraps the value again.
      GVariant* value = found ? g_variant_lookup_value(props, name, nullptr) : nullptr;
      // Nothing has taken over the floating dictionary, so it is sunk first and then released;
      // this also covers an id that was not found.
      g_variant_unref(g_variant_ref_sink(props));
      if (value) g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      else g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no such property");
      if (value) g_variant_unref(value);
    } else if (strcmp(method, "Event") == 0) {
      gint32 id = 0;
      const gchar* event = nullptr;
      g_variant_get_child(args, 0, "i", &id);
      g_variant_get_child(args, 1, "&s", &event);
      // Answered before the click is acted on, so the host does not wait for what the callback
      // does.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (strcmp(event, "clicked") == 0) Clicked(self, id);
    } else if (strcmp(method, "EventGroup") == 0) {
      GVariant* events = g_variant_get_child_value(args, 0);
      // The clicked ids are copied out first, because the event names are borrowed from the
      // argument. The argument can then be released and the reply sent before the first callback
      // runs.
      std::vector<gint32> clicked;
      for (gsize i = 0; i < g_variant_n_children(events); ++i) {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get_child(events, i, "(i&svu)", &id, &event, nullptr, nullptr);
        if (strcmp(event, "clicked") == 0) clicked.push_back(id);
      }
      g_variant_unref(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
      for (gint32 id : clicked) Clicked(self, id);
    } else if (strcmp(method, "AboutToShow") == 0) {
      // False tells the host that it need not fetch the layout again before showing the menu:
      // SetMenu has already announced every change.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (strcmp(method, "AboutToShowGroup") == 0) {
      // Two empty lists: no entry needs an update, and no id is reported as an error.
      GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", none, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "%s", method);
    }
  }

  // These values are the same for every item, so the item itself is not needed.
  static GVariant* MenuProperty(const gchar* name) {
    if (strcmp(name, "Version") == 0) return g_variant_new_uint32(3);
    if (strcmp(name, "TextDirection") == 0) return g_variant_new_string("ltr");
    if (strcmp(name, "Status") == 0) return g_variant_new_string("normal");
    if (strcmp(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    return nullptr;
  }

  // Serves both exported objects and tells them apart by the interface name. The item's own
  // methods return nothing, so one empty reply suits them all; Scroll and SecondaryActivate are
  // answered and have no further effect. The click position the host sends is not passed on.
  static void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* method,
                         GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (strcmp(iface, kMenuInterface) == 0) {
      MenuCall(self, method, args, invocation);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The host's answer goes first; the clicks reach the window as posted messages.
    if (!self->m_callbacks.click) return;
    if (strcmp(method, "Activate") == 0) {
      self->m_callbacks.click(WM_LBUTTONDOWN);
      self->m_callbacks.click(WM_LBUTTONUP);
    } else if (strcmp(method, "ContextMenu") == 0) {
      self->m_callbacks.click(WM_RBUTTONDOWN);
      self->m_callbacks.click(WM_RBUTTONUP);
    }
  }

  // Values are built from the members at each read, so a setter needs only to store the new state
  // before it signals.
  static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar* iface, const gchar* name,
                               GError**, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (strcmp(iface, kMenuInterface) == 0) return MenuProperty(name);
    if (strcmp(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    // Falls back to a fixed id when the program name has not been set.
    if (strcmp(name, "Id") == 0) return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "app");
    if (strcmp(name, "Title") == 0) return g_variant_new_string(self->m_tip.c_str());
    if (strcmp(name, "Status") == 0) return g_variant_new_string("Active");
    if (strcmp(name, "WindowId") == 0) return g_variant_new_int32(0);
    if (strcmp(name, "IconName") == 0) return g_variant_new_string("");
    if (strcmp(name, "IconPixmap") == 0) return PixmapVariant(self->m_icon);
    // The tip goes in as the tooltip's title, with no pictures of its own and no body text.
    if (strcmp(name, "ToolTip") == 0)
      return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), self->m_tip.c_str(), "");
    // False tells the host that the item has an action of its own for a click, not just a menu.
    if (strcmp(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (strcmp(name, "Menu") == 0) return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }

  static void WatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // The watch also reports a watcher that is there from the start. Register has already dealt
    // with that one, so only an appearance after a loss counts.
    if (!self->m_watcherWent) return;
    self->m_watcherWent = false;
    // Does not register by itself: the owner decides and calls RegisterAgain. The flag is cleared
    // beforehand, so one loss leads to one call.
    if (self->m_callbacks.watcherBack) self->m_callbacks.watcherBack();
  }

  static void WatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // Registered() turns false at once, while the bus name and the exported objects stay in place
    // for the next watcher.
    self->m_registered = false;
    self->m_watcherWent = true;
  }
};

bool StatusNotifierItem::HostPresent() {
  GDBusConnection* bus = SessionBus();
  if (!bus) return false;
  GVariant* host = WatcherProperty(bus, "IsStatusNotifierHostRegistered");
  if (!host) return false;
  // The type is checked first because the value comes from another process and
  // g_variant_get_boolean accepts nothing but a boolean.
  const bool present = g_variant_is_of_type(host, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(host);
  g_variant_unref(host);
  return present;
}

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Register(GdkPixbuf* icon, const std::string& tip,
                                                                 Callbacks callbacks) {
  // Checked before anything is created, so a desktop without a host costs no bus name and no
  // exported objects.
  if (!HostPresent()) return nullptr;
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem);
  // The item holds its own reference: SessionBus may drop its connection and make a new one, while
  // this item's name and object ids belong to the old one.
  item->m_bus = G_DBUS_CONNECTION(g_object_ref(SessionBus()));
  item->m_icon = icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
  item->m_tip = tip;
  item->m_callbacks = std::move(callbacks);
  // Export has to come first, since the watcher is given the name it acquires. If either step
  // fails, the destructor undoes whatever was done so far.
  if (!item->Export() || !item->RegisterWithWatcher()) return nullptr;
  item->m_watchId = g_bus_watch_name_on_connection(item->m_bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   Glue::WatcherAppeared, Glue::WatcherVanished, item.get(), nullptr);
  return item;
}

bool StatusNotifierItem::Export() {
  // The counter gives each item in the process its own name: in process 4321 the first ends in
  // -4321-1 and the second in -4321-2. A failed attempt uses up its number too.
  static unsigned count = 0;
  m_busName = std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-" + std::to_string(++count);
  // The name is asked for at once, not through an owner's callbacks: the watcher is told the
  // name in the same step and looks the item up by it.
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", m_busName.c_str(), 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, nullptr);
  // Starts at a value that is not success, so a missing reply is treated like a refusal.
  guint32 result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  if (result != 1) {  // the primary owner
    // An empty name tells the destructor that there is nothing to release.
    m_busName.clear();
    return false;
  }
  // One table serves both objects. It has no setter because every property is declared read-only.
  static const GDBusInterfaceVTable vtable = {Glue::MethodCall, Glue::GetProperty, nullptr, {}};
  m_objectId = g_dbus_connection_register_object(m_bus, kItemPath, Introspection()->interfaces[0], &vtable, this,
                                                 nullptr, nullptr);
  m_menuId = g_dbus_connection_register_object(m_bus, kMenuPath, Introspection()->interfaces[1], &vtable, this,
                                               nullptr, nullptr);
  // Zero means that the registration failed. An object that did get registered keeps its id, and
  // the destructor removes it.
  return m_objectId != 0 && m_menuId != 0;
}

bool StatusNotifierItem::RegisterWithWatcher() {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      m_bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", m_busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
      &error);
  // Any reply counts as acceptance, whatever it contains. A refusal, a timeout or an absent
  // watcher leaves this false, even if an earlier registration had succeeded.
  m_registered = reply != nullptr;
  if (reply) g_variant_unref(reply);
  if (error) {
    LogMessage(std::string("the tray's watcher did not take the icon: ") + error->message);
    g_error_free(error);
  }
  return m_registered;
}

bool StatusNotifierItem::RegisterAgain() {
  // The bus name and the exported objects outlive a watcher restart but not the connection. Once
  // it has closed, there is nothing left to register, and a new item is needed.
  if (g_dbus_connection_is_closed(m_bus)) return false;
  return RegisterWithWatcher();
}

// Broadcasts without arguments, which fits the NewIcon, NewTitle and NewToolTip signals. The
// signal carries no value: the host reads the property again.
void StatusNotifierItem::Emit(const char* signal) {
  g_dbus_connection_emit_signal(m_bus, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void StatusNotifierItem::SetIcon(GdkPixbuf* icon) {
  // Pictures are compared by pointer, so pixels changed within the same pixbuf are not announced.
  if (icon == m_icon) return;
  // The new reference is taken before the old one is dropped. A null picture is accepted and is
  // then read as an empty pixmap list.
  if (icon) g_object_ref(icon);
  if (m_icon) g_object_unref(m_icon);
  m_icon = icon;
  Emit("NewIcon");
}

void StatusNotifierItem::SetTip(const std::string& tip) {
  if (tip == m_tip) return;
  m_tip = tip;
  // Title and ToolTip are both made from the tip, so both signals are needed.
  Emit("NewTitle");
  Emit("NewToolTip");
}

void StatusNotifierItem::SetMenu(std::vector<MenuItem> items) {
  m_menu = std::move(items);
  // The revision starts at 1, so the first menu set is announced as 2. It must change before the
  // signal, which carries it.
  ++m_menuRevision;
  // The 0 names the root as the changed part, so the host fetches the whole menu again. This is
  // needed because ids are positions and may now stand for other entries.
  g_dbus_connection_emit_signal(m_bus, nullptr, kMenuPath, kMenuInterface, "LayoutUpdated",
                                g_variant_new("(ui)", m_menuRevision, 0), nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Each step checks its own id or pointer, because Register may have given up halfway. The watch
  // goes first, so that no watcher callback reaches an item being taken apart.
  if (m_watchId) g_bus_unwatch_name(m_watchId);
  if (m_menuId) g_dbus_connection_unregister_object(m_bus, m_menuId);
  if (m_objectId) g_dbus_connection_unregister_object(m_bus, m_objectId);
  // The name goes with the item: the watcher drops an item whose name has no owner.
  if (m_bus && !m_busName.empty() && !g_dbus_connection_is_closed(m_bus))
    g_dbus_connection_call(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", m_busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
  // The references go last, since the steps above still use the connection.
  if (m_icon) g_object_unref(m_icon);
  if (m_bus) g_object_unref(m_bus);
}
