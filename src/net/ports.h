#pragma once
// Local port checks of a core start: whether a port can be bound on 127.0.0.1 right now, and the
// readiness wait for an inbound that a just-started core opens.
#include <chrono>
#include <cstdint>
#include <functional>

namespace zelvik::net {

// Ports are taken as int so that derived ports (SOCKS + 1, + 5) never wrap to a low port: anything
// outside 1..65535 is not free. The probe binds the way the core will (SO_REUSEADDR on Linux), so
// sockets of a just-ended core in TIME_WAIT do not count as busy while a listener still does.
bool is_port_free(int port);

// One TCP connect to 127.0.0.1:port bounded by `timeout`. A connection to itself does not count:
// with no listener, a connect whose ephemeral source port happens to be the target port meets
// itself (TCP simultaneous open), which would pass a port nobody opened for an open one.
bool can_connect(int port, std::chrono::milliseconds timeout);

// Whether a connected socket's two ends are one and the same address and port.
bool connected_to_itself(int fd);

// A refused connect on loopback answers at once, so the wait polls every few milliseconds: a core
// that starts listening just after a try is seen within `pause`, not a long fixed sleep later.
struct PortWait {
  std::chrono::seconds limit{8};
  std::chrono::milliseconds attempt{200};
  std::chrono::milliseconds pause{5};
};

// Tries to connect until it succeeds (true), `still_running` answers false (false), or fewer
// whole seconds than the limit no longer hold (false).
bool wait_for_port(int port, const PortWait& wait, const std::function<bool()>& still_running);

} // namespace zelvik::net
