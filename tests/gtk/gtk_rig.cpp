/*
 * Pumps the default GTK main loop for the tests and finds the toplevel window whose direct child
 * is a web view.
 */
#include "gtk_rig.h"

#include <chrono>

namespace zelvik::test {

bool pump_until(const std::function<bool()>& done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The blocking iteration below returns only when something happens; this 20 ms tick makes sure
  // that done and the time limit are checked again even when GTK is idle.
  guint wake = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < guard)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(wake);
  return done();
}

WebKitWebView* find_view(GtkWidget* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

GtkWindow* find_window() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (find_view(GTK_WIDGET(l->data)))
      found = GTK_WINDOW(l->data);
  // Frees the list alone; the windows in it are not owned here.
  g_list_free(all);
  return found;
}

} // namespace zelvik::test
