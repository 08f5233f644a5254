/*
 * Registers the page command that checks its url argument, passes it to the opener and answers
 * once on each path.
 */
#include "framework/opener_command.h"

#include <utility>

namespace zelvik::fw {

void register_opener_command(Bridge& bridge, std::shared_ptr<platform::Opener> opener) {
  // The closure shares ownership, so the opener lives at least as long as it does.
  bridge.add_plugin_command("plugin:opener|open_url", [opener = std::move(opener)](Call& call) {
    auto url = call.args.find("url");
    if (url == call.args.end() || !url->is_string()) {
      call.reply->err(OJson("plugin:opener|open_url is missing the text argument url"));
      return;
    }
    if (auto opened = opener->open_url(url->get_ref<const std::string&>()); !opened) {
      call.reply->err(OJson(opened.error()));
      return;
    }
    call.reply->ok(nullptr);
  });
}

} // namespace zelvik::fw
