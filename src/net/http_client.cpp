/*
 * Runs HTTP requests over libcurl under an explicit policy: one blocking call, several at once on
 * a multi handle, or repeated calls that keep a connection open. They share one path: prepare()
 * checks the request and sets the options, libcurl feeds the callbacks of a Transfer, and finish()
 * turns the outcome into an answer or a typed error. libcurl holds raw pointers into the Transfer,
 * so it must stay alive and in place while its handle runs. Redirects are not followed; a 3xx
 * comes back with its target.
 */
#include "net/http_client.h"

#include "net/ca_store.h"
#include "net/tls_reuse.h"

#include <algorithm>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <strings.h>

namespace zelvik::net {

// A function-local static is initialised once even when threads arrive together, so libcurl's
// global set-up does not run twice. Each way of sending a request calls this before it makes a
// handle.
void ensure_curl_global() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append() returns the head of the list, or null with the old list left intact. On
// success the old pointer must be released before reset(): the head is usually the same node, and
// reset() alone would free the list just extended.
bool append(Slist& list, const std::string& item) {
  curl_slist* next = curl_slist_append(list.get(), item.c_str());
  if (!next)
    return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// The characters HTTP allows in a method or header name. Spaces, colons, control characters and
// bytes above 127 are not among them.
bool is_tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The tail also loses CR and LF, because libcurl hands over a header line with its line end: "
// text/html\r\n" becomes "text/html".
std::string_view trim_ows(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
    v.remove_prefix(1);
  while (!v.empty() &&
         (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
    v.remove_suffix(1);
  return v;
}

// A proxy URL the client takes: it parses and names a scheme libcurl proxies through.
bool proxy_url_accepted(const std::string& proxy) {
  CURLU* u = curl_url();
  if (!u)
    return false;
  char* scheme = nullptr;
  bool known =
      curl_url_set(u, CURLUPART_URL, proxy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  if (known) {
    const std::string_view s(scheme);
    known = s == "socks5h" || s == "socks5" || s == "socks4a" || s == "socks4" || s == "http" ||
            s == "https";
  }
  // Still null when the parse failed, which curl_free() accepts.
  curl_free(scheme);
  curl_url_cleanup(u);
  return known;
}

// The parsed store a request verifies against in place of libcurl's own parse of `ca_file`: the
// run's when it was made from that bundle, else the one of the policy's stores (checked against
// the file as it is now). None for a proxy reached over TLS: its certificate is libcurl's to
// check with its own proxy bundle, which the context hook must not replace.
std::shared_ptr<const CaStore> shared_store(const RequestPolicy& p, const TlsReuse* reuse) {
  if (p.proxy.size() >= 8 && strncasecmp(p.proxy.c_str(), "https://", 8) == 0)
    return nullptr;
  // The names must match, or a request would be verified against the roots of another bundle.
  if (reuse && reuse->store() && reuse->store()->ca_file() == p.ca_file)
    return reuse->store();
  return p.ca_stores ? p.ca_stores->get(p.ca_file) : nullptr;
}

HttpError error(HttpErrorKind kind, std::string detail) {
  return HttpError{kind, std::move(detail)};
}

// The state of one transfer: its handle, the lists it points at, and what the callbacks gathered.
struct Transfer {
  CURL* easy = nullptr;
  // libcurl does not copy these lists, so they must live as long as the transfer that uses them.
  Slist headers, resolve, connect_to;
  std::shared_ptr<const CaStore> store; // the parsed CA store the handle points at, if any
  // `body_to_send` is also used in place: CURLOPT_POSTFIELDS keeps the pointer.
  std::string method, body_to_send;
  const RequestPolicy* policy = nullptr;
  const HttpRequest* request = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  HttpResponse response;
  // A stop from the body callback reaches finish() as one and the same write error; these flags
  // keep the reason apart.
  bool too_large = false;
  bool stopped_before_body = false;
  bool stopped_by_hook = false;

  // Whether the answer whose body is arriving is a 2xx one (not a redirect or an error page).
  static bool is_success(CURL* easy) {
    long status = 0;
    return curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
           status <= 299;
  }

  // Takes one piece of the body. Any return value other than the piece's length ends the transfer.
  // The piece passes the limits first, is then stored, and only then reported to the hook, so the
  // hook hears of bytes that are already in the response.
  static size_t on_body(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t len = size * n;
    if (!t->policy->read_body) {
      t->stopped_before_body = true;
      return CURL_WRITEFUNC_ERROR;
    }
    // Compares with the room left, so no sum can overflow: with a limit of 1000 and 900 bytes
    // stored, a piece of 100 is taken and one of 101 refused. The min keeps the difference from
    // wrapping below zero.
    if (len > t->policy->max_body - std::min(t->policy->max_body, t->response.body.size())) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    std::optional<std::uint64_t> length;
    // libcurl gives -1 when the server announced no length, as in a chunked answer; `length` then
    // stays empty and the hook is told so.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0)
      length = static_cast<std::uint64_t>(announced);
    // The two counts are comparable because prepare() leaves content decoding off, so the stored
    // bytes are those that were sent.
    if (t->policy->refuse_past_length && length && t->response.body.size() + len > *length) {
      t->too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    t->response.body.append(data, len);
    // The body of an error page is stored too, but the hook does not hear of it.
    if (t->request->on_body_piece && is_success(t->easy) &&
        !t->request->on_body_piece(len, length)) {
      t->stopped_by_hook = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return len;
  }

  // libcurl calls this once per complete header line. Lines without a name, such as the blank one
  // that ends the headers, are skipped but still return their full length, since a smaller count
  // would abort the transfer.
  static size_t on_header(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t len = size * n;
    std::string_view line(data, len);
    if (line.starts_with("HTTP/")) {
      // A new status line (after 1xx answers or a proxy's CONNECT reply): start afresh.
      t->response.headers.clear();
      return len;
    }
    // Only the first colon separates, so a value such as a URL keeps its own colons.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return len;
    t->response.headers.emplace_back(std::string(line.substr(0, colon)),
                                     std::string(trim_ows(line.substr(colon + 1))));
    return len;
  }

  // libcurl calls this during the transfer, also while no data arrives. A non-zero return aborts
  // with CURLE_ABORTED_BY_CALLBACK, which kind_of() reports as Cancelled. The hook runs on the
  // thread that drives the transfer and should return quickly.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(self);
    if (t->cancel && t->cancel->load())
      return 1;
    return t->request->keep_going && !t->request->keep_going() ? 1 : 0;
  }
};

// The parsed store of one call that runs several requests under one policy: looked up for the
// first request that gets that far, and taken from here by the others.
using CallStore = std::optional<std::shared_ptr<const CaStore>>;

// Applies the whole policy and the request to the transfer's handle. Nothing is sent yet.
Result<void, HttpError> prepare(Transfer& t, const HttpRequest& req, const RequestPolicy& p,
                                const TlsReuse* reuse = nullptr, CallStore* call = nullptr) {
  CURL* h = t.easy;
  // The callbacks read both through these pointers, so the caller's policy and request must
  // outlive the transfer.
  t.policy = &p;
  t.request = &req;
  for (const auto& [name, value] : req.headers) {
    // libcurl sends header text as given, so a CR or LF inside a value would begin another header
    // line.
    if (!valid_header_name(name) || !valid_header_value(value))
      return std::unexpected(error(HttpErrorKind::InvalidRequest, "invalid header"));
    // libcurl drops "Name:" with nothing after it; "Name;" sends the header with an empty value.
    if (!append(t.headers, value.empty() ? name + ";" : name + ": " + value))
      return std::unexpected(error(HttpErrorKind::Other, "out of memory"));
  }
  if (req.method.empty() ||
      !std::all_of(req.method.begin(), req.method.end(), [](char c) { return is_tchar(c); }))
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "invalid method"));
  for (const auto& pin : p.pins) {
    std::string entry = pin.host + ":" + std::to_string(pin.port) + ":";
    for (size_t i = 0; i < pin.addresses.size(); ++i) {
      const auto& a = pin.addresses[i];
      entry += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
    }
    if (!append(t.resolve, entry))
      return std::unexpected(error(HttpErrorKind::Other, "out of memory"));
  }
  for (const auto& c : p.connect_to)
    if (!append(t.connect_to, c))
      return std::unexpected(error(HttpErrorKind::Other, "out of memory"));

  // Tested before libcurl sees it so that the failure has the kind Proxy, which run_diagnostics()
  // looks for.
  if (!p.proxy.empty() && !proxy_url_accepted(p.proxy))
    return std::unexpected(error(HttpErrorKind::Proxy, "proxy refused"));

  const char* protocols = p.https_only ? "https" : "http,https";
  bool ok = true;
  // After one refusal the later options are skipped, and the single test of `ok` at the end
  // reports it. curl_easy_setopt() is variadic, so each value must already have the exact type
  // libcurl reads, such as 0L for a long.
  auto set = [&](CURLoption o, auto v) { ok = ok && curl_easy_setopt(h, o, v) == CURLE_OK; };
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROXY, p.proxy.c_str());
  set(CURLOPT_NOPROXY, p.proxy.empty() ? "*" : p.no_proxy.c_str());
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, p.timeout.count())));
  // Both time limits are raised to at least 1 ms, because libcurl reads 0 as no limit for the
  // transfer and as its own default for connecting.
  if (p.connect_timeout)
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::max<long long>(1, p.connect_timeout->count())));
  if (!p.ca_file.empty()) { // the given bundle replaces the system roots, file and folder alike
    set(CURLOPT_CAINFO, p.ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  // An empty optional means nobody has looked yet; a null pointer inside it means the lookup found
  // no store. Keeping the two apart stops the other requests of the call from repeating a failed
  // lookup.
  if (call && !*call)
    *call = shared_store(p, reuse);
  t.store = call ? **call : shared_store(p, reuse);
  // Comes after the bundle options because the store takes their place. `t.store` holds a
  // reference, as the store must outlive the transfer.
  if (t.store)
    ok = ok && t.store->attach(h);
  if (reuse)
    ok = ok && reuse->attach_sessions(h);
  if (!p.interface.empty())
    set(CURLOPT_INTERFACE, p.interface.c_str());
  if (t.resolve)
    set(CURLOPT_RESOLVE, t.resolve.get());
  if (t.connect_to)
    set(CURLOPT_CONNECT_TO, t.connect_to.get());
  set(CURLOPT_HTTPHEADER, t.headers.get());
  // Lets libcurl turn down an answer by its announced length; on_body() covers the rest. A limit
  // too large for libcurl's signed type is left to on_body() alone.
  if (p.read_body && p.max_body < static_cast<size_t>(INT64_MAX))
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.max_body));
  set(CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  set(CURLOPT_XFERINFODATA, &t);
  set(CURLOPT_MAXCONNECTS, 1L);
  t.method = req.method;
  // Copied into the Transfer because libcurl will read it from there while sending.
  t.body_to_send = req.body;
  if (t.method == "GET" && t.body_to_send.empty()) {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    // Setting the post fields is what makes libcurl send a POST, so an empty POST comes here too
    // and announces length 0. The explicit size lets a body contain zero bytes.
    if (!t.body_to_send.empty() || t.method == "POST") {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body_to_send.size()));
      set(CURLOPT_POSTFIELDS, t.body_to_send.c_str());
    }
    // Replaces only the method word: a PUT with the body "abc" is set up as a POST of 3 bytes and
    // sent as PUT.
    if (t.method != "POST")
      set(CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  if (!ok)
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "option refused"));
  return {};
}

