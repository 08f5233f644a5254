#include "lib/gtk/gtk_client.h"

#include "framework/app_config.h"
#include "framework/assets.h"
#include "framework/generated_context.h"
#include "framework/gtk/renderer_choice.h"
#include "framework/opener_command.h"
#include "framework/runtime.h"
#include "framework/window_commands.h"
#include "lib/assembly.h"
#include "lib/deep_links.h"
#include "lib/setup.h"
#include "lib/shell_events.h"
#include "platform/shell_platform.h"
#include "lib/startup.h"
#include "platform/app_paths.h"
#include "platform/desktop_integration.h"
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/instance_channel.h"
#include "platform/linux/gtk/gtk_dialogs.h"
#include "platform/linux/gtk/gtk_shell.h"
#include "platform/linux/session_bus.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/services.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelvik::lib {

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

[[noreturn]] void build_failed(const std::string& why) {
  std::fprintf(stderr, "error while building Zelvik VPN: %s\n", why.c_str());
  std::abort();
}

std::string current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

// The desktop pieces of this session.
std::shared_ptr<platform::ShellPlatform> desktop_shell(const fw::AppConfig& config,
                                             const fw::AppPaths& paths) {
  auto shell = platform::headless_shell_platform();
  auto icon_dir =
      platform::session_runtime_dir().value_or(paths.cache) / (config.identifier + "-tray");
  shell->tray = platform::make_gtk_tray_host(icon_dir.string());
  if (auto dirs = platform::user_xdg_dirs())
    shell->desktop = platform::make_desktop_integration(
        config.identifier, config.product_name, paths.executable.string(), *dirs, {kMinimizedArg});
  auto clicks = shell->clicks;
  shell->notifier =
      platform::make_libnotify_notifier(config.product_name, [clicks] { clicks->fire(); });
  shell->dialog = platform::make_gtk_executable_dialog();
  return shell;
}

// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) end the client as the tray's
// quit does: the loop ends and the exit steps run. Handled from the loop, while it runs.
class QuitOnSignals {
public:
  explicit QuitOnSignals(fw::Application& app) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      sources_.push_back(g_unix_signal_add(sig, &QuitOnSignals::on_signal, &app));
  }
  ~QuitOnSignals() {
    for (guint id : sources_)
      g_source_remove(id);
  }
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
  static gboolean on_signal(gpointer app) {
    request_quit(*static_cast<fw::Application*>(app));
    return G_SOURCE_CONTINUE;
  }
  std::vector<guint> sources_;
};

} // namespace

int run_gtk_client(int argc, char** argv, const GtkClientHooks& hooks) {
  std::vector<std::string> args(argv, argv + argc);

  std::optional<fw::AppConfig> config;
  build_context_or_exit([&]() -> Status {
    ZV_TRY(auto c, build_context());
    config = std::move(c);
    return {};
  });

  // Before GTK and the desktop libraries look for a session bus: none is ever started for us.
  platform::settle_session_bus("zelvik-vpn");
  fw::gtk::choose_web_renderer();
  const bool have_display = gtk_init_check(&argc, &argv);
  {
    auto elevation = platform::make_system_elevation();
    auto processes = platform::make_system_processes();
    auto dialogs = have_display ? platform::make_gtk_dialogs() : platform::make_console_dialogs();
    // No elevated-instance discovery on this system: the hand-off is not attempted; the
    // single-instance channel below carries links to a running instance of the same user.
    platform::StartupPlatform startup{*elevation, *processes, *dialogs, nullptr};
    if (decide_startup(args, *config, startup) == StartupDecision::Exit)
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
    if (!paths)
      build_failed(paths.error());
    paths->ca_file = hooks.ca_file;
    fw::Application app(*config, *paths, runtime);
    app.set_services(platform::system_services(config->identifier, paths->data));
    app.args = args;
    std::atomic<int> requested{0};
    std::atomic<bool> exit_asked{false};
    app.set_exit_handler([&requested, &exit_asked, loop](int code) {
      requested.store(code);
      exit_asked.store(true);
      g_main_loop_quit(loop); // safe from any thread
    });

    // One instance per user: a later start hands its arguments over and ends here.
    std::unique_ptr<platform::InstanceChannel> channel;
    if (auto runtime_dir = platform::session_runtime_dir()) {
      auto claim = platform::claim_single_instance(
          config->identifier, *runtime_dir, {args, current_dir()}, [&app](platform::SecondStart s) {
            platform::post_to_gtk(
                [&app, s = std::move(s)] { on_second_instance(app, s.args, s.cwd); });
          });
      if (!claim) {
        std::fprintf(stderr, "zelvik-vpn: single instance: %s\n", claim.error().c_str());
      } else if (!claim->primary) {
        g_main_loop_unref(loop);
        return 0;
      } else {
        channel = std::move(claim->primary);
      }
    } else {
      std::fprintf(stderr, "zelvik-vpn: no XDG_RUNTIME_DIR; not guarding against a second start\n");
    }

    assemble(app, {.gui = true, .shell = desktop_shell(*config, *paths), .telegram_upstream_port = 0, .core_executable = std::nullopt});
    QuitOnSignals quit_on_signals(app);
    fw::register_window_commands(app);
    auto opener = app.services()->opener;
    fw::register_opener_command(app.bridge(), opener);

    fw::gtk::WebViewOptions options;
    options.open_external = [opener](const std::string& url) {
      (void)opener->open_url(url); // best effort: a refused or failed link is dropped
    };
    auto window = fw::gtk::WebViewWindow::create(app, std::move(options));
    if (!window)
      build_failed(window.error());
    (*window)->set_close_handler([&app] { on_close_requested(app); });
    app.set_window(*window);
    app.mark_running();

    if (auto setup = run_setup(app); !setup)
      build_failed(setup.error());
    if (hooks.after_setup)
      hooks.after_setup(app, **window);

    if (!exit_asked.load())
      g_main_loop_run(loop);
    exit_code = requested.load();
    on_exit(app);
    channel.reset();
    (*window)->destroy();
    app.set_window(nullptr);
    runtime.shutdown();
  }
  g_main_loop_unref(loop);
  return exit_code;
}

} // namespace zelvik::lib
