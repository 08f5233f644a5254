#include "lib/setup.h"

#include "core/core_manager.h"
#include "lib/deep_links.h"
#include "platform/elevation_args.h"
#include "framework/app_flags.h"
#include "lib/shell_commands.h"
#include "lib/shell_events.h"
#include "lib/tray_icons.h"
#include "update/prefix_install.h"
#include "update/service_updater.h"
#include "update/update_commands.h"
#include "update/updates_record.h"
#include "proxy/system_proxy.h"
#include "util/text.h"

#include <boost/asio/post.hpp>
#include <fstream>
#include <sstream>
#include <system_error>

namespace zelvik::lib {

namespace fs = std::filesystem;

AdminLaunch admin_at_launch_step(fw::Application& app, platform::ShellPlatform& shell, bool elevated) {
  if (elevated)
    return AdminLaunch::NotWanted;
  auto on = read_admin_at_launch(app, *shell.flag_files);
  if (!on || !*on)
    return AdminLaunch::NotWanted;
  auto exe = shell.processes->current_executable();
  if (!exe)
    return AdminLaunch::Declined; // "Запуск от имени администратора отменён", dropped
  auto args = platform::admin_at_launch_arguments(app.args, shell.processes->current_pid());
  if (!shell.elevation->launch_elevated(*exe, args))
    return AdminLaunch::Declined; // the refusal text is dropped: start normally
  app.state<fw::Flags>().relaunching.exchange(true);
  app.exit(0);
  return AdminLaunch::Relaunched;
}

void remove_orphaned_core(const std::optional<fs::path>& pid_path, platform::ProcessTools& tools) {
  if (!pid_path)
    return;
  std::ifstream in(*pid_path, std::ios::binary);
  if (!in)
    return;
  std::stringstream buf;
  buf << in.rdbuf();
  in.close();
  std::string text(util::trim_white_space(buf.str()));
  std::error_code ec;
  fs::remove(*pid_path, ec);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return;
  auto pid = util::parse_u32(text);
  if (!pid)
    return;
  tools.kill_if_core(*pid);
}

bool is_probe_file_name(std::string_view name) {
  if (!util::is_valid_utf8(name) || name.size() < 11 || !name.starts_with("probe-") ||
      !name.ends_with(".json"))
    return false;
  std::string_view port = name.substr(6, name.size() - 6 - 5);
  if (port.starts_with('+'))
    port.remove_prefix(1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  auto v = util::parse_u32(port);
  return v && *v <= 65535;
}

void remove_stale_runtime_files(const std::optional<fs::path>& data_dir) {
  if (!data_dir)
    return;
  std::error_code ec;
  fs::remove(*data_dir / "runtime" / "config.json", ec);
  fs::directory_iterator it(*data_dir / "runtime" / "probe", ec);
  if (ec)
    return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      return;
    if (is_probe_file_name(it->path().filename().string())) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

std::vector<platform::TrayMenuEntry> tray_menu() {
  return {{"toggle", "Подключиться", false},
          {"show", "Открыть Zelvik VPN", false},
          {"", "", true},
          {"quit", "Выход", false}};
}

Status install_tray(fw::Application& app, platform::ShellPlatform& shell) {
  platform::TraySpec spec;
  spec.id = "main";
  auto png = tray_icon_png(false);
  spec.icon_png.assign(png.begin(), png.end());
  spec.tooltip = "Zelvik VPN";
  spec.menu = tray_menu();
  spec.menu_on_left_click = false;
  spec.on_menu = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  spec.on_icon = [&app](const platform::TrayIconEvent& e) { on_tray_icon_event(app, e); };
  ZV_TRY(auto icon, shell.tray->create(spec));
  auto handles = std::make_shared<TrayHandles>();
  handles->icon = std::move(icon);
  app.manage(std::move(handles));
  return {};
}

bool updater_allowed(const Json& config, std::string_view installer_kind) {
  auto section = config.find("updater");
  if (section == config.end() || !section->is_object())
    return false;
  auto key = section->find("pubkey");
  if (key == section->end() || !key->is_string() ||
      util::trim_white_space(key->get_ref<const std::string&>()).empty())
    return false;
  auto endpoints = section->find("endpoints");
  if (endpoints == section->end() || !endpoints->is_array() || endpoints->empty())
    return false;
  return installer_kind == update::kSelfUpdatingInstallKind;
}

void updater_step(fw::Application& app, const platform::ShellPlatform& shell) {
  std::shared_ptr<update::UpdaterBackend> updater;
  if (updater_allowed(app.config().raw, shell.installer_kind)) {
    updater = update::make_service_updater(app);
    // The tree an install replaced is kept until the program it started runs: this one, maybe.
    boost::asio::post(app.runtime().blocking(), [tree = app.paths().executable.parent_path()] {
      update::remove_old_trees(tree);
    });
  }
  app.manage(std::make_shared<update::Updates>(updater != nullptr, std::move(updater)));
}

void deep_link_step(fw::Application& app, platform::ShellPlatform& shell, bool elevated) {
  auto plugin = app.try_state<DeepLinkPlugin>();
  if (!plugin)
    return;
  if (shell.desktop)
    for (const auto& scheme : plugin->schemes())
      (void)shell.desktop->register_scheme(scheme); // a desktop without handlers still runs
  if (elevated && platform::parse_elevation_parent(app.args, shell.processes->current_pid())) {
    std::vector<std::string> without_option(app.args.begin(), app.args.end() - 1);
    plugin->handle_args(without_option);
  }
  if (auto links = plugin->current(); links && !links->empty())
    queue_pending_link(app, *links);
  on_open_url(app);
  shell.clicks->set([&app] { on_notification_click(app); });
}

bool consume_update_marker(const std::optional<fs::path>& marker) {
  if (!marker)
    return false;
  std::error_code ec;
  return fs::remove(*marker, ec) && !ec;
}

WindowStart window_start(std::span<const std::string> args, bool after_update) {
  for (const auto& a : args) {
    if (a == kMinimizedArg)
      return after_update ? WindowStart::Show : WindowStart::Hidden;
  }
  return WindowStart::Show;
}

void repair_after_crash(fw::Application& app) {
  auto& shell = app.state<platform::ShellPlatform>();
  auto core = app.try_state<core::CoreManager>();
  remove_orphaned_core(core ? core->core_pid_path() : std::nullopt, *shell.process_tools);

  std::optional<fs::path> data;
  if (!app.paths().data.empty())
    data = app.paths().data;
  remove_stale_runtime_files(data);

  auto store = shell.proxy_store;
  if (!store && core)
    store = core->environment().proxy_store;
  if (store)
    proxy::restore_system_proxy_if_marked(data, *store);
}

Status run_setup(fw::Application& app) {
  auto& shell = app.state<platform::ShellPlatform>();
  const bool elevated = shell.elevation->is_elevated();

  if (admin_at_launch_step(app, shell, elevated) == AdminLaunch::Relaunched)
    return {};

  repair_after_crash(app);

  if (shell.tray)
    ZV_TRY_VOID(install_tray(app, shell));

  updater_step(app, shell);

  deep_link_step(app, shell, elevated);

  bool after_update = consume_update_marker(update::update_restart_path(app));
  if (window_start(app.args, after_update) == WindowStart::Show)
    show_main_window(app);
  return {};
}

} // namespace zelvik::lib
