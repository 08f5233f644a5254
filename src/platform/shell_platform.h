#pragma once
// The system pieces the application shell works through (set-up, tray, window and exit events,
// shell commands, pickers), registered once as a managed record so that every handler reaches the
// same ones. The client fills it with the system's pieces; the dev host and tests leave the
// desktop pieces null (no tray, no .desktop files, no notifications, no dialog).
#include "platform/desktop_integration.h"
#include "platform/elevation.h"
#include "platform/file_dialog.h"
#include "platform/flag_file.h"
#include "platform/notifications.h"
#include "platform/process.h"
#include "platform/process_tools.h"
#include "platform/system_proxy.h"
#include "platform/tray.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zelvik::platform {

// Where a notification click goes: the notifier is made before the set-up wires the handler.
class NotificationClicks {
public:
  void set(std::function<void()> handler) {
    std::lock_guard lk(m_);
    handler_ = std::move(handler);
  }
  void fire() {
    std::function<void()> h;
    {
      std::lock_guard lk(m_);
      h = handler_;
    }
    if (h)
      h();
  }

private:
  std::mutex m_;
  std::function<void()> handler_;
};

struct ShellPlatform {
  std::shared_ptr<Elevation> elevation;
  std::shared_ptr<Processes> processes;
  std::shared_ptr<ProcessTools> process_tools;
  std::shared_ptr<FlagFiles> flag_files;
  // The store the crash repair restores; null: the core manager's own.
  std::shared_ptr<SystemProxyStore> proxy_store;
  std::shared_ptr<TrayHost> tray;              // null: no tray
  std::shared_ptr<DesktopIntegration> desktop; // null: no scheme handler, no autostart
  std::shared_ptr<Notifier> notifier;          // null: notifications fail
  std::shared_ptr<ExecutableDialog> dialog;    // null: choose_executable fails
  std::shared_ptr<NotificationClicks> clicks = std::make_shared<NotificationClicks>();
  // The packaging step's installer kind: the one kind that may update itself admits the updater
  // ("nsis" on Windows; on Linux "prefix", from the marker `cmake --install` writes beside the
  // program). Empty: filled from that marker at assembly; a build tree has none.
  std::string installer_kind;
  // Each of the two exit steps (relay shutdown, core stop) is waited for at most this long.
  std::chrono::milliseconds exit_bound{5000};
};

// The headless pieces: the system's elevation, processes, /proc tools and flag files, nothing of
// the desktop.
std::shared_ptr<ShellPlatform> headless_shell_platform();

} // namespace zelvik::platform
