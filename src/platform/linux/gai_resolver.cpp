// getaddrinfo as the blocking call of the resolver worker (resolver_worker.h): a lookup that
// outlives its time-out finishes on its own and its answer is dropped.
#include "platform/resolver_worker.h"

#include <netdb.h>
#include <sys/socket.h>

namespace zelvik::platform {
namespace {

Result<std::vector<IpAddress>> resolve_now(const std::string& host) {
  // A name with a NUL inside would be looked up cut short, as another name.
  if (host.empty() || host.find('\0') != std::string::npos)
    return fail("host name is not valid text");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0)
    return fail(std::string(::gai_strerror(rc)));
  std::vector<IpAddress> out;
  for (auto* a = res; a; a = a->ai_next) {
    if (a->ai_family == AF_INET)
      add_address(out, false, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    else if (a->ai_family == AF_INET6)
      add_address(out, true, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
  }
  ::freeaddrinfo(res);
  return out;
}

} // namespace

LookupAnswer system_lookup(const std::string& host) {
  return resolve_now(host);
}

} // namespace zelvik::platform
