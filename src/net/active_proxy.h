#pragma once
// What the network services need to know of the running connection: the local SOCKS port to
// send their requests through, and whether it is a proxy core's port at all (a Zapret run has
// none). The core manager answers it; the services never see the manager itself.
#include <cstdint>

namespace zelvik::net {

struct ActiveProxy {
  enum class Kind : std::uint8_t { Proxy = 0, Other = 1 };
  std::uint16_t port = 0;
  Kind kind = Kind::Proxy;
  bool operator==(const ActiveProxy&) const = default;
};

} // namespace zelvik::net
