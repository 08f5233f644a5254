#pragma once
// Service checks: whether a video service, a chat service's API gateway and five web pages answer
// through a given request policy, and the `diagnostic_checks` command's three flags. Requests are
// concurrent, never follow redirects and never read a body.
#include "net/active_proxy.h"
#include "framework/app_config.h"
#include "framework/json.h"
#include "net/http_client.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::net {

// The URLs of the seven checks, in flag order: video, chat gateway, pages 1-5.
struct ServiceCheck {
  std::string url;
  std::string expected_domain; // pages only
};
std::array<ServiceCheck, 7> service_check_list(const fw::ServiceHosts& hosts);

// The page rule for a 3xx: a printable Location that parses as an absolute https URL whose host is
// the domain or ends with "." + domain.
bool location_passes(std::optional<std::string_view> location, std::string_view domain);

bool video_passes(const Result<HttpResponse, HttpError>& r);
bool gateway_passes(const Result<HttpResponse, HttpError>& r);
bool page_passes(const Result<HttpResponse, HttpError>& r, std::string_view expected_domain);

// All seven at once through `policy` (the caller's client settings). Flags in list order.
std::array<bool, 7> check_services(const fw::ServiceHosts& hosts, const RequestPolicy& policy);

// The automatic Zapret selection's score of the seven flags: pages 1 each, video 6, gateway 6.
int service_score(const std::array<bool, 7>& flags);

struct Diagnostics {
  bool youtube = false, discord = false, telegram = false;
};

// The diagnostics policy for the active proxy: the core's HTTP inbound (SOCKS + 1) for kind Proxy,
// none otherwise; nothing when SOCKS is 65535 in kind Proxy.
std::optional<RequestPolicy> diagnostics_policy(std::optional<ActiveProxy> active,
                                                std::chrono::milliseconds timeout);

// The video, gateway and page-1 checks at once; nothing when the policy cannot be set up.
std::optional<Diagnostics> run_diagnostics(const fw::ServiceHosts& hosts,
                                           std::optional<RequestPolicy> policy);

OJson to_json(const std::optional<Diagnostics>& d);

} // namespace zelvik::net
