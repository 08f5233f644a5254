/*
 * Shows a message as a modal GTK dialog in the centre of the screen and blocks in gtk_dialog_run
 * until the user closes it.
 */
#include "platform/linux/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>
#include <string>

namespace zelvik::platform {

namespace {

class GtkDialogs : public Dialogs {
public:
  void message_box(std::string_view text, std::string_view caption) override {
    std::string t(text), c(caption);
    // The text goes in through "%s" so that a percent sign in it is not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", t.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), c.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
};

} // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs() {
  return std::make_unique<GtkDialogs>();
}

} // namespace zelvik::platform
