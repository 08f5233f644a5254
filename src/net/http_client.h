#pragma once
// The one HTTP client of the engine (libcurl, one easy handle per request). Every request states
// its whole policy: which proxy (or none: system and environment proxy settings are never read
// implicitly, CURLOPT_NOPROXY is always set), whether redirects are followed (never by libcurl: a
// 3xx answer is returned with its Location so that callers decide), HTTPS only or not, the
// time-out, the CA bundle (and where its parsed store may be taken from), and host pins.
#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvik::net {

// libcurl's global set-up, once per process; every first use of libcurl calls it. It is done at
// the first request rather than when a client is made: it initialises OpenSSL, whose pages a
// client that has not sent anything yet need not hold.
void ensure_curl_global();

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class CaStores;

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
  // The parsed CA stores (ca_store.h) to take `ca_file`'s store from, so that a connection does
  // not read and parse the bundle again. The store is asked for at each request and is used only
  // when it was made from the same bundle as it is now; when none can be had (null here, a bundle
  // that cannot be parsed) or the proxy itself speaks TLS, libcurl reads the bundle as without
  // it. The checks are the same either way.
  std::shared_ptr<CaStores> ca_stores;
  // Host names resolved only to these addresses (a resolver of our own choosing).
  std::vector<HostPin> pins;
  // Connections for "host:port" made to another "host:port" instead, in libcurl's CONNECT_TO form
  // "host:port:connect-host:connect-port" (the URL, SNI and certificate check keep the original
  // host). Tests use it to reach local servers under real-looking names.
  std::vector<std::string> connect_to;
  // Hosts the proxy must not be used for, in libcurl's NOPROXY form; only read when `proxy` is set
  // (a direct request always sends "*").
  std::string no_proxy;
  // Local interface or address to send from (e.g. the tunnel interface), empty for any.
  std::string interface;
  // A body longer than this is an error, never a truncated success.
  std::size_t max_body = 8 * 1024 * 1024;
  // A body longer than its Content-Length is an error (BodyTooLarge) rather than cut short.
  bool refuse_past_length = false;
  // When false the body is not read (status and headers only).
  bool read_body = true;
};

// Called after each received piece of a 2xx answer's body was stored (the body of a redirect or an
// error is no part of what is downloaded), with the piece's length and the announced
// Content-Length (nothing when absent). Answering false ends the transfer (Cancelled).
using BodyPieceHook = std::function<bool(std::size_t piece, std::optional<std::uint64_t> length)>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers; // names and values are checked for CR/LF before sending
  std::string body;
  BodyPieceHook on_body_piece; // optional
  // Asked often while the transfer runs, with data or without (libcurl's progress callback, at
  // least about once a second); answering false ends it (Cancelled). Optional.
  std::function<bool()> keep_going;
};

struct HttpResponse {
  long status = 0;
  HeaderList headers; // in arrival order, names as the server sent them
  std::string body;
  std::optional<std::string> location; // Location of a 3xx answer, as sent
  // The absolute target of a 3xx answer (a relative Location resolved against the request URL).
  std::optional<std::string> redirect_url;
};

// InvalidRequest: a header or the method could not be sent as given (nothing was sent).
// Proxy: the proxy URL was refused while the request was being set up (nothing was sent).
// Connect covers every other failure to reach the server, through a proxy or not.
enum class HttpErrorKind {
  InvalidRequest,
  Timeout,
  Connect,
  Proxy,
  Tls,
  BodyTooLarge,
  Cancelled,
  Other
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  std::string detail; // for logs only; never carries the URL (it may hold a secret)
};

class TlsReuse;

// Runs one request to completion on the calling thread. `cancel`, when given and set, aborts it.
// `reuse`, when given, lends the request the CA store and TLS sessions of its run (tls_reuse.h);
// it must outlive the call. Its store stands in for `policy.ca_stores` when made from the same
// bundle.
Result<HttpResponse, HttpError> http_request(const HttpRequest& request,
                                             const RequestPolicy& policy,
                                             const std::atomic<bool>* cancel = nullptr,
                                             const TlsReuse* reuse = nullptr);

// Runs the requests concurrently on the calling thread (one easy handle each, one multi handle for
// the call) and answers in the order given.
std::vector<Result<HttpResponse, HttpError>>
http_request_all(const std::vector<HttpRequest>& requests, const RequestPolicy& policy,
                 const std::atomic<bool>* cancel = nullptr);

// True when the name is an HTTP token and the value holds no CR, LF or NUL (nor other control
// bytes except HTAB): what the client agrees to send.
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);
// True when every byte is HTAB or 0x20-0x7E (the response values the commands pass on).
bool printable_header_value(std::string_view value);

// A client that keeps at most one idle connection between requests (for a caller that polls one
// endpoint, such as the traffic counter). Concurrent requests never wait for each other: a request
// takes the idle handle when there is one and creates another otherwise; a finished handle is kept
// only when the slot is empty. Thread-safe.
class KeepAliveClient {
public:
  explicit KeepAliveClient(RequestPolicy policy);
  ~KeepAliveClient();
  KeepAliveClient(const KeepAliveClient&) = delete;
  KeepAliveClient& operator=(const KeepAliveClient&) = delete;

  Result<HttpResponse, HttpError> request(const HttpRequest& request);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace zelvik::net
