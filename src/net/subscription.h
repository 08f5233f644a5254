#pragma once
// The subscription download behind `fetch_subscription`: only HTTPS URLs on the build-time
// subscription host, a fixed set of request headers, redirects followed by hand and only within
// the first URL's origin (libcurl never follows them: it would carry the device headers anywhere),
// bounded time and body size, printable response headers, the body as text. The URL carries the
// subscription key and is never logged.
#include "net/active_proxy.h"
#include "framework/json.h"
#include "net/http_client.h"
#include "net/net_settings.h"
#include "util/result.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::net {

inline constexpr const char* kSubscriptionUrlRefused =
    "Для подписки нужна ссылка HTTPS без логина и пароля";
inline constexpr const char* kSubscriptionOverallTimeout = "сервер не ответил вовремя";
inline constexpr const char* kSubscriptionProxyRefused = "Не удалось настроить подключение.";
inline constexpr const char* kSubscriptionTimeout = "Сервер не ответил вовремя.";
inline constexpr const char* kSubscriptionConnectFailed = "Не удалось подключиться к серверу.";
inline constexpr const char* kSubscriptionTooLarge = "Ответ сервера подписки слишком большой";

// The normalised URL (scheme and host lower case, default port dropped, dot segments resolved)
// when it is https on exactly `host_setting`, without port, user or password, with a non-empty
// path (leading and trailing "/" trimmed), and at most `max_length` bytes; nothing otherwise.
// A host setting of the form "host:port" (test profiles pointing at a local server) requires
// exactly that port in the URL instead of none.
std::optional<std::string> validate_subscription_url(std::string_view url,
                                                     std::string_view host_setting,
                                                     std::size_t max_length = 4096);

// The let-through request headers (name matched after lower-casing, sent as given), or nothing
// when one of them has a name or value HTTP cannot carry.
std::optional<HeaderList> filter_request_headers(const std::map<std::string, std::string>& headers);

// Whether a redirect from a request whose chain has `visited` URLs (the first included) to
// `target` is followed: at most `max_redirects` followed, same scheme, host and effective port as
// `first_url`, and no user or password in the target.
bool redirect_allowed(std::string_view first_url, std::string_view target, std::size_t visited,
                      std::size_t max_redirects = 5);

// Response headers whose value bytes are all HTAB or 0x20-0x7E, under the lower-case name, a later
// value replacing an earlier one.
OJson collect_printable_headers(const HeaderList& headers);

// UTF-8 with U+FFFD for each invalid sequence, every leading U+FEFF removed.
std::string decode_body_lossy(std::string_view bytes);

struct SubscriptionContext {
  std::string subscription_host;
  std::string ca_file;
  NetSettings settings;
  std::shared_ptr<CaStores> ca_stores; // RequestPolicy::ca_stores
};

// The download itself (blocking). Answers the SubscriptionResponse {status, headers, body, via}
// or the failure text for the user.
Result<OJson> download_subscription(std::string_view url,
                                    const std::map<std::string, std::string>& headers,
                                    std::optional<ActiveProxy> active,
                                    const SubscriptionContext& context);

} // namespace zelvik::net
