#include "lib/desktop_plugins.h"

#include "platform/shell_platform.h"

namespace zelvik::lib {

namespace {

void answer(fw::Call& call, const Status& s) {
  if (s)
    call.reply->ok(nullptr);
  else
    call.reply->err(OJson(s.error()));
}

std::shared_ptr<platform::DesktopIntegration> desktop_of(fw::Application& app) {
  auto shell = app.try_state<platform::ShellPlatform>();
  return shell ? shell->desktop : nullptr;
}

std::optional<std::string> text_arg(const fw::Call& call, const char* key) {
  auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

} // namespace

void register_desktop_plugin_commands(fw::Application& app) {
  auto& bridge = app.bridge();
  bridge.add_plugin_command("plugin:autostart|is_enabled", [&app](fw::Call& call) {
    auto d = desktop_of(app);
    if (!d)
      return call.reply->err(OJson("no login start on this host")), void();
    auto on = d->autostart_enabled();
    if (on)
      call.reply->ok(*on);
    else
      call.reply->err(OJson(on.error()));
  });
  bridge.add_plugin_command("plugin:autostart|enable", [&app](fw::Call& call) {
    auto d = desktop_of(app);
    answer(call, d ? d->enable_autostart() : Status(fail("no login start on this host")));
  });
  bridge.add_plugin_command("plugin:autostart|disable", [&app](fw::Call& call) {
    auto d = desktop_of(app);
    answer(call, d ? d->disable_autostart() : Status(fail("no login start on this host")));
  });
  bridge.add_plugin_command("plugin:notification|is_permission_granted",
                            [](fw::Call& call) { call.reply->ok(true); });
  bridge.add_plugin_command("plugin:notification|request_permission",
                            [](fw::Call& call) { call.reply->ok("granted"); });
  bridge.add_plugin_command("plugin:notification|notify", [&app](fw::Call& call) {
    auto shell = app.try_state<platform::ShellPlatform>();
    auto title = text_arg(call, "title");
    auto body = text_arg(call, "body");
    if (!title)
      return call.reply->err(OJson("plugin:notification|notify needs the text title")), void();
    if (!shell || !shell->notifier)
      return call.reply->err(OJson("no notifications on this host")), void();
    answer(call, shell->notifier->notify(*title, body.value_or("")));
  });
}

} // namespace zelvik::lib
