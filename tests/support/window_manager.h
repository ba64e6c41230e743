// A window manager on the test's own display, for what depends on one (how it moves windows, what a
// page hears of the pointer around a modal window).
#pragma once
#include <gdk/gdk.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/support/wait.h"

// A window manager of the test's own on the test's display (openbox), stopped by its process id.
struct WindowManager {
  GPid pid = 0;
  WindowManager() {
    gchar* argv[] = {const_cast<gchar*>("openbox"), nullptr};
    if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                           G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, &pid, nullptr))
      pid = 0;
  }
  ~WindowManager() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // Whether it was started and has taken the screen within a few seconds.
  bool Started() const { return pid > 0 && WaitFor([] { return Running(); }, 10000); }
  // Whether it has taken the screen (it names itself on the root window).
  static bool Running() {
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    bool named = gdk_property_get(gdk_get_default_root_window(), gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"),
                                  GDK_NONE, 0, 1, FALSE, &type, &format, &length, &data) &&
                 length > 0;
    g_free(data);
    return named;
  }
};
