#include "core/probes.h"

#include "core/core_launch.h"
#include "net/tls_reuse.h"
#include "util/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zelvik::core {

using namespace net; // the HTTP client, its settings and the service calls

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool same_endpoint(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family)
    return false;
  if (a.ss_family == AF_INET) {
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
  }
  const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
  const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
  return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, 16) == 0;
}

// A non-blocking connect bounded by `timeout`; the socket is closed again either way.
bool tcp_connect(const sockaddr* addr, socklen_t len, std::chrono::milliseconds timeout) {
  Fd s(::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s.fd < 0)
    return false;
  if (::connect(s.fd, addr, len) != 0) {
    if (errno != EINPROGRESS)
      return false;
    pollfd p{s.fd, POLLOUT, 0};
    const int ms = static_cast<int>(std::max<long long>(0, timeout.count()));
    int r;
    do
      r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
      return false;
    int err = 0;
    socklen_t el = sizeof err;
    if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0)
      return false;
  }
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof local, pl = sizeof peer;
  if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 ||
      ::getpeername(s.fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
    return false;
  return !same_endpoint(local, peer);
}

bool has_white_space(std::string_view address) {
  const auto units = util::utf8_to_utf16_lossy(address);
  return std::any_of(units.begin(), units.end(),
                     [](char16_t c) { return util::is_unicode_white_space(c); });
}

// getaddrinfo on its own thread, waited for until `deadline`; a late answer is dropped.
std::vector<sockaddr_storage> resolve_until(const std::string& host, std::uint16_t port,
                                            Clock::time_point deadline) {
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::vector<sockaddr_storage> out;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, host, port] {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* res = nullptr;
    std::vector<sockaddr_storage> found;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) == 0) {
      for (auto* a = res; a; a = a->ai_next) {
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        found.push_back(s);
      }
      ::freeaddrinfo(res);
    }
    std::lock_guard lock(shared->m);
    shared->out = std::move(found);
    shared->done = true;
    shared->cv.notify_all();
  }).detach();
  std::unique_lock lock(shared->m);
  if (!shared->cv.wait_until(lock, deadline, [&] { return shared->done; }))
    return {};
  return shared->out;
}

socklen_t length_of(const sockaddr_storage& s) {
  return s.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

} // namespace

Millis to_latency_ms(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return static_cast<Millis>(std::max<long long>(1, ms));
}

std::optional<Millis> probe_via_socks(std::uint16_t port, const std::vector<std::string>& endpoints,
                                      const ProbeOptions& options) {
  RequestPolicy policy;
  policy.proxy = "socks5h://127.0.0.1:" + std::to_string(port);
  policy.https_only = false; // as the proxy check: any scheme, the endpoints are https
  policy.timeout = options.request_timeout;
  policy.ca_file = options.ca_file;
  policy.read_body = false;
  const TlsReuse run(options.ca_stores ? options.ca_stores->get(options.ca_file)
                                       : CaStore::load(options.ca_file));
  for (const auto& url : endpoints) {
    HttpRequest request;
    request.url = url;
    const auto start = Clock::now();
    auto answer = http_request(request, policy, nullptr, &run);
    if (answer && answer->status == 204)
      return to_latency_ms(Clock::now() - start);
  }
  return std::nullopt;
}

Result<Json, CommandError> rewrite_probe_config(const Json& config, std::uint16_t port) {
  const CommandError refused{"probe_config", kBadProbeConfig};
  if (!config.is_object())
    return fail(refused);
  const auto inbounds = config.find("inbounds");
  if (inbounds == config.end() || !inbounds->is_array() || inbounds->size() != 1)
    return fail(refused);
  const Json& inbound = (*inbounds)[0];
  if (!inbound.is_object() || !inbound.contains("protocol") || inbound["protocol"] != "socks")
    return fail(refused);
  Json out = config;
  out["inbounds"][0]["port"] = port;
  out["inbounds"][0]["listen"] = "127.0.0.1";
  out.erase("api");
  out.erase("metrics");
  out.erase("stats");
  out["log"] = Json{{"loglevel", "none"}, {"access", "none"}};
  return out;
}

std::optional<std::uint16_t> free_local_port() {
  Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd < 0)
    return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return std::nullopt;
  return ntohs(a.sin_port);
}

bool connects_to_listener(std::uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return tcp_connect(reinterpret_cast<sockaddr*>(&a), sizeof a, timeout);
}

Result<std::variant<ProbeCore, NotReady>, CommandError>
launch_probe_core(const ProbeLaunch& launch, const Json& config, std::uint16_t port) {
  if (!launch.launcher || !launch.executable)
    return fail(errors::spawn_failed());
  const auto spec = build_core_command(*launch.executable, launch.assets);
  ZV_TRY(auto child, spawn_core(*launch.launcher, spec, config.dump()));
  ProbeCore probe(std::move(child));
  const auto deadline = Clock::now() + launch.limit;
  while (Clock::now() < deadline) {
    if (connects_to_listener(
            port, std::min(launch.connect_attempt,
                           std::max(left_until(deadline), std::chrono::milliseconds(1)))))
      return std::variant<ProbeCore, NotReady>(std::move(probe));
    if (probe.child().state() != platform::ChildState::Running)
      break;
    std::this_thread::sleep_for(
        std::min(launch.pause, std::max(left_until(deadline), std::chrono::milliseconds(0))));
  }
  return std::variant<ProbeCore, NotReady>(NotReady{}); // the guard kills and reaps it
}

Result<std::optional<Millis>, CommandError>
run_probe_config(const Json& config, const ProbeLaunch& launch,
                 const std::vector<std::string>& endpoints, const ProbeOptions& options) {
  const auto port = free_local_port();
  if (!port)
    return fail(CommandError{"io", kNoFreePort});
  ZV_TRY(auto probe_config, rewrite_probe_config(config, *port));
  ZV_TRY(auto launched, launch_probe_core(launch, probe_config, *port));
  if (std::holds_alternative<NotReady>(launched))
    return std::optional<Millis>{};
  ProbeCore core = std::move(std::get<ProbeCore>(launched));
  return probe_via_socks(*port, endpoints, options);
}

std::optional<Millis> probe_tcp(std::string_view address, std::uint16_t port,
                                std::chrono::milliseconds limit) {
  if (address.empty() || address.size() > 253 || port == 0 || has_white_space(address))
    return std::nullopt;
  while (!address.empty() && address.front() == '[')
    address.remove_prefix(1);
  while (!address.empty() && address.back() == ']')
    address.remove_suffix(1);
  const auto start = Clock::now();
  const auto deadline = start + limit;
  const std::string host(address);
  std::vector<sockaddr_storage> targets;
  sockaddr_storage literal{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&literal);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&literal);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    targets.push_back(literal);
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    targets.push_back(literal);
  } else if (!host.empty()) {
    targets = resolve_until(host, port, deadline);
  }
  for (const auto& t : targets) {
    const auto left = left_until(deadline);
    if (left.count() <= 0)
      break;
    if (tcp_connect(reinterpret_cast<const sockaddr*>(&t), length_of(t), left))
      return to_latency_ms(Clock::now() - start);
  }
  return std::nullopt;
}

OJson to_json(const std::optional<Millis>& ms) {
  if (!ms)
    return nullptr;
  return OJson(*ms);
}

} // namespace zelvik::core
