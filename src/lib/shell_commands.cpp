#include "lib/shell_commands.h"

#include "app_picker/picker_commands.h"
#include "core/core_manager.h"
#include "platform/elevation_args.h"
#include "framework/app_flags.h"
#include "lib/shell_events.h"
#include "lib/tray_icons.h"

namespace zelvik::lib {

Result<TrayLabels> parse_tray_labels(const fw::CommandInput& in, std::string_view key) {
  ZV_TRY(const Json* obj, in.object(key));
  TrayLabels l;
  auto it = obj->find("connected");
  if (it == obj->end() || !it->is_boolean())
    return fail(in.invalid_argument(key, "missing or non-boolean field `connected`"));
  l.connected = it->get<bool>();
  for (auto [name, field] : {std::pair{"tooltip", &l.tooltip}, std::pair{"toggle", &l.toggle},
                             std::pair{"show", &l.show}, std::pair{"quit", &l.quit}}) {
    auto f = obj->find(name);
    if (f == obj->end() || !f->is_string())
      return fail(
          in.invalid_argument(key, std::string("missing or non-string field `") + name + "`"));
    *field = f->get<std::string>();
  }
  return l;
}

Status apply_tray_labels(TrayHandles& tray, const TrayLabels& labels) {
  if (!tray.icon)
    return fail("no tray icon");
  ZV_TRY_VOID(tray.icon->set_icon_png(tray_icon_png(labels.connected)));
  (void)tray.icon->set_tooltip(labels.tooltip); // a tooltip that does not take is harmless
  ZV_TRY_VOID(tray.icon->set_item_text("toggle", labels.toggle));
  ZV_TRY_VOID(tray.icon->set_item_text("show", labels.show));
  return tray.icon->set_item_text("quit", labels.quit);
}

std::optional<std::filesystem::path> admin_at_launch_path(const fw::Application& app) {
  if (app.paths().data.empty())
    return std::nullopt;
  return app.paths().data / kAdminFlagName;
}

Result<bool> read_admin_at_launch(const fw::Application& app, platform::FlagFiles& files) {
  auto path = admin_at_launch_path(app);
  if (!path)
    return fail("No application data directory");
  return files.exists(*path);
}

Status write_admin_at_launch(const fw::Application& app, platform::FlagFiles& files, bool enabled) {
  auto path = admin_at_launch_path(app);
  if (!path)
    return fail("No application data directory");
  return enabled ? files.create(*path) : files.remove(*path);
}

fw::Answer relaunch_as_admin(fw::Application& app, platform::ShellPlatform& shell) {
  auto exe = shell.processes->current_executable();
  if (!exe)
    return fw::failure(kRelaunchFailure);
  if (!shell.elevation->launch_elevated(*exe, platform::relaunch_arguments(shell.processes->current_pid())))
    return fw::failure(kRelaunchFailure);
  app.state<fw::Flags>().quitting.exchange(true);
  if (auto core = app.try_state<core::CoreManager>())
    core->close(); // this process is ending: no start may register a core after it
  app.exit(0);
  return fw::ok();
}

namespace {

using Prepared = Result<fw::Body>;

void add_sync(fw::CommandTable& table, std::string name,
              std::function<Prepared(const fw::CommandInput&)> prepare) {
  table.add({std::move(name), fw::Mode::Sync, fw::failure(), std::move(prepare)});
}

} // namespace

void register_shell_commands(fw::CommandTable& table) {
  add_sync(table, "set_tray", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto tray, in.state<TrayHandles>("tray"));
    ZV_TRY(auto labels, parse_tray_labels(in, "labels"));
    return fw::sync_body(
        [tray, labels] { return apply_tray_labels(*tray, labels) ? fw::ok() : fw::failure(kTrayFailure); });
  });
  add_sync(table, "take_pending_links", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto flags, in.state<fw::Flags>("flags"));
    return fw::sync_body([flags] { return fw::ok(OJson(flags->take_pending_links())); });
  });
  add_sync(table, "set_close_to_tray", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto flags, in.state<fw::Flags>("flags"));
    ZV_TRY(bool enabled, in.boolean("enabled"));
    return fw::sync_body([flags, enabled] {
      flags->close_to_tray.store(enabled);
      return fw::ok();
    });
  });
  add_sync(table, "quit_app", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto flags, in.state<fw::Flags>("flags"));
    return fw::sync_body([&app = in.app] {
      request_quit(app);
      return fw::ok();
    });
  });
  add_sync(table, "admin_at_launch", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto shell, in.state<platform::ShellPlatform>("shell"));
    return fw::sync_body([shell, &app = in.app] {
      auto on = read_admin_at_launch(app, *shell->flag_files);
      return on ? fw::ok(*on) : fw::failure(kReadLaunchFailure);
    });
  });
  add_sync(table, "set_admin_at_launch", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto shell, in.state<platform::ShellPlatform>("shell"));
    ZV_TRY(bool enabled, in.boolean("enabled"));
    return fw::sync_body([shell, enabled, &app = in.app] {
      return write_admin_at_launch(app, *shell->flag_files, enabled) ? fw::ok()
                                                                     : fw::failure(kSaveLaunchFailure);
    });
  });
  add_sync(table, "relaunch_as_admin", [](const fw::CommandInput& in) -> Prepared {
    ZV_TRY(auto shell, in.state<platform::ShellPlatform>("shell"));
    return fw::sync_body([shell, &app = in.app] { return relaunch_as_admin(app, *shell); });
  });
  app_picker::register_picker_commands(table);
}

} // namespace zelvik::lib
