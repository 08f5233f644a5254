// zelvik-shell-shot: the client of the test profile; once its page has loaded and drawn, the tray
// menu (the same GtkMenu the tray icon carries) is opened over the window and the whole screen is
// saved as PNG to $ZELVIK_SHOT_OUT; then the client quits.
#include "lib/gtk/gtk_client.h"
#include "lib/shell_events.h"
#include "platform/linux/gtk/gtk_shell.h"

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

using namespace zelvik;

namespace {

fw::Application* g_app = nullptr;

GtkWidget* main_toplevel() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child))
      found = GTK_WIDGET(l->data);
  }
  g_list_free(all);
  return found;
}

gboolean save_and_quit(gpointer) {
  const char* out = std::getenv("ZELVIK_SHOT_OUT");
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  int code = 1;
  if (shot && out && gdk_pixbuf_save(shot, out, "png", nullptr, nullptr)) {
    std::printf("%s\n", out);
    code = 0;
  }
  if (shot)
    g_object_unref(shot);
  g_app->exit(code);
  return G_SOURCE_REMOVE;
}

gboolean open_menu(gpointer) {
  auto tray = g_app->try_state<lib::TrayHandles>();
  GtkWidget* window = main_toplevel();
  auto* menu =
      tray ? static_cast<GtkWidget*>(platform::gtk_tray_menu_widget(*tray->icon)) : nullptr;
  if (menu && window) {
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window), &w, &h);
    GdkRectangle at{w - 260, 40, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(window), &at,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  }
  g_timeout_add(700, save_and_quit, nullptr);
  return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
  lib::GtkClientHooks hooks;
  hooks.after_setup = [](fw::Application& app, fw::gtk::WebViewWindow&) {
    g_app = &app;
    // The page draws within a few seconds of start; this is a picture, not a test.
    g_timeout_add(4000, open_menu, nullptr);
  };
  return lib::run_gtk_client(argc, argv, hooks);
}
