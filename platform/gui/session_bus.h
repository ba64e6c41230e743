// The desktop session's message bus as the platform's D-Bus code uses it: one connection of the
// platform's own, made on first use on the main thread from the session's bus address, made
// again when that connection has closed or the address has changed. Losing the bus never ends
// the program.
#pragma once
#include <gio/gio.h>

// The connection, or nullptr when the session has no bus (no address) or it cannot be reached.
// Borrowed: the platform keeps it.
GDBusConnection* SessionBus();
