// The program's popup menu as the toolkit shows it, for tests that choose from it.
#pragma once
#include <gtk/gtk.h>

// The popup menu on the screen, or nullptr.
inline GtkWidget* OpenPopupMenu() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = child;
  }
  g_list_free(tops);
  return found;
}
