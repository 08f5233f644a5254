#pragma once
// Pre-resolution before a TUN start, while the system's routes are still its own: (A) the proxy
// servers' host names are written into the configuration's dns.hosts and their outbounds told to
// dial by IP; (B) the check endpoints' host names are kept in a map the direct check falls back to.
// It never fails: whatever it cannot do leaves the text unchanged or the map incomplete.
#include "net/connectivity.h"
#include "platform/resolver.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::core {

struct PrepareLimits {
  std::chrono::milliseconds server_lookup{3000};
  std::chrono::milliseconds check_lookup{2000};
  std::size_t max_hosts = 32;
};

struct PreparedTun {
  std::optional<std::string> config; // absent: use the input unchanged
  net::CheckHostMap check_hosts;
};

PreparedTun prepare_tun_config(std::string_view config, bool skip_check,
                               const std::vector<std::string>& probe_endpoints,
                               platform::Resolver& resolver, const PrepareLimits& limits = {});

} // namespace zelvik::core
