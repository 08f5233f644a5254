/*
 * Hands a link to the desktop's default handler for its scheme, but only after is_openable_url has
 * accepted it, so a refused link never reaches GIO. A failed launch comes back as an error with
 * GLib's message.
 */
#include "platform/opener.h"

#include <gio/gio.h>
#include <string>

namespace zelvik::platform {

namespace {

class GioOpener : public Opener {
public:
  Status open_url(std::string_view url) override {
    if (!is_openable_url(url))
      return fail("link refused: only https and tg links are opened");
    std::string u(url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "no handler";
      g_clear_error(&error);
      return fail("cannot open link: " + message);
    }
    return {};
  }
};

} // namespace

std::shared_ptr<Opener> make_system_opener() {
  return std::make_shared<GioOpener>();
}

} // namespace zelvik::platform
