#pragma once
// What the user does outside the page: the tray icon and its menu, closing the window, clicking a
// notification, and the end of the application. All run on the UI thread.
#include "framework/application.h"
#include "framework/app_flags.h"
#include "platform/tray.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace zelvik::lib {

// The tray icon "main" with its items "toggle", "show", "quit"; registered by the set-up step.
struct TrayHandles {
  std::shared_ptr<platform::TrayIcon> icon;
  std::vector<std::string> items = {"toggle", "show", "quit"};
};

// What the tray's "quit", quit_app and the signals that end a session (SIGTERM, SIGINT, SIGHUP)
// all do: set `quitting` and ask for exit 0. The host then runs on_exit.
void request_quit(fw::Application& app);

// "show" shows the window, "quit" sets `quitting` and asks for exit 0, "toggle" emits
// "tray-toggle" (null); other ids do nothing.
void on_tray_menu_event(fw::Application& app, const std::string& id);

// Only a left click, released, shows the window.
bool shows_window(const platform::TrayIconEvent& e);
void on_tray_icon_event(fw::Application& app, const platform::TrayIconEvent& e);

// A close request: with close-to-tray on and not quitting the window hides (the close is
// cancelled); otherwise the window closes and, being the only one, ends the loop (exit 0).
enum class CloseAction { Hide, Close };
CloseAction close_action(const fw::Flags& flags);
void on_close_requested(fw::Application& app);

// Shows the window and emits "notification-click" (null).
void on_notification_click(fw::Application& app);

// The exit steps: the relay shutdown always first, then the core stop unless `relaunching` is set
// (core.pid and sysproxy.on then stay for the elevated copy). Each is waited for at most `bound`;
// one that overruns is logged and left behind so that quitting never hangs.
struct ExitSteps {
  std::function<void()> relay_shutdown;
  std::function<void()> core_stop;
};
void run_exit(const fw::Flags& flags, const ExitSteps& steps, std::chrono::milliseconds bound);

// The application's exit steps: Relay::shutdown (the route set to paused, the running relay
// stopped) and CoreManager::stop.
ExitSteps exit_steps(fw::Application& app);
void on_exit(fw::Application& app);

} // namespace zelvik::lib
