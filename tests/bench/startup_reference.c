/* The reference for the start-up benchmark: one window, six web views that share one web
 * process, loading the same six pages the client shows at start. It creates the file named by
 * VELMORANT_READY_FILE once every view has finished its first load, as the client does, and
 * then keeps running until it is killed so its memory can be measured. With
 * VELMORANT_TRACE_STARTUP set it writes the client's start-up trace lines for the same moments
 * ("velmorant: +<ms since the process started> <what>"), so the two can be compared phase by phase. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static int g_pending = 6;

/* The surfaces' names in the client's trace, in the order the pages are given below. */
static const char* const kSurfaces[6] = {"top right strip", "search box", "left pane", "toolbar", "home view", "login box"};

static void trace(const char* what) {
  static double start_ms = -2;
  if (start_ms == -2) {
    start_ms = -1;
    gchar* stat = NULL;
    if (g_getenv("VELMORANT_TRACE_STARTUP") && g_file_get_contents("/proc/self/stat", &stat, NULL, NULL)) {
      /* Field 22, the start in clock ticks since boot; no field after the command's name holds a space. */
      const char* p = strrchr(stat, ')');
      for (int field = 2; p && *p && field < 22; ++p)
        if (*p == ' ') ++field;
      start_ms = p ? 1000.0 * (double)g_ascii_strtoull(p, NULL, 10) / (double)sysconf(_SC_CLK_TCK) : -1;
    }
    g_free(stat);
  }
  if (start_ms < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  fprintf(stderr, "velmorant: +%.0f %s\n", (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6 - start_ms, what);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
  const char* name = data;
  if (ev == WEBKIT_LOAD_COMMITTED && !g_object_get_data(G_OBJECT(view), "committed")) {
    g_object_set_data(G_OBJECT(view), "committed", GINT_TO_POINTER(1));
    char* line = g_strdup_printf("%s committed", name);
    trace(line);
    g_free(line);
  }
  if (ev != WEBKIT_LOAD_FINISHED || g_object_get_data(G_OBJECT(view), "done")) return;
  g_object_set_data(G_OBJECT(view), "done", GINT_TO_POINTER(1));
  char* line = g_strdup_printf("%s loaded", name);
  trace(line);
  g_free(line);
  if (--g_pending == 0) {
    trace("six surfaces loaded");
    const char* ready = g_getenv("VELMORANT_READY_FILE");
    if (ready) g_file_set_contents(ready, "", 0, NULL);
  }
}

static void on_web_process(WebKitWebContext* context, gpointer data) { trace("a web process is started"); }

int main(int argc, char** argv) {
  trace("main");
  gtk_init(&argc, &argv);
  trace("display opened");
  if (argc < 3) {
    fprintf(stderr, "usage: startup_reference PORTAL_BASE APPDIR\n");
    return 2;
  }
  const char* base = argv[1];
  const char* appdir = argv[2];
  char* list = g_strdup_printf("file://%s/local/list.html", appdir);
  char* top = g_strdup_printf("file://%s/local/top.html", appdir);
  char* pages[6] = {
      g_strdup_printf("%s/rtop.html", base), g_strdup_printf("%s/lsearch.html", base), list, top,
      g_strdup_printf("%s/indexs.html", base), g_strdup_printf("%s/home/loginstatus.php", base)};
  const char* langs[] = {"zh-CN", "en-US", NULL};
  webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), langs);
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions", G_CALLBACK(on_web_process), NULL);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1200, 760);
  GtkWidget* grid = gtk_grid_new();
  gtk_container_add(GTK_CONTAINER(win), grid);
  WebKitWebView* first = NULL;
  for (int i = 0; i < 6; i++) {
    GtkWidget* view = first ? webkit_web_view_new_with_related_view(first) : webkit_web_view_new();
    if (!first) first = WEBKIT_WEB_VIEW(view);
    gtk_widget_set_size_request(view, 400, 380);
    gtk_grid_attach(GTK_GRID(grid), view, i % 3, i / 3, 1, 1);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), (gpointer)kSurfaces[i]);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pages[i]);
  }
  trace("six first loads asked");
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
