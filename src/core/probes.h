#pragma once
// Server latency probes: an HTTPS generate_204 fetch through a SOCKS port (`probe_via_socks`),
// through the running core (`probe_current`) or through a throw-away probe core started with a
// hardened probe configuration (`probe_config`), and a plain TCP connect time (`probe_tcp`).
// Latencies are whole milliseconds, never below 1.
#include "core/command_error.h"
#include "framework/json.h"
#include "net/ca_store.h"
#include "net/http_client.h"
#include "net/net_settings.h"
#include "platform/process_job.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zelvik::core {

using Millis = std::uint64_t;

inline constexpr const char* kNoFreePort = "Нет свободного порта";
inline constexpr const char* kBadProbeConfig = "Неверная конфигурация проверки";
inline constexpr const char* kProbeFailed = "Не удалось проверить подключение.";

// ⌊elapsed⌋ in whole milliseconds, at least 1.
Millis to_latency_ms(std::chrono::steady_clock::duration elapsed);

struct ProbeOptions {
  std::chrono::milliseconds request_timeout{5000};
  std::string ca_file;
  // The application's parsed CA stores; without them each probe parses its bundle once itself.
  std::shared_ptr<net::CaStores> ca_stores;
};

// The endpoints in order through socks5h://127.0.0.1:<port>; the time of the first 204. Each
// request opens its own connection and makes its own handshake; the requests of one call share
// the parsed CA store (taken before the first start time) and TLS sessions, nothing else.
std::optional<Millis> probe_via_socks(std::uint16_t port, const std::vector<std::string>& endpoints,
                                      const ProbeOptions& options);

// The probe configuration for `port`: exactly one inbound, an object of protocol "socks", gets
// that port and listen 127.0.0.1. The rest is kept, except what a probe has no use for and what
// would let it write files or open further listeners: `api`, `metrics` and `stats` are removed and
// logging is switched off.
Result<Json, CommandError> rewrite_probe_config(const Json& config, std::uint16_t port);

// A port that was free on 127.0.0.1 a moment ago.
std::optional<std::uint16_t> free_local_port();

// One TCP connect to 127.0.0.1:port within `timeout`. A socket that connected to itself (Linux
// may pick the destination port as the source port while nobody listens) is not a connection.
bool connects_to_listener(std::uint16_t port, std::chrono::milliseconds timeout);

// A launched probe core: killed and reaped when the guard ends, on every path.
class ProbeCore {
public:
  explicit ProbeCore(std::unique_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}
  ProbeCore(ProbeCore&&) = default;
  ProbeCore& operator=(ProbeCore&&) = delete;
  ~ProbeCore() {
    if (child_)
      child_->kill_and_wait();
  }
  platform::ChildProcess& child() { return *child_; }

private:
  std::unique_ptr<platform::ChildProcess> child_;
};

struct ProbeLaunch {
  platform::ProcessLauncher* launcher = nullptr;
  std::optional<std::filesystem::path> executable;
  std::filesystem::path assets;
  std::chrono::milliseconds limit{6000}, connect_attempt{200}, pause{5};
};

struct NotReady {};
// The started and listening core, not ready (already killed and reaped), or the launch error.
Result<std::variant<ProbeCore, NotReady>, CommandError>
launch_probe_core(const ProbeLaunch& launch, const Json& config, std::uint16_t port);

// The whole `probe_config` body (blocking): answers ms, null, or a CommandError.
Result<std::optional<Millis>, CommandError>
run_probe_config(const Json& config, const ProbeLaunch& launch,
                 const std::vector<std::string>& endpoints, const ProbeOptions& options);

// `probe_tcp`: null for an address of 0 or more than 253 bytes, port 0, or any Unicode white
// space; brackets around an IPv6 literal are dropped; resolution and connect within `limit`.
std::optional<Millis> probe_tcp(std::string_view address, std::uint16_t port,
                                std::chrono::milliseconds limit);

OJson to_json(const std::optional<Millis>& ms);

} // namespace zelvik::core
