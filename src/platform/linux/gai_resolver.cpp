// getaddrinfo on a worker thread per lookup. The worker owns the shared answer slot, so a lookup
// that outlives its time-out finishes on its own and its answer is dropped.
#include "platform/resolver.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>

namespace zelvik::platform {
namespace {

struct Slot {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  Result<std::vector<IpAddress>> answer = fail("lookup did not finish");
};

Result<std::vector<IpAddress>> resolve_now(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0)
    return fail(std::string(::gai_strerror(rc)));
  std::vector<IpAddress> out;
  for (auto* a = res; a; a = a->ai_next) {
    IpAddress ip;
    if (a->ai_family == AF_INET) {
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    } else if (a->ai_family == AF_INET6) {
      ip.v6 = true;
      std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    bool seen = false;
    for (auto& o : out)
      seen = seen || o == ip;
    if (!seen)
      out.push_back(ip);
  }
  ::freeaddrinfo(res);
  return out;
}

class GaiResolver final : public Resolver {
public:
  Result<std::vector<IpAddress>> lookup(const std::string& host,
                                        std::chrono::milliseconds timeout) override {
    auto slot = std::make_shared<Slot>();
    std::thread([slot, host] {
      auto r = resolve_now(host);
      std::lock_guard lk(slot->m);
      slot->answer = std::move(r);
      slot->done = true;
      slot->cv.notify_all();
    }).detach();
    std::unique_lock lk(slot->m);
    if (!slot->cv.wait_for(lk, timeout, [&] { return slot->done; }))
      return fail("lookup timed out");
    return slot->answer;
  }
};

} // namespace

std::shared_ptr<Resolver> make_system_resolver() {
  return std::make_shared<GaiResolver>();
}

} // namespace zelvik::platform
