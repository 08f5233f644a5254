// GetAddrInfoW on a worker thread per lookup. The worker owns the shared answer slot, so a lookup
// that outlives its time-out finishes on its own and its answer is dropped. Each worker takes and
// releases its own Winsock reference.
#include "platform/resolver.h"
#include "platform/win32/win32_text.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <condition_variable>
#include <cstring>
#include <mutex>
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
  auto name = win32::wide(host);
  if (!name || name->empty() || name->find(L'\0') != std::wstring::npos)
    return fail("host name is not valid text");
  WSADATA wsa{};
  int started = ::WSAStartup(MAKEWORD(2, 2), &wsa);
  if (started != 0)
    return fail(win32::error_text("WSAStartup", DWORD(started)));
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* res = nullptr;
  int rc = ::GetAddrInfoW(name->c_str(), nullptr, &hints, &res);
  if (rc != 0) {
    ::WSACleanup();
    return fail(win32::error_text("GetAddrInfoW", DWORD(rc)));
  }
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
  ::FreeAddrInfoW(res);
  ::WSACleanup();
  return out;
}

class AddrInfoResolver final : public Resolver {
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
  return std::make_shared<AddrInfoResolver>();
}

} // namespace zelvik::platform
