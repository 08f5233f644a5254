#pragma once
// The blocking sequence that turns a run configuration into a running, verified core: mode and
// port checks, the components on disk, the configuration rewrites, the spawn with the
// configuration on standard input, the readiness waits, the TUN route check, the connectivity
// check, the system proxy and the exit watcher. Every failure answers one CommandError.
#include "core/command_error.h"
#include "core/core_manager.h"
#include "util/result.h"

#include <cstdint>
#include <string>

namespace zelvik::core {

struct StartRequest {
  std::string config;
  std::uint16_t socks_port = 0;
  std::string mode;
  bool system_proxy = false;
  bool skip_check = false;
};

Result<CoreStatus, CommandError> start_core(CoreManager& manager, const StartRequest& request);

} // namespace zelvik::core
