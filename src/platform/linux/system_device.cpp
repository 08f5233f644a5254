#include "platform/linux/system_device.h"

#include "util/text.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <sys/utsname.h>
#include <unistd.h>

namespace zelvik::platform::linux_impl {

std::optional<std::string> SystemDevice::machine_id() {
  // A file that is absent or holds only white space (an image not yet booted) does not count.
  for (const auto& path : machine_id_files_) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad() && util::is_valid_utf8(text) && !util::trim_white_space(text).empty())
      return text;
  }
  return std::nullopt;
}

std::optional<std::string> SystemDevice::host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
    return std::nullopt;
  return util::utf8_lossy(name);
}

std::optional<std::string> SystemDevice::os_version() {
  utsname u{};
  if (uname(&u) != 0)
    return std::nullopt;
  return util::utf8_lossy(u.release);
}

} // namespace zelvik::platform::linux_impl

namespace zelvik::platform {
std::unique_ptr<Device> make_system_device() {
  return std::make_unique<linux_impl::SystemDevice>();
}
} // namespace zelvik::platform
