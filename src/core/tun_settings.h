#pragma once
// The TUN adapter settings a start reads from the run configuration's first `tun` inbound, and the
// route verification that proves the system sends traffic through that adapter.
#include "platform/ip_address.h"
#include "platform/routes.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::core {

struct TunSettings {
  std::string alias; // UTF-8; converted where a system call wants another form
  std::vector<platform::IpAddress> dns;
  bool ipv6 = false;
  bool operator==(const TunSettings&) const = default;
};

// Fails on unparsable JSON, no `tun` inbound, an empty name or one with NUL, a name longer than an
// interface name can be on this system, or an `autoSystemRoutingTable` that is not an array.
Result<TunSettings> read_tun_settings(std::string_view config);

inline constexpr const char* kAdapterNotReady = "Wintun adapter is not ready";
inline constexpr const char* kWrongIpv4 = "Windows selected another interface for IPv4";
inline constexpr const char* kWrongIpv6 = "Windows selected another interface for IPv6";
inline constexpr const char* kWrongDns = "Windows selected another interface for TUN DNS";

// The TUN interface index when every probe destination (and DNS server) routes through it.
Result<std::uint32_t> verify_tun_routes(const TunSettings& settings, platform::RouteQuery& routes);

} // namespace zelvik::core
