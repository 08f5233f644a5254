// GetAddrInfoW as the blocking call of the resolver worker (resolver_worker.h): a lookup that
// outlives its time-out finishes on its own and its answer is dropped. Each lookup takes and
// releases its own Winsock reference.
#include "platform/resolver_worker.h"
#include "platform/win32/win32_text.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

namespace zelvik::platform {
namespace {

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
    if (a->ai_family == AF_INET)
      add_address(out, false, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    else if (a->ai_family == AF_INET6)
      add_address(out, true, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
  }
  ::FreeAddrInfoW(res);
  ::WSACleanup();
  return out;
}

} // namespace

LookupAnswer system_lookup(const std::string& host) {
  return resolve_now(host);
}

} // namespace zelvik::platform
