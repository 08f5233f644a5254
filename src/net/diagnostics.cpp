/*
 * Asks a fixed list of services for an answer through one request policy and turns the results
 * into flags, a score or JSON. service_check_list() sets the order that later indexes rely on: the
 * video check, the chat gateway, then the pages. check_services() sends the whole list and
 * run_diagnostics() the first three entries, both through http_request_all(), whose answers keep
 * the order of the requests. A failed request gives a false flag, but a refused proxy leaves
 * run_diagnostics() without a result.
 */
#include "net/diagnostics.h"

#include "net/url_parts.h"
#include "util/text.h"

#include <algorithm>

namespace zelvik::net {

namespace {
HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  return r;
}

// Tightens a copy of the caller's policy. With read_body off, the transfer is stopped at the first
// piece of body and still counts as an answer, since the rules here need only status and headers.
RequestPolicy checked(RequestPolicy p) {
  p.https_only = true;
  p.read_body = false;
  return p;
}
} // namespace

std::array<ServiceCheck, 7> service_check_list(const fw::ServiceHosts& h) {
  // The first two entries have no expected domain because their rules look at the status alone.
  return {{{"https://www." + h.video_domain + "/generate_204", ""},
           {"https://" + h.chat_host + "/api/v10/gateway", ""},
           {"https://web." + h.telegram_domain + "/", h.telegram_domain},
           {"https://" + h.x_domain + "/", h.x_domain},
           {"https://" + h.grok_domain + "/", h.grok_domain},
           {"https://www." + h.instagram_domain + "/", h.instagram_domain},
           {"https://www." + h.facebook_domain + "/", h.facebook_domain}}};
}

bool location_passes(std::optional<std::string_view> location, std::string_view domain) {
  // An empty domain would reduce the suffix test below to a bare ".", so it is refused first.
  if (!location || domain.empty())
    return false;
  if (!printable_header_value(*location))
    return false;
  const auto parts = parse_absolute_url(*location);
  if (!parts || parts->scheme != "https")
    return false;
  const std::string want = util::ascii_lower(domain);
  return parts->host == want ||
         (parts->host.size() > want.size() && parts->host.ends_with("." + want));
}

bool video_passes(const Result<HttpResponse, HttpError>& r) {
  return r && r->status == 204;
}

bool gateway_passes(const Result<HttpResponse, HttpError>& r) {
  return r && r->status >= 200 && r->status <= 299;
}

bool page_passes(const Result<HttpResponse, HttpError>& r, std::string_view expected_domain) {
  if (!r)
    return false;
  if (r->status >= 200 && r->status <= 299)
    return true;
  // A redirect counts only when it stays within the expected domain; one to a foreign host, such
  // as a login portal, does not show that the page answered.
  if (r->status >= 300 && r->status <= 399)
    return location_passes(r->location, expected_domain);
  return false;
}

std::array<bool, 7> check_services(const fw::ServiceHosts& hosts, const RequestPolicy& policy) {
  const auto list = service_check_list(hosts);
  std::vector<HttpRequest> requests;
  for (const auto& c : list)
    requests.push_back(get(c.url));
  const auto answers = http_request_all(requests, checked(policy));
  std::array<bool, 7> flags{};
  flags[0] = video_passes(answers[0]);
  flags[1] = gateway_passes(answers[1]);
  for (std::size_t i = 2; i < 7; ++i)
    flags[i] = page_passes(answers[i], list[i].expected_domain);
  return flags;
}

int service_score(const std::array<bool, 7>& flags) {
  // Each bool counts as 0 or 1, so the range is 0 to 17. Video with two pages gives 8, and either
  // of the first two checks outweighs all five pages together.
  int score = 6 * flags[0] + 6 * flags[1];
  for (std::size_t i = 2; i < 7; ++i)
    score += flags[i];
  return score;
}

std::optional<RequestPolicy> diagnostics_policy(std::optional<ActiveProxy> active,
                                                std::chrono::milliseconds timeout) {
  RequestPolicy p;
  p.timeout = timeout;
  if (active && active->kind == ActiveProxy::Kind::Proxy) {
    // The HTTP port is one above the SOCKS port: 1080 gives 1081, but 65535 would give 65536,
    // which is not a port.
    if (active->port == 65535)
      return std::nullopt;
    p.proxy = "http://127.0.0.1:" + std::to_string(active->port + 1);
  }
  return p;
}

std::optional<Diagnostics> run_diagnostics(const fw::ServiceHosts& hosts,
                                           std::optional<RequestPolicy> policy) {
  if (!policy)
    return std::nullopt;
  const auto list = service_check_list(hosts);
  const auto answers =
      http_request_all({get(list[0].url), get(list[1].url), get(list[2].url)}, checked(*policy));
  // This kind comes from prepare(), before anything is sent. A proxy that is accepted but cannot
  // be reached gives a Connect error instead, and so plain false flags.
  for (const auto& a : answers)
    if (!a && a.error().kind == HttpErrorKind::Proxy)
      return std::nullopt; // the proxy was refused: the client could not be set up
  return Diagnostics{video_passes(answers[0]), gateway_passes(answers[1]),
                     page_passes(answers[2], list[2].expected_domain)};
}

OJson to_json(const std::optional<Diagnostics>& d) {
  // The missing result becomes JSON null, which a reader can tell from three false flags.
  if (!d)
    return nullptr;
  OJson out = OJson::object();
  out["youtube"] = d->youtube;
  out["discord"] = d->discord;
  out["telegram"] = d->telegram;
  return out;
}

} // namespace zelvik::net
