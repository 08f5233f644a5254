#pragma once
// The user's D-Bus session bus, found the way the desktop libraries look for it, without ever
// starting one. GLib and libdbus "autolaunch" a bus (dbus-launch, then a dbus-daemon that can
// outlive the client) when DBUS_SESSION_BUS_ADDRESS is unset; the client settles the address once
// at start, before GTK or any library connects, so that none of them does.
#include <functional>
#include <optional>
#include <string>

namespace zelvik::platform {

// What to do with DBUS_SESSION_BUS_ADDRESS. `address` empty: leave it as it is.
struct SessionBusChoice {
  bool available = false;
  std::optional<std::string> address;
  bool operator==(const SessionBusChoice&) const = default;
};

// The address in use when one is set; else the bus socket in the runtime folder
// ($XDG_RUNTIME_DIR/bus, where the user's session manager puts it); else "disabled:", which every
// client library refuses without starting anything.
SessionBusChoice choose_session_bus(const std::optional<std::string>& address,
                                    const std::optional<std::string>& runtime_dir,
                                    const std::function<bool(const std::string&)>& is_socket);

// Applies the choice to this process's environment (call before any thread starts). Answers
// whether a bus is there; without one it says so once on standard error, and the features that
// need it (key store, tray menu host, notifications, desktop proxy settings) go without it.
bool settle_session_bus(const char* program);

} // namespace zelvik::platform
