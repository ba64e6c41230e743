#!/usr/bin/python3
"""A scripted stand-in for the desktop portal's global shortcuts, for a private session bus.

Usage: fake_shortcuts_portal.py LOG [REFUSE_FILE]

Owns org.freedesktop.portal.Desktop and offers org.freedesktop.portal.GlobalShortcuts (version
1): CreateSession and BindShortcuts answer through Response signals of request objects, as the
portal does. Every call is appended to LOG ("ready" once the name is owned; "CreateSession";
"BindShortcuts <id> <preferred_trigger>"; "Close <session>"). BindShortcuts is refused (response 1)
while REFUSE_FILE exists. On SIGUSR1 every bound shortcut is activated (the Activated signal).
"""
import os
import signal
import sys

from gi.repository import Gio, GLib

PORTAL_PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>""")

log = open(sys.argv[1], "a", buffering=1)
refuse_file = sys.argv[2] if len(sys.argv) > 2 else ""
bound = []  # (session path, shortcut id)


def request_path(sender, token):
    return "%s/request/%s/%s" % (PORTAL_PATH, sender.lstrip(":").replace(".", "_"), token)


def respond(conn, path, code, results):
    # After the method's reply, as the portal does.
    def emit():
        conn.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (code, results)))
        return False
    GLib.idle_add(emit)


def on_session_call(conn, sender, path, iface, method, params, invocation):
    log.write("Close %s\n" % path)
    invocation.return_value(None)


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "CreateSession":
        (options,) = params.unpack()
        session = "%s/session/%s/%s" % (PORTAL_PATH, sender.lstrip(":").replace(".", "_"),
                                        options["session_handle_token"])
        conn.register_object(session, NODE.interfaces[1], on_session_call, None, None)
        log.write("CreateSession\n")
        request = request_path(sender, options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(conn, request, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = params.unpack()
        for sid, props in shortcuts:
            log.write("BindShortcuts %s %s\n" % (sid, props.get("preferred_trigger", "")))
        request = request_path(sender, options["handle_token"])
        invocation.return_value(GLib.Variant("(o)", (request,)))
        if refuse_file and os.path.exists(refuse_file):
            respond(conn, request, 1, {})
            return
        given = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                        "trigger_description": GLib.Variant("s", props.get("preferred_trigger", ""))})
                 for sid, props in shortcuts]
        bound.extend((session, sid) for sid, _ in shortcuts)
        respond(conn, request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", given)})


def on_get_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 1)


def activate_all():
    for session, sid in bound:
        conn.emit_signal(None, PORTAL_PATH, SHORTCUTS, "Activated", GLib.Variant("(osta{sv})", (session, sid, 0, {})))
    log.write("Activated %d\n" % len(bound))
    return True


conn = Gio.bus_get_sync(Gio.BusType.SESSION, None)
conn.register_object(PORTAL_PATH, NODE.interfaces[0], on_call, on_get_property, None)
Gio.bus_own_name_on_connection(conn, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: log.write("ready\n"), lambda *a: sys.exit(1))
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, activate_all)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: sys.exit(0))
GLib.MainLoop().run()
