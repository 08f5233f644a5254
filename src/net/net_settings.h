#pragma once
// What the network commands read besides the build-time configuration: the CA bundle to trust
// (AppPaths::ca_file, set by the dev host's --ca-file) with the application's parsed stores of it
// (the CaStores record), and an optional managed record of test
// settings. The client never registers NetSettings, so it runs with the defaults below; tests and
// the dev host may register one to reach local servers under the configured names and to shrink
// the limits.
#include "framework/application.h"
#include "net/http_client.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::net {

using namespace std::chrono_literals;

struct NetLimits {
  std::chrono::milliseconds subscription_overall = 25000ms;
  std::chrono::milliseconds subscription_connect = 10000ms;
  std::chrono::milliseconds subscription_request = 25000ms;
  std::size_t subscription_max_body = 4u * 1024 * 1024;
  std::size_t subscription_max_url = 4096;
  std::size_t subscription_max_redirects = 5;
  std::chrono::milliseconds probe_request = 5000ms;
  std::chrono::milliseconds probe_ready_limit = 6000ms;
  std::chrono::milliseconds probe_ready_connect = 200ms;
  std::chrono::milliseconds probe_ready_pause = 5ms; // between tries: the port opens within ms
  std::chrono::milliseconds tcp_probe = 4000ms;
  std::chrono::milliseconds metrics_timeout = 800ms;
  std::size_t metrics_max_body = 4u * 1024 * 1024;
  std::chrono::milliseconds diagnostics_timeout = 5000ms;
};

// The proxy the system asks for, as libcurl names it (empty: none), with its bypass list.
struct SystemProxy {
  std::string proxy;
  std::string no_proxy;
};

// The proxy environment variables libcurl itself would read for an https URL (https_proxy,
// HTTPS_PROXY, all_proxy, ALL_PROXY; no_proxy, NO_PROXY): the system proxy configuration on Linux.
SystemProxy environment_proxy();

struct NetSettings {
  // libcurl CONNECT_TO entries ("host:port:127.0.0.1:port") for every request of these commands.
  std::vector<std::string> connect_to;
  NetLimits limits;
  std::function<SystemProxy()> system_proxy = environment_proxy;
};

// The registered settings, or the defaults.
NetSettings net_settings(const fw::Application& app);

// The CA bundle requests trust: the application's, empty for the system's roots.
std::string trusted_ca_file(const fw::Application& app);
// The application's parsed CA stores, for RequestPolicy::ca_stores; null where none is registered.
std::shared_ptr<CaStores> trusted_ca_stores(const fw::Application& app);

} // namespace zelvik::net
