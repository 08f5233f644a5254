#include "lib/shell_platform.h"

namespace zelvik::lib {

std::shared_ptr<ShellPlatform> headless_shell_platform() {
  auto s = std::make_shared<ShellPlatform>();
  s->elevation = platform::make_system_elevation();
  s->processes = platform::make_system_processes();
  s->process_tools = platform::make_system_process_tools();
  s->flag_files = platform::make_system_flag_files();
  return s;
}

} // namespace zelvik::lib
