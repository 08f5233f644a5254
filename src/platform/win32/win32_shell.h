#pragma once
// The Windows pieces of the shell: the tray through the shell notification area, notifications as
// balloons of that same icon, and the executable picker through the common dialog. Create them on
// the UI thread, the one that runs the message loop (GetMessageW / DispatchMessageW): the tray's
// hidden window belongs to that thread and every callback runs there.
#include "platform/file_dialog.h"
#include "platform/notifications.h"
#include "platform/tray.h"

#include <functional>
#include <memory>
#include <string>

namespace zelvik::platform {

std::shared_ptr<TrayHost> make_win32_tray_host();

// Shows a balloon through the icon the host made last; fails when it has made none yet.
// `on_click` runs on the UI thread when the user clicks that balloon.
Status show_tray_balloon(TrayHost& host, const std::string& title, const std::string& body,
                         std::function<void()> on_click);

// Notifications through the host's icon; `on_click` runs on the UI thread on a balloon click.
std::shared_ptr<Notifier> make_win32_notifier(std::shared_ptr<TrayHost> tray,
                                              std::function<void()> on_click);

// `owner` answers the window that owns the dialog (an HWND, or null for none) when it opens.
std::shared_ptr<ExecutableDialog> make_win32_executable_dialog(std::function<void*()> owner);

} // namespace zelvik::platform
