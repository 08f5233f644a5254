#include "core/tun_prepare.h"

#include "framework/json.h"
#include "framework/page_json.h"

#include <map>
#include <mutex>
#include <thread>

namespace zelvik::core {
namespace {

bool valid_host(const std::string& h) {
  if (h.empty() || h.size() > 253 || platform::IpAddress::parse(h))
    return false;
  for (unsigned char c : h)
    if (!(std::isalnum(c) || c == '-' || c == '.'))
      return false;
  return true;
}

const Json* at_pointer(const Json& j, const char* ptr) {
  Json::json_pointer p(ptr);
  return j.contains(p) ? &j.at(p) : nullptr;
}

// The server host of a candidate outbound, or nothing.
std::optional<std::string> server_host(const Json& o) {
  if (!o.is_object())
    return std::nullopt;
  auto ss = o.find("streamSettings");
  if (ss != o.end() && !ss->is_null() && !ss->is_object())
    return std::nullopt;
  if (o.contains("proxySettings"))
    return std::nullopt;
  if (ss != o.end() && ss->is_object()) {
    auto so = ss->find("sockopt");
    if (so != ss->end() && !so->is_null()) {
      if (!so->is_object() || so->contains("dialerProxy"))
        return std::nullopt;
      auto ds = so->find("domainStrategy");
      if (ds != so->end() && ds->is_string() && *ds != "AsIs")
        return std::nullopt;
    }
  }
  auto proto = o.find("protocol");
  if (proto == o.end() || !proto->is_string())
    return std::nullopt;
  std::string p = *proto;
  static const Json kNull;
  const Json& settings = o.contains("settings") ? o["settings"] : kNull;
  const Json* addr = nullptr;
  if (p == "http" || p == "socks" || p == "trojan" || p == "shadowsocks")
    addr = at_pointer(settings, "/servers/0/address");
  else if (p == "vless" || p == "vmess")
    addr = at_pointer(settings, "/vnext/0/address");
  else if (p != "hysteria")
    return std::nullopt;
  if (!addr && settings.is_object() && settings.contains("address"))
    addr = &settings["address"];
  if (!addr || !addr->is_string())
    return std::nullopt;
  std::string host = *addr;
  while (!host.empty() && host.back() == '.')
    host.pop_back();
  if (!valid_host(host))
    return std::nullopt;
  return host;
}

std::optional<platform::IpAddress> fitting(const std::vector<platform::IpAddress>& list,
                                           const std::string& strategy) {
  for (const auto& a : list) {
    if (strategy == "UseIPv4" && a.v6)
      continue;
    if (strategy == "UseIPv6" && !a.v6)
      continue;
    return a;
  }
  return std::nullopt;
}

} // namespace

PreparedTun prepare_tun_config(std::string_view config, bool skip_check,
                               const std::vector<std::string>& probe_endpoints,
                               platform::Resolver& resolver, const PrepareLimits& limits) {
  PreparedTun out;
  std::mutex m;
  // Everything the lookup threads write is declared before them, so that an early exit joins the
  // threads before any of it is destroyed.
  Json doc;
  std::map<std::string, std::vector<std::size_t>> hosts; // host -> outbound indexes
  std::string strategy;
  std::map<std::string, platform::IpAddress> answers;
  std::vector<std::jthread> lookups;

  // (B) check hosts, started first so both branches run together.
  if (!skip_check) {
    for (const auto& url : probe_endpoints) {
      auto target = net::url_host(url);
      if (!target)
        continue;
      lookups.emplace_back([&, host = target->host] {
        auto r = resolver.lookup(host, limits.check_lookup);
        if (r) {
          std::lock_guard lk(m);
          out.check_hosts[host] = *r;
        }
      });
    }
  }

  // (A) server hosts.
  auto parsed = fw::parse_page_json(config);
  doc = parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
  bool usable =
      !doc.is_discarded() && doc.is_object() && doc.contains("dns") && doc["dns"].is_object();
  if (usable) {
    const Json& dns = doc["dns"];
    if (dns.contains("hosts") && !(dns["hosts"].is_object() && dns["hosts"].empty()))
      usable = false;
    if (dns.contains("queryStrategy") && dns["queryStrategy"].is_string())
      strategy = dns["queryStrategy"];
    if (!doc.contains("outbounds") || !doc["outbounds"].is_array())
      usable = false;
  }
  if (usable) {
    const Json& outbounds = doc["outbounds"];
    for (std::size_t i = 0; i < outbounds.size(); ++i) {
      auto host = server_host(outbounds[i]);
      if (!host)
        continue;
      if (hosts.size() >= limits.max_hosts && !hosts.contains(*host))
        continue;
      hosts[*host].push_back(i);
    }
    for (const auto& [host, _] : hosts) {
      lookups.emplace_back([&, host] {
        auto r = resolver.lookup(host, limits.server_lookup);
        if (!r)
          return;
        if (auto a = fitting(*r, strategy)) {
          std::lock_guard lk(m);
          answers.emplace(host, *a);
        }
      });
    }
  }
  lookups.clear(); // every lookup is awaited (each is bounded by its own time-out)

  if (answers.empty())
    return out;
  Json new_hosts = Json::object();
  for (const auto& [host, addr] : answers) {
    for (std::size_t i : hosts[host]) {
      Json& o = doc["outbounds"][i];
      if (!o.contains("streamSettings") || o["streamSettings"].is_null())
        o["streamSettings"] = Json::object();
      Json& ss = o["streamSettings"];
      if (!ss.contains("sockopt") || ss["sockopt"].is_null())
        ss["sockopt"] = Json::object();
      ss["sockopt"]["domainStrategy"] = "UseIP";
    }
    new_hosts[host] = addr.text();
  }
  doc["dns"]["hosts"] = new_hosts;
  out.config = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  return out;
}

} // namespace zelvik::core
