#include "core/tun_settings.h"

#include "framework/json.h"
#include "framework/page_json.h"

namespace zelvik::core {
namespace {

// The longest interface name the system accepts (IFNAMSIZ - 1 on Linux). A longer alias can never
// be found, so it is refused at once instead of ending as a route conflict after the deadline.
constexpr std::size_t kMaxAliasBytes = 15;

constexpr const char* kIpv4Probes[] = {"45.33.32.156", "80.18.92.1", "149.112.97.1",
                                       "198.51.100.1"};
constexpr const char* kIpv6Probes[] = {"2001:db8::1", "2a00:1450::1"};

} // namespace

Result<TunSettings> read_tun_settings(std::string_view config) {
  auto parsed = fw::parse_page_json(config);
  if (!parsed || !parsed->is_object())
    return fail("configuration is not a JSON object");
  const Json& doc = *parsed;
  auto inbounds = doc.find("inbounds");
  if (inbounds == doc.end() || !inbounds->is_array())
    return fail("no inbounds");
  const Json* tun = nullptr;
  for (const auto& in : *inbounds) {
    if (in.is_object() && in.contains("protocol") && in["protocol"] == "tun") {
      tun = &in;
      break;
    }
  }
  if (!tun)
    return fail("no tun inbound");
  static const Json kEmpty = Json::object();
  const Json& settings =
      tun->contains("settings") && (*tun)["settings"].is_object() ? (*tun)["settings"] : kEmpty;
  auto name = settings.find("name");
  if (name == settings.end() || !name->is_string())
    return fail("tun name missing");
  TunSettings out;
  out.alias = name->get<std::string>();
  if (out.alias.empty() || out.alias.find('\0') != std::string::npos ||
      out.alias.size() > kMaxAliasBytes)
    return fail("tun name unusable");
  auto table = settings.find("autoSystemRoutingTable");
  if (table == settings.end() || !table->is_array())
    return fail("autoSystemRoutingTable missing");
  for (const auto& r : *table)
    if (r.is_string() && r.get<std::string>().find(':') != std::string::npos)
      out.ipv6 = true;
  if (auto dns = settings.find("dns"); dns != settings.end() && dns->is_array())
    for (const auto& d : *dns)
      if (d.is_string())
        if (auto ip = platform::IpAddress::parse(d.get<std::string>()))
          out.dns.push_back(*ip);
  return out;
}

Result<std::uint32_t> verify_tun_routes(const TunSettings& settings, platform::RouteQuery& routes) {
  auto index = routes.interface_index(settings.alias);
  if (!index)
    return fail(kAdapterNotReady);
  for (const char* p : kIpv4Probes)
    if (routes.best_interface_index(*platform::IpAddress::parse(p)) != *index)
      return fail(kWrongIpv4);
  // IPv6: a failed query is accepted (the machine may have no IPv6 route at all).
  auto v6_wrong = [&](const platform::IpAddress& a) {
    auto got = routes.best_interface_index(a);
    return got && *got != *index;
  };
  if (settings.ipv6)
    for (const char* p : kIpv6Probes)
      if (v6_wrong(*platform::IpAddress::parse(p)))
        return fail(kWrongIpv6);
  for (const auto& d : settings.dns) {
    if (!d.v6) {
      if (d.bytes[0] == 127)
        continue;
      if (routes.best_interface_index(d) != *index)
        return fail(kWrongDns);
    } else {
      if (!settings.ipv6 || d == *platform::IpAddress::parse("::1"))
        continue;
      if (v6_wrong(d))
        return fail(kWrongDns);
    }
  }
  return *index;
}

} // namespace zelvik::core
