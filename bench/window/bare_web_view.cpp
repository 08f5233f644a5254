// The reference for the client's exec-to-painted figure: the least a WebKitGTK program does to
// show a page. One window of the client's size and background, one web view, a one-line page, and
// the client's choice of renderer (so both run under the same switches). It runs until it is
// stopped; bench/window_first_paint watches the screen.
#include "framework/gtk/renderer_choice.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;height:100vh;display:flex;align-items:center;"
    "justify-content:center;background:#0b1020;color:#f5c542;font:24px sans-serif\">"
    "Zelvik bare web view</body></html>";

void quit(GtkWidget*, gpointer) {
  gtk_main_quit();
}

} // namespace

int main(int argc, char** argv) {
  zelvik::fw::gtk::choose_web_renderer();
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1040, 680);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://127.0.0.1/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
