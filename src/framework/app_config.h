#pragma once
// The build-time configuration carried in the generated application context. Host settings are
// host names; a test build may give "host:port" so that local servers on loopback can stand in.
#include "framework/json.h"
#include "util/result.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelvik::fw {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  int width = 1040, height = 680, min_width = 900, min_height = 600;
  bool center = true, visible = false, decorations = false;
  std::string background_color = "#0b1020";
};

struct ServiceHosts {
  std::string video_domain, chat_host, telegram_domain, x_domain, grok_domain, instagram_domain,
      facebook_domain;
};

// SHA-256 digests (64 lower-case hex digits) of the shipped core and its companion files, over
// the copies that ship: the core's image digest on Windows, its whole file elsewhere.
struct IntegrityDigests {
  std::string core, geoip, geosite, wintun;
};

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowConfig window;
  std::string deep_link_scheme;
  std::string content_security_policy;
  std::string subscription_host;
  std::vector<std::string> probe_endpoints; // two HTTPS generate_204 URLs, in order
  ServiceHosts services;
  std::vector<std::string> updater_endpoints;
  std::string updater_pubkey;
  std::string presence_host;
  IntegrityDigests integrity;
  std::string zapret_url, zapret_sha256, zapret_media_domain;
  std::uint64_t zapret_size = 0; // the package's exact byte count
  std::string telegram_link_host, telegram_ws_domain_suffix;
  // The relay's plain TCP addresses by data-centre number, its WebSocket fallback address, and
  // (test profiles only) one address every WebSocket host name is reached at without a lookup.
  std::map<int, std::string> telegram_dc_addresses;
  std::string telegram_ws_fallback_address, telegram_ws_host_address;
  std::string bot_link, bot_referral_link, bot_subscription_link;
  Json raw; // the whole document, for the page-visible parts
};

Result<AppConfig> parse_app_config(std::string_view json_text);

} // namespace zelvik::fw
