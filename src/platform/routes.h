#pragma once
// Route questions about this machine (IP Helper on Windows, rtnetlink on Linux): which interface
// the system would send a packet to an address through, and the index of a named interface. Only
// lookups; nothing is sent.
#include "platform/ip_address.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelvik::platform {

class RouteQuery {
public:
  virtual ~RouteQuery() = default;
  // The index of the interface with this name (alias), or nothing when there is none.
  virtual std::optional<std::uint32_t> interface_index(const std::string& name) = 0;
  // The interface the best route to `dest` leaves through, or nothing when the query fails.
  virtual std::optional<std::uint32_t> best_interface_index(const IpAddress& dest) = 0;
};

std::shared_ptr<RouteQuery> make_system_route_query();

// Whether this system can create a TUN adapter at all (the Wintun library beside the core on
// Windows; /dev/net/tun on Linux).
bool tun_device_present();

} // namespace zelvik::platform
