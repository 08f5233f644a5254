/*
 * Probes for a GPU render node and, when none opens, sets the WebKitGTK variables that move page
 * painting to the CPU.
 */
#include "framework/gtk/renderer_choice.h"

#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace zelvik::fw::gtk {

bool has_usable_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // A missing or unreadable directory sets ec and ends the loop, which counts as having no GPU.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) != 0)
      continue;
    // Being listed is not enough: a renderD128 that this user may not open is passed over.
    const int fd = ::open(it->path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

std::vector<std::pair<std::string, std::string>>
software_rendering_overrides(const std::function<const char*(const char*)>& user_value,
                             const std::filesystem::path& dri_dir) {
  std::vector<std::pair<std::string, std::string>> out;
  if (has_usable_render_node(dri_dir))
    return out;
  for (const char* name : {kDisableDmabufRendererVar, kDisableCompositingVar, kCpuPaintingVar}) {
    // Only null means unset, so an empty value counts as the user's choice.
    if (!user_value(name))
      out.emplace_back(name, "1");
  }
  return out;
}

void choose_web_renderer(const std::filesystem::path& dri_dir) {
  for (const auto& [name, value] :
       software_rendering_overrides([](const char* name) { return std::getenv(name); }, dri_dir))
    ::setenv(name.c_str(), value.c_str(), 0);
}

} // namespace zelvik::fw::gtk
