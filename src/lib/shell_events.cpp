#include "lib/shell_events.h"

#include "core/core_manager.h"
#include "lib/deep_links.h"
#include "platform/shell_platform.h"
#include "telegram/relay.h"

#include <cstdio>
#include <future>
#include <thread>

namespace zelvik::lib {

void request_quit(fw::Application& app) {
  app.state<fw::Flags>().quitting.exchange(true);
  app.exit(0);
}

void on_tray_menu_event(fw::Application& app, const std::string& id) {
  if (id == "show") {
    show_main_window(app);
  } else if (id == "quit") {
    request_quit(app);
  } else if (id == "toggle") {
    app.emit("tray-toggle", nullptr);
  }
}

bool shows_window(const platform::TrayIconEvent& e) {
  return e.kind == platform::TrayEventKind::Click && e.button == platform::MouseButton::Left &&
         e.state == platform::ButtonState::Up;
}

void on_tray_icon_event(fw::Application& app, const platform::TrayIconEvent& e) {
  if (shows_window(e))
    show_main_window(app);
}

CloseAction close_action(const fw::Flags& flags) {
  return flags.close_to_tray.load() && !flags.quitting.load() ? CloseAction::Hide
                                                              : CloseAction::Close;
}

void on_close_requested(fw::Application& app) {
  if (close_action(app.state<fw::Flags>()) == CloseAction::Hide) {
    if (auto w = app.window("main"))
      w->hide();
    return;
  }
  app.exit(0);
}

void on_notification_click(fw::Application& app) {
  show_main_window(app);
  app.emit("notification-click", nullptr);
}

namespace {

// Runs `fn` on a thread of its own and waits up to `bound`. The thread holds what it needs, so
// one that overruns may go on safely while the process ends; a step left behind may then fail
// (its wait on the runtime breaks once the runtime is gone), and that failure ends only the step.
bool run_bounded(const char* what, std::function<void()> fn, std::chrono::milliseconds bound) {
  if (!fn)
    return true;
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([fn = std::move(fn), done] {
    try {
      fn();
    } catch (...) {
    }
    done->set_value();
  }).detach();
  if (finished.wait_for(bound) == std::future_status::ready)
    return true;
  std::fprintf(stderr, "zelvik-vpn: %s did not finish within %lld ms; exiting without it\n", what,
               static_cast<long long>(bound.count()));
  return false;
}

} // namespace

void run_exit(const fw::Flags& flags, const ExitSteps& steps, std::chrono::milliseconds bound) {
  run_bounded("the relay shutdown", steps.relay_shutdown, bound);
  if (!flags.relaunching.load())
    run_bounded("the core stop", steps.core_stop, bound);
}

ExitSteps exit_steps(fw::Application& app) {
  ExitSteps steps;
  auto core = app.try_state<core::CoreManager>();
  if (auto relay = app.try_state<telegram::Relay>())
    steps.relay_shutdown = [relay] { relay->shutdown(); };
  else if (core)
    steps.relay_shutdown = [core] { core->relay_sink()->publish(core::RelayRoute::paused()); };
  if (core)
    steps.core_stop = [core] { core->close(); };
  return steps;
}

void on_exit(fw::Application& app) {
  auto shell = app.try_state<platform::ShellPlatform>();
  run_exit(app.state<fw::Flags>(), exit_steps(app),
           shell ? shell->exit_bound : std::chrono::milliseconds(5000));
}

} // namespace zelvik::lib
