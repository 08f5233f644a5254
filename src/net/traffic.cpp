#include "net/traffic.h"

#include <limits>

namespace zelvik::net {

namespace {
void add_saturating(std::uint64_t& sum, const Json& v) {
  if (!v.is_number_unsigned())
    return;
  const auto n = v.get<std::uint64_t>();
  sum = n > std::numeric_limits<std::uint64_t>::max() - sum
            ? std::numeric_limits<std::uint64_t>::max()
            : sum + n;
}
} // namespace

std::optional<Traffic> sum_outbound_traffic(const Json& document) {
  if (!document.is_object())
    return std::nullopt;
  const auto stats = document.find("stats");
  if (stats == document.end() || !stats->is_object())
    return std::nullopt;
  const auto outbound = stats->find("outbound");
  if (outbound == stats->end() || !outbound->is_object())
    return std::nullopt;
  Traffic t;
  for (const auto& [tag, value] : outbound->items()) {
    if (tag == "direct" || tag == "block" || tag == "dns-out" || !value.is_object())
      continue;
    if (auto up = value.find("uplink"); up != value.end())
      add_saturating(t.up, *up);
    if (auto down = value.find("downlink"); down != value.end())
      add_saturating(t.down, *down);
  }
  return t;
}

std::optional<std::uint16_t> metrics_port(std::uint16_t socks_port) {
  if (socks_port > 65530)
    return std::nullopt;
  return static_cast<std::uint16_t>(socks_port + 5);
}

RequestPolicy metrics_policy(const NetLimits& limits) {
  RequestPolicy p;
  p.https_only = false;
  p.timeout = limits.metrics_timeout;
  p.max_body = limits.metrics_max_body;
  return p;
}

std::optional<Traffic> read_core_traffic(std::optional<ActiveProxy> active,
                                         KeepAliveClient& client) {
  if (!active)
    return std::nullopt;
  const auto port = metrics_port(active->port);
  if (!port)
    return std::nullopt;
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(*port) + "/debug/vars";
  auto answer = client.request(request);
  if (!answer || (answer->status >= 400 && answer->status <= 599))
    return std::nullopt;
  const Json document = Json::parse(answer->body, nullptr, false);
  if (document.is_discarded())
    return std::nullopt;
  return sum_outbound_traffic(document);
}

std::optional<Traffic> MetricsClient::read(std::optional<ActiveProxy> active) {
  std::lock_guard lock(m_);
  return read_core_traffic(active, client_);
}

OJson to_json(const std::optional<Traffic>& t) {
  if (!t)
    return nullptr;
  OJson out = OJson::object();
  out["up"] = t->up;
  out["down"] = t->down;
  return out;
}

} // namespace zelvik::net
