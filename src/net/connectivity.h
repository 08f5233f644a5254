#pragma once
// Connectivity checks of a core start: an HTTPS generate_204 fetch through the core's SOCKS
// inbound (`check_via_proxy`), and in TUN mode also a direct fetch that must leave through the TUN
// adapter (`check_via_tun`). Both endpoints are raced; the first 204 wins, anything else is a
// failed attempt retried at most every 500 ms per endpoint until the time limit.
//
// Every request states its policy: the proxy check uses exactly socks5h://127.0.0.1:<port> with
// NOPROXY cleared (an environment NO_PROXY can never turn it into a direct request), the direct
// check uses no proxy and only addresses chosen here (pinned, never resolved by the client). TLS is
// always verified: a portal or interceptor answering 204 with another certificate never counts.
#include "net/ca_store.h"
#include "platform/ip_address.h"
#include "platform/resolver.h"
#include "platform/routes.h"
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelvik::net {

using CheckHostMap = std::map<std::string, std::vector<platform::IpAddress>>;

inline constexpr const char* kNoTunRoute = "No destination address is routed through the TUN";

struct CheckLimits {
  std::chrono::milliseconds pace{500};        // earliest next attempt after an attempt's start
  std::chrono::milliseconds tun_lookup{3000}; // system lookup of the direct check
};

// A CA bundle (the dev host's --ca-file) and connection redirects (tests); the client leaves both
// empty.
struct CheckSeams {
  std::string ca_file;
  std::vector<std::string> connect_to;
};

struct CheckOptions {
  CheckLimits limits;
  CheckSeams seams;
  // Where the requests take the parsed store of their CA bundle from (RequestPolicy::ca_stores).
  std::shared_ptr<CaStores> ca_stores;
};

bool check_via_proxy(std::uint16_t socks_port, std::chrono::milliseconds limit,
                     const std::vector<std::string>& endpoints, const CheckOptions& options = {});

struct TunCheck {
  bool proxy_ok = false;
  bool tunnel_ok = false;
  bool operator==(const TunCheck&) const = default;
};

// Both branches run to their end; neither cancels the other.
TunCheck check_via_tun(std::uint16_t socks_port, std::chrono::milliseconds limit,
                       const std::vector<std::string>& endpoints, std::uint32_t tun_index,
                       const CheckHostMap& check_hosts, platform::RouteQuery& routes,
                       platform::Resolver& resolver, const CheckOptions& options = {});

// The addresses the direct check may use: those of the lookup routed through the TUN, in order;
// else those of the fallback list routed through it; else kNoTunRoute.
Result<std::vector<platform::IpAddress>>
select_tun_addresses(const Result<std::vector<platform::IpAddress>>& lookup,
                     const std::vector<platform::IpAddress>& fallback, platform::RouteQuery& routes,
                     std::uint32_t tun_index);

struct UrlHost {
  std::string host;
  int port = 443;
};
// Host and port of an http(s) URL; nothing when it has no host.
std::optional<UrlHost> url_host(const std::string& url);

} // namespace zelvik::net
