#pragma once
// The records the engine answers the page with: CommandError {code, message} and CoreStatus
// {running, mode, startedAt, warning}. The messages are the exact texts the user sees.
#include "framework/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelvik::core {

struct CommandError {
  std::string code;
  std::string message;
  bool operator==(const CommandError&) const = default;
};

OJson to_json(const CommandError& e);

struct CoreStatus {
  bool running = false;
  std::string mode;
  std::uint64_t started_at = 0;
  std::optional<std::string> warning;
  std::uint16_t port = 0; // carried in memory, never serialised
};

OJson to_json(const CoreStatus& s);

// Every failure of a start, by cause.
namespace errors {
CommandError mode_busy();
CommandError need_admin();
CommandError tun_settings_unreadable();
CommandError http_port_busy();
CommandError core_missing();
CommandError socks_port_busy();
CommandError runtime_unavailable();
CommandError spawn_failed();
CommandError config_not_delivered();
CommandError cancelled();
CommandError core_failed();
CommandError core_exited_during_tun();
CommandError tun_route_conflict();
CommandError node_unreachable();
CommandError tun_unreachable();
CommandError http_proxy_not_started();
CommandError system_proxy_failed();
CommandError internal();
} // namespace errors

// Plain-text failures of the other engine commands.
inline constexpr const char* kStopFailed = "Не удалось выполнить действие.";
inline constexpr const char* kNoCapabilityGrant = "Недоступно на этой платформе";
inline constexpr const char* kCapabilityGrantCrashed = "Не удалось получить права для VPN.";

} // namespace zelvik::core
