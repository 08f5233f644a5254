#include "platform/shell_platform.h"

namespace zelvik::platform {

std::shared_ptr<ShellPlatform> headless_shell_platform() {
  auto s = std::make_shared<ShellPlatform>();
  s->elevation = make_system_elevation();
  s->processes = make_system_processes();
  s->process_tools = make_system_process_tools();
  s->flag_files = make_system_flag_files();
  return s;
}

} // namespace zelvik::platform