HttpErrorKind kind_of(CURLcode c) {
  switch (c) {
  case CURLE_OPERATION_TIMEDOUT:
    return HttpErrorKind::Timeout;
  // An http URL under https_only also ends here, as an unsupported protocol.
  case CURLE_URL_MALFORMAT:
  case CURLE_UNSUPPORTED_PROTOCOL:
    return HttpErrorKind::InvalidRequest;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_CONNECT:
  case CURLE_PROXY:
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
  case CURLE_GOT_NOTHING:
  case CURLE_INTERFACE_FAILED:
    return HttpErrorKind::Connect;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
    return HttpErrorKind::Tls;
  // Raised by the size option set in prepare(); a stop in on_body() gets the same kind from
  // finish().
  case CURLE_FILESIZE_EXCEEDED:
    return HttpErrorKind::BodyTooLarge;
  case CURLE_ABORTED_BY_CALLBACK:
    return HttpErrorKind::Cancelled;
  default:
    return HttpErrorKind::Other;
  }
}

// Turns the finished transfer into the answer. The detail names the libcurl code only: its
// message buffer may quote the URL.
Result<HttpResponse, HttpError> finish(Transfer& t, CURLcode code) {
  // The flags go before the code: on_body() makes libcurl report CURLE_WRITE_ERROR, which
  // kind_of() would turn into Other.
  if (t.too_large)
    return std::unexpected(error(HttpErrorKind::BodyTooLarge, "body over the limit"));
  if (t.stopped_by_hook)
    return std::unexpected(error(HttpErrorKind::Cancelled, "ended by the caller"));
  // A stop before the body is a success, because the status and headers are complete by then.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.stopped_before_body))
    return std::unexpected(error(kind_of(code), std::string("curl: ") + curl_easy_strerror(code)));
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = status;
  // `location` is the header as the server sent it, the last one if it is repeated. `redirect_url`
  // is libcurl's absolute form: "/b" from a page on example.com gains that scheme and host.
  if (status >= 300 && status <= 399) {
    for (const auto& [name, value] : t.response.headers)
      if (name.size() == 8 && strncasecmp(name.c_str(), "location", 8) == 0)
        t.response.location = value;
    char* target = nullptr;
    // The string belongs to the handle, so it is copied.
    if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
      t.response.redirect_url = std::string(target);
  }
  // Moves the response out of the Transfer, so finish() may run only once for each.
  return std::move(t.response);
}

} // namespace

