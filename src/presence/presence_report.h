#pragma once
// One presence report: which way it may leave (the road the user's traffic takes, never around a
// running tunnel), the body, and the POST itself.
#include "core/command_error.h"
#include "core/relay_route.h"
#include "net/http_client.h"
#include "net/net_settings.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::presence {

enum class PresenceOutcome : std::uint8_t { Ok, Skipped, Failed };

// The platform the client runs on, as the report names it.
#ifdef _WIN32
inline constexpr std::string_view kPresencePlatform = "windows";
#else
inline constexpr std::string_view kPresencePlatform = "linux";
#endif

inline constexpr std::string_view kPresencePath = "/api/client-presence";

struct PresenceWay {
  enum class Kind : std::uint8_t { Skip, Direct, ViaCore };
  Kind kind = Kind::Skip;
  std::uint16_t port = 0; // ViaCore
  bool operator==(const PresenceWay&) const = default;
};

// Direct: only while no core runs, or Zapret (which is no tunnel). Via the core: only while the
// core runs on exactly the route's port. Paused or anything else: skipped.
PresenceWay choose_way(core::RelayRoute route, const core::CoreStatus& core);

// "proxy", "tun" or "dpi" while a run of that mode is active, else "idle".
std::string presence_mode(const core::CoreStatus& core);

// {"session","platform","version","mode","telegram"}, compact.
std::string presence_body(std::string_view session, std::string_view platform,
                          std::string_view version, std::string_view mode, bool telegram);

// 32 lower-case hexadecimal digits of 16 bytes, leading zeros kept.
std::string session_id(const std::array<std::uint8_t, 16>& bytes);

struct PresenceTarget {
  std::string url; // https://<host>/api/client-presence
  std::string ca_file;
  std::shared_ptr<net::CaStores> ca_stores; // net::RequestPolicy::ca_stores
  std::vector<std::string> connect_to;  // direct requests only (tests)
  net::SystemProxy system;              // the system's proxy for the direct way
  std::chrono::milliseconds timeout{6000};
};

// POSTs the body the chosen way (not Skip): 204 is Ok; any other status, a redirect, a transport
// error or a time-out is Failed; a proxy that cannot be set up is Skipped. HTTPS only. `cancel`
// drops the request.
PresenceOutcome send_presence(const PresenceWay& way, const std::string& body,
                              const PresenceTarget& target, const std::atomic<bool>* cancel);

} // namespace zelvik::presence
