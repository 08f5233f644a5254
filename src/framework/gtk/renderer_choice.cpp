#include "framework/gtk/renderer_choice.h"

#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace zelvik::fw::gtk {

bool has_usable_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) != 0)
      continue;
    const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

std::optional<std::string> dmabuf_renderer_override(const char* user_value,
                                                    const std::filesystem::path& dri_dir) {
  if (user_value || has_usable_render_node(dri_dir))
    return std::nullopt;
  return "1";
}

void choose_web_renderer(const std::filesystem::path& dri_dir) {
  if (auto value = dmabuf_renderer_override(std::getenv(kDisableDmabufRendererVar), dri_dir))
    ::setenv(kDisableDmabufRendererVar, value->c_str(), 0);
}

} // namespace zelvik::fw::gtk