bool valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return is_tchar(static_cast<unsigned char>(c));
  });
}

// Bytes from 0x80 up pass, so UTF-8 text is allowed, while CR, LF, NUL and DEL are not. Without
// the cast those high bytes would be negative where char is signed, and would be refused.
bool valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

// Stricter than valid_header_value(): a UTF-8 "é" passes there and fails here. An empty value
// passes both.
bool printable_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 32 && c <= 126);
  });
}

Result<HttpResponse, HttpError> http_request(const HttpRequest& request,
                                             const RequestPolicy& policy,
                                             const std::atomic<bool>* cancel,
                                             const TlsReuse* reuse) {
  ensure_curl_global();
  EasyHandle easy(curl_easy_init());
  if (!easy)
    return std::unexpected(error(HttpErrorKind::Other, "no handle"));
  Transfer t;
  t.easy = easy.get();
  t.cancel = cancel;
  if (auto ready = prepare(t, request, policy, reuse); !ready)
    return std::unexpected(ready.error());
  return finish(t, curl_easy_perform(easy.get()));
}

std::vector<Result<HttpResponse, HttpError>>
http_request_all(const std::vector<HttpRequest>& requests, const RequestPolicy& policy,
                 const std::atomic<bool>* cancel) {
  ensure_curl_global();
  const size_t n = requests.size();
  // Every slot starts as an error, so a transfer that does not finish still has an answer, and
  // answer i belongs to request i.
  std::vector<Result<HttpResponse, HttpError>> out(
      n, std::unexpected(error(HttpErrorKind::Other, "not run")));
  std::vector<EasyHandle> handles(n);
  // Held by pointer so that each Transfer keeps the address that was given to libcurl.
  std::vector<std::unique_ptr<Transfer>> transfers(n);
  CallStore store;
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                              &curl_multi_cleanup);
  if (!multi) {
    std::fill(out.begin(), out.end(), std::unexpected(error(HttpErrorKind::Other, "no handle")));
    return out;
  }
  for (size_t i = 0; i < n; ++i) {
    handles[i].reset(curl_easy_init());
    if (!handles[i]) {
      out[i] = std::unexpected(error(HttpErrorKind::Other, "no handle"));
      continue;
    }
    transfers[i] = std::make_unique<Transfer>();
    transfers[i]->easy = handles[i].get();
    transfers[i]->cancel = cancel;
    // A request that cannot be prepared fails in its own slot while the others go on. Its Transfer
    // is dropped, which later marks the handle as not added to the multi handle.
    if (auto ready = prepare(*transfers[i], requests[i], policy, nullptr, &store); !ready) {
      out[i] = std::unexpected(ready.error());
      transfers[i].reset();
      continue;
    }
    // Transfers finish in any order, so the handle carries its index to find the right slot again.
    curl_easy_setopt(handles[i].get(), CURLOPT_PRIVATE, reinterpret_cast<void*>(i));
    curl_multi_add_handle(multi.get(), handles[i].get());
  }
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
      break;
    // Sleeps until a socket is ready or 100 ms have passed, so the loop does not spin.
    if (running > 0)
      curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  int left = 0;
  // Completion messages are read once the loop has ended. This must come before the handles are
  // removed, because removal invalidates their messages.
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
    if (msg->msg != CURLMSG_DONE)
      continue;
    void* index = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &index);
    const auto i = reinterpret_cast<size_t>(index);
    out[i] = finish(*transfers[i], msg->data.result);
  }
  // libcurl wants each easy handle taken out of the multi handle before either is cleaned up.
  for (size_t i = 0; i < n; ++i)
    if (transfers[i])
      curl_multi_remove_handle(multi.get(), handles[i].get());
  return out;
}

