#include "lib/deep_links.h"

#include "platform/elevation_args.h"
#include "import_windows/import_link.h"
#include "framework/app_flags.h"
#include "util/text.h"

namespace zelvik::lib {

bool DeepLinkPlugin::is_scheme_url(std::string_view text) const {
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f)
      return false;
  for (const auto& s : schemes_) {
    if (text.size() > s.size() && text[s.size()] == ':' &&
        util::equal_ascii_fold(text.substr(0, s.size()), s))
      return true;
  }
  return false;
}

bool DeepLinkPlugin::handle_args(const std::vector<std::string>& args) {
  if (args.size() != 2 || !util::is_valid_utf8(args[1]) || !is_scheme_url(args[1]))
    return false;
  std::vector<std::function<void(const std::string&)>> listeners;
  {
    std::lock_guard lk(m_);
    current_ = std::vector<std::string>{args[1]};
    listeners = listeners_;
  }
  const std::string payload = Json::array({args[1]}).dump();
  for (const auto& l : listeners)
    l(payload);
  return true;
}

std::optional<std::vector<std::string>> DeepLinkPlugin::current() const {
  std::lock_guard lk(m_);
  return current_;
}

void DeepLinkPlugin::listen(std::function<void(const std::string&)> listener) {
  std::lock_guard lk(m_);
  listeners_.push_back(std::move(listener));
}

void show_main_window(fw::Application& app) {
  auto w = app.window("main");
  if (!w)
    return;
  w->show();
  w->unminimize();
  w->set_focus();
}

void queue_pending_link(fw::Application& app, const std::vector<std::string>& links) {
  const std::string* chosen = nullptr;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    if (it->size() <= kMaxQueuedLinkBytes) {
      chosen = &*it;
      break;
    }
  }
  if (!chosen)
    return;
  app.state<fw::Flags>().queue_pending_link(*chosen);
  app.emit("deep-link", nullptr);
  show_main_window(app);
}

void on_second_instance(fw::Application& app, const std::vector<std::string>& args,
                        const std::string&) {
  if (auto plugin = app.try_state<DeepLinkPlugin>())
    plugin->handle_args(args);
  if (args.size() == 3) {
    std::string_view option = args[2];
    if (option.starts_with(platform::kElevationParentOption) &&
        util::parse_u32(option.substr(platform::kElevationParentOption.size())) &&
        import_windows::is_import_link(args[1], app.config())) {
      queue_pending_link(app, {args[1]});
      return;
    }
  }
  show_main_window(app);
}

void handle_new_url_payload(fw::Application& app, const std::string& payload) {
  auto j = Json::parse(payload, nullptr, false);
  if (!j.is_array())
    return;
  std::vector<std::string> links;
  for (const auto& v : j) {
    if (!v.is_string())
      return;
    links.push_back(v.get<std::string>());
  }
  queue_pending_link(app, links);
}

void on_open_url(fw::Application& app) {
  if (auto plugin = app.try_state<DeepLinkPlugin>())
    plugin->listen([&app](const std::string& payload) { handle_new_url_payload(app, payload); });
}

void register_deep_link_commands(fw::Application& app) {
  app.bridge().add_plugin_command("plugin:deep-link|get_current", [&app](fw::Call& call) {
    auto plugin = app.try_state<DeepLinkPlugin>();
    auto links = plugin ? plugin->current() : std::nullopt;
    call.reply->ok(links ? OJson(*links) : OJson(nullptr));
  });
}

} // namespace zelvik::lib
