#pragma once
// The one HTTP client of the engine (libcurl, one easy handle per request). Every request states
// its whole policy: which proxy (or none: system and environment proxy settings are never read
// implicitly, CURLOPT_NOPROXY is always set), whether redirects are followed (never by libcurl: a
// 3xx answer is returned with its Location so that callers decide), HTTPS only or not, the
// time-out, the CA bundle, and host pins.
#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvik::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HostPin {
  std::string host;
  int port = 443;
  std::vector<std::string> addresses; // numeric addresses the host must resolve to
};

struct RequestPolicy {
  // Proxy URL ("socks5h://127.0.0.1:10808", "http://127.0.0.1:10809"); empty means a direct
  // connection.
  std::string proxy;
  bool https_only = true;
  std::chrono::milliseconds timeout{10000};
  std::optional<std::chrono::milliseconds> connect_timeout;
  // CA bundle file; empty means the system's roots.
  std::string ca_file;
  // Host names resolved only to these addresses (a resolver of our own choosing).
  std::vector<HostPin> pins;
  // Local interface or address to send from (e.g. the tunnel interface), empty for any.
  std::string interface;
  // A body longer than this is an error, never a truncated success.
  std::size_t max_body = 8 * 1024 * 1024;
  // When false the body is not read (status and headers only).
  bool read_body = true;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers; // names and values are checked for CR/LF before sending
  std::string body;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers; // in arrival order, names as the server sent them
  std::string body;
  std::optional<std::string> location; // Location of a 3xx answer, as sent
};

enum class HttpErrorKind { InvalidRequest, Timeout, Connect, Proxy, Tls, BodyTooLarge, Cancelled, Other };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  std::string detail; // for logs only; never carries the URL (it may hold a secret)
};

// Runs one request to completion on the calling thread. `cancel`, when given and set, aborts it.
Result<HttpResponse, HttpError> http_request(const HttpRequest& request,
                                             const RequestPolicy& policy,
                                             const std::atomic<bool>* cancel = nullptr);

} // namespace zelvik::net
