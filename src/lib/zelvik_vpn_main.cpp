// zelvik-vpn: the client. Start-up order:
//   1. the generated context (configuration and embedded page) is built on a thread with an 8 MiB
//      stack; a failure prints one line and exits with 101;
//   2. an elevated relaunch waits for its parent; a non-elevated start carrying only an import
//      link hands it to a running elevated instance and ends with 0;
//   3. the application is assembled (managed state, commands) and its main window created;
//   4. the window is shown unless the start carries --minimized, and the GTK loop runs until the
//      application exits; its code is the process's exit code.
#include "framework/app_config.h"
#include "framework/application.h"
#include "framework/assets.h"
#include "framework/generated_context.h"
#include "framework/gtk/web_view_window.h"
#include "framework/opener_command.h"
#include "framework/runtime.h"
#include "framework/window_commands.h"
#include "lib/assembly.h"
#include "lib/shared_state.h"
#include "lib/startup.h"
#include "platform/app_paths.h"
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/linux/gtk/gtk_dialogs.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/services.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <vector>

using namespace zelvik;

namespace {

// The generated context: the configuration of this build, checked together with its page.
Result<fw::AppConfig> build_context() {
  ZV_TRY(auto config, fw::parse_app_config(generated::app_config_json()));
  const fw::EmbeddedAsset* page = fw::find_asset(config.window.url);
  if (!page)
    return fail("the embedded page has no " + config.window.url);
  ZV_TRY_VOID(fw::inflate_asset(*page));
  return config;
}

// The application's folders from the platform (for an elevated copy, the invoking user's).
Result<fw::AppPaths> app_paths(const std::string& identifier) {
  ZV_TRY(auto where, platform::system_app_locations(identifier));
  fw::AppPaths paths;
  paths.data = where.data;
  paths.cache = where.cache;
  paths.resources = where.resources;
  paths.executable = where.executable;
  return paths;
}

// What a close request does until the window-event handler takes it over: with close-to-tray set
// the window hides, otherwise the application ends.
void install_close_request(fw::Application& app, fw::gtk::WebViewWindow& window) {
  window.set_close_handler([&app, &window] {
    auto flags = app.try_state<lib::Flags>();
    if (flags && flags->close_to_tray.load() && !flags->quitting.load())
      window.hide();
    else
      app.exit(0);
  });
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);

  std::optional<fw::AppConfig> config;
  lib::build_context_or_exit([&]() -> Status {
    ZV_TRY(auto c, build_context());
    config = std::move(c);
    return {};
  });

  const bool have_display = gtk_init_check(&argc, &argv);
  {
    auto elevation = platform::make_system_elevation();
    auto processes = platform::make_system_processes();
    auto dialogs = have_display ? platform::make_gtk_dialogs() : platform::make_console_dialogs();
    // No instance discovery on this system yet: the hand-off is not attempted.
    lib::StartupPlatform startup{*elevation, *processes, *dialogs, nullptr};
    if (lib::decide_startup(args, *config, startup) == lib::StartupDecision::Exit)
      return 0;
  }
  if (!have_display) {
    std::fprintf(stderr, "zelvik-vpn: no display to show the window on\n");
    return 1;
  }

  int exit_code = 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  {
    fw::Runtime runtime(2, 4);
    auto paths = app_paths(config->identifier);
    if (!paths) {
      std::fprintf(stderr, "error while building Zelvik VPN: %s\n", paths.error().c_str());
      std::abort();
    }
    fw::Application app(*config, *paths, runtime);
    app.set_services(platform::system_services(config->identifier, paths->data));
    app.args = args;
    std::atomic<int> requested{0};
    app.set_exit_handler([&requested, loop](int code) {
      requested.store(code);
      g_main_loop_quit(loop); // safe from any thread
    });

    lib::assemble(app, {.gui = true});
    fw::register_window_commands(app);
    auto opener = platform::make_system_opener();
    fw::register_opener_command(app.bridge(), opener);

    fw::gtk::WebViewOptions options;
    options.open_external = [opener](const std::string& url) {
      (void)opener->open_url(url); // best effort: a refused or failed link is dropped
    };
    auto window = fw::gtk::WebViewWindow::create(app, std::move(options));
    if (!window) {
      std::fprintf(stderr, "error while building Zelvik VPN: %s\n", window.error().c_str());
      std::abort();
    }
    install_close_request(app, **window);
    app.set_window(*window);
    app.mark_running();

    // TODO: the set-up step decides whether the window shows; until then a login start
    // (--minimized) stays hidden.
    if (std::find(args.begin() + 1, args.end(), "--minimized") == args.end())
      (*window)->show();

    g_main_loop_run(loop);
    exit_code = requested.load();
    (*window)->destroy();
    app.set_window(nullptr);
    runtime.shutdown();
  }
  g_main_loop_unref(loop);
  return exit_code;
}
