/*
 * Downloads a subscription in one blocking call that checks the URL, picks the proxy, filters the
 * headers and then loops over requests. Each pass sends one request with whatever is left of the
 * overall time, and a redirect only starts another pass if it stays on the first URL's origin. The
 * last answer is turned into a JSON reply, while failures become one of the fixed texts for the
 * user. Nothing is sent before both the URL and the headers have passed their checks.
 */
#include "net/subscription.h"

#include "net/url_parts.h"
#include "util/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace zelvik::net {

namespace {

// Entries must be lower case, because names are lower-cased before the lookup.
constexpr std::array<std::string_view, 7> kLetThrough = {
    "accept",   "accept-language", "user-agent",    "x-hwid",
    "x-ver-os", "x-device-os",     "x-device-model"};

} // namespace

std::optional<std::string> validate_subscription_url(std::string_view url,
                                                     std::string_view host_setting,
                                                     std::size_t max_length) {
  auto parts = parse_absolute_url(url);
  if (!parts)
    return std::nullopt;
  std::string want_host = util::ascii_lower(host_setting);
  std::optional<int> want_port;
  // Only a single colon splits off a port; a setting with several, such as an IPv6 literal, is
  // kept whole as the host. For "localhost:8443" the host becomes "localhost" and the port 8443.
  if (const auto colon = want_host.rfind(':');
      colon != std::string::npos && want_host.find(':') == colon) {
    // A port that is not a number in 1..65535 makes the setting accept no host at all.
    const char* first = want_host.data() + colon + 1;
    const char* last = want_host.data() + want_host.size();
    int port = 0;
    auto [end, ec] = std::from_chars(first, last, port);
    if (ec != std::errc() || end != last || first == last || port < 1 || port > 65535)
      return std::nullopt;
    want_port = port;
    want_host.resize(colon);
  }
  // The trimmed view serves only the emptiness test: "/" and "///" come out empty and are refused,
  // while the returned URL keeps its slashes.
  std::string_view path = parts->path;
  while (!path.empty() && path.front() == '/')
    path.remove_prefix(1);
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  // Ports compare as optionals, so a setting without a port matches only a URL whose parsed port
  // is absent. The length limit applies to the normalised form, which is what gets sent.
  if (parts->scheme != "https" || parts->host != want_host || parts->port != want_port ||
      parts->has_user || parts->has_password || path.empty() ||
      parts->normalised.size() > max_length)
    return std::nullopt;
  return parts->normalised;
}

std::optional<HeaderList>
filter_request_headers(const std::map<std::string, std::string>& headers) {
  HeaderList out;
  for (const auto& [name, value] : headers) {
    const auto lower = util::ascii_lower(name);
    // Unlisted headers are dropped before validation, so a malformed one among them does not fail
    // the download.
    if (std::find(kLetThrough.begin(), kLetThrough.end(), lower) == kLetThrough.end())
      continue;
    if (!valid_header_name(name) || !valid_header_value(value))
      return std::nullopt;
    out.emplace_back(name, value);
  }
  return out;
}

bool redirect_allowed(std::string_view first_url, std::string_view target, std::size_t visited,
                      std::size_t max_redirects) {
  // The count includes the first URL: with a limit of 5, values 1 to 5 allow another hop and 6
  // does not, which gives five followed redirects.
  if (visited < 1 || visited > max_redirects)
    return false;
  const auto first = parse_absolute_url(first_url);
  const auto next = parse_absolute_url(target);
  // Comparing effective ports makes an explicit default port equal to an absent one. The target is
  // always held against the first URL, not the previous hop.
  return first && next && first->scheme == next->scheme && first->host == next->host &&
         first->effective_port == next->effective_port && !next->has_user && !next->has_password;
}

OJson collect_printable_headers(const HeaderList& headers) {
  OJson out = OJson::object();
  for (const auto& [name, value] : headers)
    if (printable_header_value(value))
      out[util::ascii_lower(name)] = value;
  return out;
}