// At most one idle handle waits in `idle`, guarded by `m`. The policy is only read after
// construction and needs no lock.
struct KeepAliveClient::Impl {
  explicit Impl(RequestPolicy p) : policy(std::move(p)) {}
  RequestPolicy policy;
  std::mutex m;
  EasyHandle idle;
};

KeepAliveClient::KeepAliveClient(RequestPolicy policy)
    : impl_(std::make_unique<Impl>(std::move(policy))) {}

// Defined where Impl is complete, as the unique_ptr needs its full type to destroy it.
KeepAliveClient::~KeepAliveClient() = default;

Result<HttpResponse, HttpError> KeepAliveClient::request(const HttpRequest& request) {
  ensure_curl_global();
  EasyHandle easy;
  {
    // The handle leaves the slot, so the lock is not held during the transfer. A second thread
    // calling meanwhile finds the slot empty and makes a handle of its own.
    std::lock_guard lock(impl_->m);
    easy = std::move(impl_->idle);
  }
  if (easy)
    curl_easy_reset(easy.get()); // options go; the live connection stays
  else
    easy.reset(curl_easy_init());
  if (!easy)
    return std::unexpected(error(HttpErrorKind::Other, "no handle"));
  Transfer t;
  t.easy = easy.get();
  // Wrapped in a lambda so that a failed prepare() also passes through the detaching below instead
  // of returning early.
  auto answer = [&]() -> Result<HttpResponse, HttpError> {
    if (auto ready = prepare(t, request, impl_->policy); !ready)
      return std::unexpected(ready.error());
    return finish(t, curl_easy_perform(easy.get()));
  }();
  // The handle points at this call's lists and store; detach them before it waits in the slot.
  curl_easy_setopt(easy.get(), CURLOPT_SSL_CTX_FUNCTION, nullptr);
  curl_easy_setopt(easy.get(), CURLOPT_SSL_CTX_DATA, nullptr);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, nullptr);
  curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, nullptr);
  {
    std::lock_guard lock(impl_->m);
    // When another call has already put its handle back, this one is freed on return together with
    // its connection, so no more than one connection is kept between calls.
    if (!impl_->idle)
      impl_->idle = std::move(easy);
  }
  return answer;
}

} // namespace zelvik::net
