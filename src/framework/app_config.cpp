#include "framework/app_config.h"

#include <charconv>

namespace zelvik::fw {

namespace {
std::string str(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::vector<std::string> strs(const Json& j, const char* key) {
  std::vector<std::string> out;
  auto it = j.find(key);
  if (it != j.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string())
        out.push_back(v.get<std::string>());
  return out;
}
} // namespace

Result<AppConfig> parse_app_config(std::string_view json_text) {
  Json j = Json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object())
    return fail("application configuration is not a JSON object");
  AppConfig c;
  c.identifier = str(j, "identifier");
  c.product_name = str(j, "productName");
  c.version = str(j, "version");
  if (c.identifier.empty() || c.product_name.empty() || c.version.empty())
    return fail("application configuration lacks identifier, productName or version");
  if (auto w = j.find("window"); w != j.end() && w->is_object()) {
    c.window.label = w->value("label", c.window.label);
    c.window.url = w->value("url", c.window.url);
    c.window.width = w->value("width", c.window.width);
    c.window.height = w->value("height", c.window.height);
    c.window.min_width = w->value("minWidth", c.window.min_width);
    c.window.min_height = w->value("minHeight", c.window.min_height);
    c.window.center = w->value("center", c.window.center);
    c.window.visible = w->value("visible", c.window.visible);
    c.window.decorations = w->value("decorations", c.window.decorations);
    c.window.background_color = w->value("backgroundColor", c.window.background_color);
  }
  c.deep_link_scheme = str(j, "deepLinkScheme");
  c.content_security_policy = str(j, "contentSecurityPolicy");
  c.subscription_host = str(j, "subscriptionHost");
  c.probe_endpoints = strs(j, "probeEndpoints");
  if (auto s = j.find("services"); s != j.end() && s->is_object()) {
    c.services = {str(*s, "videoDomain"),   str(*s, "chatHost"),   str(*s, "telegramDomain"),
                  str(*s, "xDomain"),       str(*s, "grokDomain"), str(*s, "instagramDomain"),
                  str(*s, "facebookDomain")};
  }
  if (auto u = j.find("updater"); u != j.end() && u->is_object()) {
    c.updater_endpoints = strs(*u, "endpoints");
    c.updater_pubkey = str(*u, "pubkey");
  }
  c.presence_host = str(j, "presenceHost");
  if (auto i = j.find("integrity"); i != j.end() && i->is_object())
    c.integrity = {str(*i, "coreSha256"), str(*i, "geoipSha256"), str(*i, "geositeSha256"),
                   str(*i, "wintunSha256")};
  if (auto z = j.find("zapret"); z != j.end() && z->is_object()) {
    c.zapret_url = str(*z, "url");
    c.zapret_sha256 = str(*z, "sha256");
    if (auto n = z->find("size"); n != z->end() && n->is_number_unsigned())
      c.zapret_size = n->get<std::uint64_t>();
    c.zapret_media_domain = str(*z, "mediaDomain");
  }
  if (auto t = j.find("telegram"); t != j.end() && t->is_object()) {
    c.telegram_link_host = str(*t, "linkHost");
    c.telegram_ws_domain_suffix = str(*t, "wsDomainSuffix");
    c.telegram_ws_fallback_address = str(*t, "wsFallbackAddress");
    c.telegram_ws_host_address = str(*t, "wsHostAddress");
    if (auto d = t->find("dataCentres"); d != t->end() && d->is_object()) {
      for (const auto& [number, address] : d->items()) {
        int n = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (ec == std::errc() && end == number.data() + number.size() && address.is_string())
          c.telegram_dc_addresses[n] = address.get<std::string>();
      }
    }
  }
  if (auto b = j.find("bot"); b != j.end() && b->is_object()) {
    c.bot_link = str(*b, "link");
    c.bot_referral_link = str(*b, "referralLink");
    c.bot_subscription_link = str(*b, "subscriptionLink");
  }
  c.raw = std::move(j);
  return c;
}

} // namespace zelvik::fw
