#pragma once
// The blocking sequence that turns a run configuration into a running, verified core: mode and
// port checks, the components on disk, the configuration rewrites, the spawn with the
// configuration on standard input, the readiness waits, the TUN route check, the connectivity
// check, the system proxy and the exit watcher. Every failure answers one CommandError.
#include "core/command_error.h"
#include "core/core_manager.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::core {

// The modes a start knows: the core as a local proxy, the core with a TUN device, and the TUN
// start that the DPI mode shares. The page's text is parsed once, when the command reads its
// arguments; any other text is refused there and nothing starts.
enum class StartMode { Proxy, Tun, Dpi };
std::optional<StartMode> parse_start_mode(std::string_view text);
// "proxy", "tun", "dpi": what core_status answers.
std::string_view mode_name(StartMode mode);

struct StartRequest {
  std::string config;
  std::uint16_t socks_port = 0;
  StartMode mode = StartMode::Proxy;
  bool system_proxy = false;
  bool skip_check = false;
};

// A start whose environment lacks a piece the mode needs (the launcher; the route query in TUN
// modes; the resolver in mode tun) answers `internal` before it touches anything.
Result<CoreStatus, CommandError> start_core(CoreManager& manager, const StartRequest& request);

} // namespace zelvik::core
