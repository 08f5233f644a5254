#pragma once
// The GTK pieces of the shell: the tray through AppIndicator, notifications through libnotify and
// the executable picker through GtkFileChooserNative. Create them after gtk_init, on the GTK
// thread.
#include "platform/file_dialog.h"
#include "platform/notifications.h"
#include "platform/tray.h"

#include <functional>
#include <memory>
#include <string>

namespace zelvik::platform {

// Runs `fn` on the GTK thread (from the default main context's loop).
void post_to_gtk(std::function<void()> fn);

// AppIndicator icons are files: the images go to `icon_dir` (created 0700 when missing).
std::shared_ptr<TrayHost> make_gtk_tray_host(std::string icon_dir);

// The GtkMenu behind a tray icon made by make_gtk_tray_host (for pictures of the menu), or null.
void* gtk_tray_menu_widget(TrayIcon& icon);

// `on_click` runs on the GTK thread when the body of one of our notifications is clicked.
std::shared_ptr<Notifier> make_libnotify_notifier(const std::string& app_name,
                                                  std::function<void()> on_click);

std::shared_ptr<ExecutableDialog> make_gtk_executable_dialog();

} // namespace zelvik::platform
