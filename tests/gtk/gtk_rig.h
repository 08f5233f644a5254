#pragma once
// What the tests of the real GTK window share: running the GTK loop until something holds, and
// finding the window under test among GTK's toplevels.
#include <functional>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zelvik::test {

// Runs the GTK loop until `done` holds. The guard only turns a hang into a failure; nothing here
// depends on how long anything takes.
bool pump_until(const std::function<bool()>& done);

// The web view a toplevel holds, or null.
WebKitWebView* find_view(GtkWidget* window);

// The newest toplevel that holds a web view: the window under test.
GtkWindow* find_window();

} // namespace zelvik::test