std::string decode_body_lossy(std::string_view bytes) {
  // Decoding runs first, so the prefix test below works on valid UTF-8. The view points into this
  // string, hence the copy on return.
  std::string text = util::utf8_lossy(bytes);
  std::string_view rest = text;
  while (rest.starts_with("\xEF\xBB\xBF"))
    rest.remove_prefix(3);
  return std::string(rest);
}

Result<OJson> download_subscription(std::string_view url,
                                    const std::map<std::string, std::string>& headers,
                                    std::optional<ActiveProxy> active,
                                    const SubscriptionContext& context) {
  using Clock = std::chrono::steady_clock;
  const auto& limits = context.settings.limits;
  auto first =
      validate_subscription_url(url, context.subscription_host, limits.subscription_max_url);
  if (!first)
    return fail(kSubscriptionUrlRefused);
  // One deadline is fixed before the loop, so redirects share the overall time instead of each
  // getting a fresh allowance.
  const auto deadline = Clock::now() + limits.subscription_overall;
  const bool via_core = active.has_value();

  RequestPolicy policy;
  policy.https_only = true;
  policy.ca_file = context.ca_file;
  policy.ca_stores = context.ca_stores;
  policy.max_body = limits.subscription_max_body;
  if (via_core) {
    // With socks5h the proxy resolves the host name, so no local DNS lookup is made for it.
    policy.proxy = "socks5h://127.0.0.1:" + std::to_string(active->port);
  } else {
    const SystemProxy system =
        context.settings.system_proxy ? context.settings.system_proxy() : SystemProxy{};
    policy.proxy = system.proxy;
    policy.no_proxy = system.no_proxy;
    // The connect_to overrides apply to direct requests only; with any proxy set they are left
    // out.
    if (policy.proxy.empty())
      policy.connect_to = context.settings.connect_to;
  }

  auto let_through = filter_request_headers(headers);
  if (!let_through)
    return fail(kSubscriptionConnectFailed); // an invalid header: nothing is sent

  HttpRequest request;
  request.url = *first;
  request.headers = std::move(*let_through);
  std::size_t visited = 1;
  for (;;) {
    // Rounded up, so that a time-out bounded by the overall limit ends at or after its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return fail(kSubscriptionOverallTimeout);
    // Each pass gets the smaller limit: with 25 s per request and 7 s left overall, the request
    // may take 7 s.
    policy.timeout = std::min(limits.subscription_request, left);
    policy.connect_timeout = std::min(limits.subscription_connect, left);
    auto answer = http_request(request, policy);
    if (!answer) {
      switch (answer.error().kind) {
      case HttpErrorKind::BodyTooLarge:
        return fail(kSubscriptionTooLarge);
      case HttpErrorKind::Proxy:
        return fail(via_core ? kSubscriptionProxyRefused : kSubscriptionConnectFailed);
      // The added millisecond absorbs rounding, so a time-out that fires just short of the
      // deadline still counts as the overall one.
      case HttpErrorKind::Timeout:
        // The overall limit passed: its own text; a client time-out before it: the client's.
        return fail(Clock::now() + std::chrono::milliseconds(1) >= deadline
                        ? kSubscriptionOverallTimeout
                        : kSubscriptionTimeout);
      default:
        return fail(kSubscriptionConnectFailed);
      }
    }
    const bool redirect = answer->status >= 300 && answer->status <= 399;
    // A redirect that is not followed is no failure: it falls through and is returned to the
    // caller with its 3xx status.
    if (redirect && answer->redirect_url &&
        redirect_allowed(*first, *answer->redirect_url, visited,
                         limits.subscription_max_redirects)) {
      ++visited;
      // Only the URL changes between hops; the same filtered headers go out again, which the
      // origin check above makes acceptable.
      request.url = *answer->redirect_url;
      continue;
    }
    OJson reply = OJson::object();
    reply["status"] = answer->status;
    reply["headers"] = collect_printable_headers(answer->headers);
    reply["body"] = decode_body_lossy(answer->body);
    reply["via"] = via_core ? "core" : "system";
    return reply;
  }
}

} // namespace zelvik::net
