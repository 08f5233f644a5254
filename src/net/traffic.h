#pragma once
// Traffic counters behind `core_traffic`: the running core's metrics endpoint
// (http://127.0.0.1:<SOCKS + 5>/debug/vars) read through the application's one metrics client,
// and the sums of its per-outbound counters without "direct", "block" and "dns-out".
#include "framework/json.h"
#include "net/active_proxy.h"
#include "net/http_client.h"
#include "net/net_settings.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace zelvik::net {

struct Traffic {
  std::uint64_t up = 0, down = 0;
  bool operator==(const Traffic&) const = default;
};

// The sums of a metrics document, or nothing when it is not an object holding `stats.outbound` as
// objects. Only non-negative integers count; sums saturate at 2^64 - 1.
std::optional<Traffic> sum_outbound_traffic(const Json& document);

// The metrics port for a SOCKS port, defined up to SOCKS 65530.
std::optional<std::uint16_t> metrics_port(std::uint16_t socks_port);

// The policy of the metrics client: no proxy, no redirects, plain HTTP, the metrics time-out, and
// a body cap (a metrics document is a few KB; a larger answer on that loopback port is not the
// core's).
RequestPolicy metrics_policy(const NetLimits& limits);

// One reading through `client`; nothing on any failure.
std::optional<Traffic> read_core_traffic(std::optional<ActiveProxy> active,
                                         KeepAliveClient& client);

// The application's metrics client, a managed record made at assembly with the limits in force
// then, and kept for the application's life. Its readings run one at a time (the page polls about
// once a second, each reading is bounded by the metrics time-out), so the one connection it keeps
// serves every `core_traffic`, however many overlap. Thread-safe.
class MetricsClient {
public:
  explicit MetricsClient(const NetLimits& limits) : client_(metrics_policy(limits)) {}

  std::optional<Traffic> read(std::optional<ActiveProxy> active);

private:
  std::mutex m_;
  KeepAliveClient client_;
};

OJson to_json(const std::optional<Traffic>& t);

} // namespace zelvik::net
