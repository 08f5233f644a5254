/*
 * Finds out whether a started core carries traffic, by racing HTTPS probes against several
 * endpoints until one answers 204 or the time limit runs out. race() owns the threads, the
 * deadline and the retries; its callers hand it an attempt that fills in a policy and ends in
 * is_204(), and so in http_request(). The proxy check sends the URL through the local SOCKS port.
 * The TUN check runs that same check on a second thread and, beside it, pins each request to
 * addresses that the route query places on the given interface.
 */
#include "net/connectivity.h"

#include "net/http_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelvik::net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One attempt at one URL within `budget`; true only for a 204.
using Attempt = std::function<bool(const std::string& url, milliseconds budget,
                                   const std::atomic<bool>& cancel)>;

// Races the endpoint probes until one answers 204 or the deadline passes. The losing probe is
// cancelled (its request abandoned) and every probe thread is joined before answering.
bool race(const std::vector<std::string>& endpoints, milliseconds limit, milliseconds pace,
          const Attempt& attempt) {
  // Lives on the stack of race() and is captured by reference, so no probe may outlive this frame.
  // `won` is guarded by `m`; `cancel` is atomic because the running requests poll it without the
  // lock.
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool won = false;
    std::atomic<bool> cancel{false};
  } s;
  auto deadline = Clock::now() + limit;
  std::vector<std::jthread> probes;
  // With no endpoints no probe starts, and the wait below runs to the deadline and gives false.
  for (const auto& url : endpoints) {
    probes.emplace_back([&, url] {
      while (!s.cancel.load()) {
        auto started = Clock::now();
        if (started >= deadline)
          return;
        // An attempt gets what is left of the whole limit: with a limit of 5000 ms, one that
        // starts after 1200 ms may take 3800 ms. The cast rounds down, so the max below keeps a
        // last fraction of a millisecond from becoming 0.
        auto budget = std::chrono::duration_cast<milliseconds>(deadline - started);
        if (attempt(url, std::max(budget, milliseconds(1)), s.cancel)) {
          // Changed under the mutex, so that neither the caller nor a pausing probe can miss the
          // wake-up between testing its condition and going to sleep.
          std::lock_guard lk(s.m);
          s.won = true;
          s.cancel.store(true);
          s.cv.notify_all();
          return;
        }
        std::unique_lock lk(s.m);
        // The pace counts from the attempt's start: at 500 ms, an attempt that failed after 120 ms
        // waits 380 ms more, and one that took 700 ms is repeated at once.
        s.cv.wait_until(lk, std::min(started + pace, deadline), [&] { return s.cancel.load(); });
      }
    });
  }
  {
    std::unique_lock lk(s.m);
    s.cv.wait_until(lk, deadline, [&] { return s.won; });
    // Needed when the deadline passed without a winner: it aborts requests still running and wakes
    // probes that are pausing.
    s.cancel.store(true);
    s.cv.notify_all();
  }
  // Destroying a jthread joins it, so from here no thread uses `s` and `won` can be read without
  // the lock.
  probes.clear();
  return s.won;
}

RequestPolicy base_policy(const CheckOptions& options) {
  RequestPolicy p;
  p.https_only = true;
  p.read_body = false;
  p.ca_file = options.seams.ca_file;
  p.ca_stores = options.ca_stores;
  p.connect_to = options.seams.connect_to;
  p.no_proxy = ""; // overrides NO_PROXY from the environment
  return p;
}

// The policy comes by value because the probes run concurrently and each attempt sets its own
// timeout.
bool is_204(const std::string& url, RequestPolicy policy, milliseconds budget,
            const std::atomic<bool>& cancel) {
  policy.timeout = budget;
  HttpRequest req;
  req.url = url;
  auto r = http_request(req, policy, &cancel);
  return r && r->status == 204;
}

bool proxy_branch(std::uint16_t socks_port, milliseconds limit,
                  const std::vector<std::string>& endpoints, const CheckOptions& o) {
  RequestPolicy policy = base_policy(o);
  // The "h" in socks5h leaves the host name to the proxy to resolve, so local DNS plays no part in
  // this check.
  policy.proxy = "socks5h://127.0.0.1:" + std::to_string(socks_port);
  return race(endpoints, limit, o.limits.pace,
              [&](const std::string& url, milliseconds budget, const std::atomic<bool>& cancel) {
                return is_204(url, policy, budget, cancel);
              });
}

} // namespace

