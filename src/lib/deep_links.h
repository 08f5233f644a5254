#pragma once
// Import links reaching the page: from the first start's own arguments, from a later start
// (forwarded by the single-instance channel), from the scheme handler and from an elevated
// relaunch. All of them end in queue_pending_link, which keeps the newest link and tells the page
// ("deep-link", null payload); the page then calls take_pending_links.
#include "framework/application.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::lib {

inline constexpr std::size_t kMaxQueuedLinkBytes = 8192;

// The deep-link plug-in: the configured schemes, the current links and the listeners of its
// "deep-link://new-url" event (payload: a JSON array of the URLs as text).
class DeepLinkPlugin {
public:
  explicit DeepLinkPlugin(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  // When `args` holds exactly one argument after the program path and it is a URL of one of the
  // schemes: records it as the current link and tells the listeners. Answers whether it did.
  bool handle_args(const std::vector<std::string>& args);
  std::optional<std::vector<std::string>> current() const;
  void listen(std::function<void(const std::string& payload)> listener);
  const std::vector<std::string>& schemes() const { return schemes_; }

  // "<scheme>:" at the start, compared without regard to ASCII case, and no blanks or control
  // characters anywhere.
  bool is_scheme_url(std::string_view text) const;

private:
  std::vector<std::string> schemes_;
  mutable std::mutex m_;
  std::optional<std::vector<std::string>> current_;
  std::vector<std::function<void(const std::string&)>> listeners_;
};

// The newest link of `links` not longer than 8192 bytes becomes the only pending link, the page is
// told and the window comes to the front. Nothing at all happens when there is none.
void queue_pending_link(fw::Application& app, const std::vector<std::string>& links);

// Show, un-minimise, focus the window "main"; nothing when there is none.
void show_main_window(fw::Application& app);

// A later start of the program: its arguments (program path first) and working folder (unused).
void on_second_instance(fw::Application& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// Listens to the plug-in's new-URL event: a JSON array of texts goes to queue_pending_link, any
// other payload is ignored.
void on_open_url(fw::Application& app);
void handle_new_url_payload(fw::Application& app, const std::string& payload);

// "plugin:deep-link|get_current" -> the current links, or null when there are none.
void register_deep_link_commands(fw::Application& app);

} // namespace zelvik::lib
