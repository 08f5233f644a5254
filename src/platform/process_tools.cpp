#include "platform/process_tools.h"

#include "util/text.h"

namespace zelvik::platform {

std::string windows_system_tool(std::string_view system_root, std::string_view tool) {
  std::string out(system_root);
  while (!out.empty() && (out.back() == '\\' || out.back() == '/'))
    out.pop_back();
  out += "\\System32\\";
  out += tool;
  return out;
}

std::vector<std::string> tasklist_arguments(std::string_view pid) {
  return {"/FI", "PID eq " + std::string(pid), "/NH"};
}

std::vector<std::string> taskkill_arguments(std::string_view pid) {
  return {"/PID", std::string(pid), "/F"};
}

bool tasklist_names_core(std::string_view stdout_bytes) {
  return util::utf8_lossy(stdout_bytes).find("zelvik-core") != std::string::npos;
}

} // namespace zelvik::platform