std::optional<UrlHost> url_host(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos)
    return std::nullopt;
  std::string s = url.substr(0, scheme);
  int port = s == "https" ? 443 : s == "http" ? 80 : 0;
  if (port == 0)
    return std::nullopt;
  std::string authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  UrlHost out;
  out.port = port;
  std::string rest;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos)
      return std::nullopt;
    out.host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    auto colon = authority.find(':');
    out.host = authority.substr(0, colon);
    rest = colon == std::string::npos ? "" : authority.substr(colon);
  }
  if (!rest.empty()) {
    // After the host only a colon with something behind it may follow: "example.com:" and "[::1]x"
    // are both refused.
    if (rest.front() != ':' || rest.size() == 1)
      return std::nullopt;
    try {
      // stoi throws when there is no number and when it overflows an int; both become an empty
      // result, not an exception for the caller.
      out.port = std::stoi(rest.substr(1));
    } catch (...) {
      return std::nullopt;
    }
    if (out.port < 1 || out.port > 65535)
      return std::nullopt;
  }
  if (out.host.empty())
    return std::nullopt;
  return out;
}

Result<std::vector<platform::IpAddress>>
select_tun_addresses(const Result<std::vector<platform::IpAddress>>& lookup,
                     const std::vector<platform::IpAddress>& fallback, platform::RouteQuery& routes,
                     std::uint32_t tun_index) {
  auto routed = [&](const std::vector<platform::IpAddress>& list) {
    std::vector<platform::IpAddress> out;
    for (const auto& a : list)
      if (routes.best_interface_index(a) == tun_index)
        out.push_back(a);
    return out;
  };
  // A failed lookup and one whose addresses all leave by other interfaces are treated alike: both
  // fall through to the fallback list.
  if (lookup) {
    if (auto chosen = routed(*lookup); !chosen.empty())
      return chosen;
  }
  if (auto chosen = routed(fallback); !chosen.empty())
    return chosen;
  return fail(kNoTunRoute);
}

bool check_via_proxy(std::uint16_t socks_port, milliseconds limit,
                     const std::vector<std::string>& endpoints, const CheckOptions& options) {
  return proxy_branch(socks_port, limit, endpoints, options);
}

TunCheck check_via_tun(std::uint16_t socks_port, milliseconds limit,
                       const std::vector<std::string>& endpoints, std::uint32_t tun_index,
                       const CheckHostMap& check_hosts, platform::RouteQuery& routes,
                       platform::Resolver& resolver, const CheckOptions& options) {
  TunCheck out;
  // This thread writes only proxy_ok and the race below only tunnel_ok, so `out` needs no lock.
  // The join before the return makes the proxy result complete.
  std::jthread proxy([&] { out.proxy_ok = proxy_branch(socks_port, limit, endpoints, options); });
  RequestPolicy direct = base_policy(options);
  // With an empty proxy, prepare() sets the no-proxy list to "*", so a proxy named in the
  // environment cannot take this request.
  direct.proxy = "";
  out.tunnel_ok =
      race(endpoints, limit, options.limits.pace,
           [&](const std::string& url, milliseconds budget, const std::atomic<bool>& cancel) {
             auto target = url_host(url);
             if (!target)
               return false;
             std::vector<platform::IpAddress> fallback;
             if (auto it = check_hosts.find(target->host); it != check_hosts.end())
               fallback = it->second;
             std::vector<platform::IpAddress> chosen;
             // A literal address needs no lookup and gets no fallback, but it must still be routed
             // through the TUN.
             if (auto literal = platform::IpAddress::parse(target->host)) {
               auto picked = select_tun_addresses(std::vector{*literal}, {}, routes, tun_index);
               if (!picked)
                 return false;
               chosen = *picked;
             } else {
               // Lookup and routes are asked again on every attempt, so a route that appears late
               // can still let a later attempt succeed.
               auto picked =
                   select_tun_addresses(resolver.lookup(target->host, options.limits.tun_lookup),
                                        fallback, routes, tun_index);
               if (!picked)
                 return false; // no connection is made: a failed attempt, paced as any other
               chosen = *picked;
             }
             // A copy for this attempt, as `direct` is shared by the probe threads. The URL keeps
             // its host name, so the certificate is checked against that name while the connection
             // goes to the pinned addresses.
             RequestPolicy p = direct;
             HostPin pin;
             pin.host = target->host;
             pin.port = target->port;
             for (const auto& a : chosen)
               pin.addresses.push_back(a.text());
             p.pins.push_back(std::move(pin));
             return is_204(url, p, budget, cancel);
           });
  proxy.join();
  return out;
}

} // namespace zelvik::net
