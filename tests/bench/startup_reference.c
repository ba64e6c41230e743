/* The reference for the start-up benchmark: one window, six web views that share one web
 * process, loading the same six pages the client shows at start. It creates the file named by
 * VELMORANT_READY_FILE once every view has finished its first load, as the client does, and
 * then keeps running until it is killed so its memory can be measured. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static int g_pending = 6;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent ev, gpointer data) {
  if (ev != WEBKIT_LOAD_FINISHED || g_object_get_data(G_OBJECT(view), "done")) return;
  g_object_set_data(G_OBJECT(view), "done", GINT_TO_POINTER(1));
  if (--g_pending == 0) {
    const char* ready = g_getenv("VELMORANT_READY_FILE");
    if (ready) g_file_set_contents(ready, "", 0, NULL);
  }
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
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
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), pages[i]);
  }
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(win);
  gtk_main();
  return 0;
}
