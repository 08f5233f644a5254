#pragma once
// The user's system proxy setting (Windows Internet Settings; GNOME proxy settings on Linux). The
// store only reads and writes values; which setting is ours, the marker file and the undo live in
// proxy/system_proxy.h.
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::platform {

struct ProxyServerSetting {
  bool enabled = false;
  std::string host; // canonical address text
  std::uint16_t port = 0;
};

class SystemProxyStore {
public:
  virtual ~SystemProxyStore() = default;
  // Only whether some proxy is switched on, whatever its server value holds.
  virtual Result<bool> read_enabled() = 0;
  // The whole setting; fails when it cannot be read as an address and port.
  virtual Result<ProxyServerSetting> read() = 0;
  // Switches the proxy on at 127.0.0.1:<port> with the local bypass list.
  virtual Status write_on(std::uint16_t port) = 0;
  // Switches it off, leaving 127.0.0.1:0 and the bypass list behind.
  virtual Status write_off() = 0;
};

// Watches the steps of a store's writes, for tests. Every store switches a proxy on only after its
// server and bypass values are written, and off before anything else, so that a write failing
// half-way never leaves a proxy on at a server we did not set.
struct ProxyWriteProbe {
  // Each value about to be written, by the system's own name and in order; false refuses that one
  // write as the system would.
  std::function<bool(std::string_view value)> before_write;
  // Each change notification sent after a complete write, and whether the system took it.
  std::function<void(std::string_view notification, bool ok)> notified;
};

// GNOME proxy settings through GSettings (`org.gnome.system.proxy`). With a keyfile path, that
// file is the settings backend (tests); otherwise the session's default backend. A system without
// the schema answers "unsupported" to every call. On Windows: the per-user Internet Settings.
std::shared_ptr<SystemProxyStore>
make_system_proxy_store(std::optional<std::filesystem::path> keyfile = std::nullopt,
                        ProxyWriteProbe probe = {});

} // namespace zelvik::platform
