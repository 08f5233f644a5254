#pragma once
// The Telegram relay's shared state: the route channel the engine publishes into, the running
// relay (listener, accept loop, secret, connection count) behind an asynchronous mutex, and the
// flag set once at exit. Lock order: NetworkTransition before `running`.
#include "core/core_manager.h"
#include "core/network_transition.h"
#include "framework/async_mutex.h"
#include "framework/json.h"
#include "framework/runtime.h"
#include "platform/opener.h"
#include "platform/protected_data.h"
#include "telegram/accept_loop.h"
#include "telegram/key_store.h"
#include "telegram/route_watch.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelvik::telegram {

struct RelayStatus {
  std::optional<std::uint16_t> port;
  std::uint64_t connections = 0;
  bool paused = false;
  bool operator==(const RelayStatus&) const = default;
};
// {"port": number|null, "connections": number, "paused": bool}, in that order.
OJson to_json(const RelayStatus& s);

// What the relay needs from the rest of the program; each item is read when a start needs it.
struct RelayEnvironment {
  std::function<std::optional<std::filesystem::path>()> data_dir;
  std::function<std::shared_ptr<platform::ProtectedData>()> sealing;
  std::function<std::shared_ptr<platform::Opener>()> opener;
  std::function<std::optional<core::ActiveProxy>()> active_proxy;
  ListenerSettings listener;
  std::shared_ptr<const UpstreamConfig> upstream = std::make_shared<UpstreamConfig>();
  Timeouts timeouts;
  RandomSource random = system_random();
  std::function<void()> on_accept_loop_spawned; // tests count the spawns
  std::function<void(const boost::system::error_code&)> on_accept; // tests watch every accept
};

// "closed", "storage", "bind".
inline constexpr const char* kClosed = "closed";

class Relay {
public:
  Relay(fw::Runtime& runtime, RelayEnvironment env);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The channel the engine publishes into and the presence loop subscribes to.
  const std::shared_ptr<RouteWatch>& route() const { return route_; }

  fw::Task<Result<RelayStatus, std::string>> start(core::NetworkTransition& transition);
  fw::Task<void> stop();
  fw::Task<RelayStatus> status();
  // Hands the tg://proxy link to the opener; false when no relay runs or the opener refused.
  fw::Task<bool> open_link();
  // At exit, on the main thread (never from a runtime task): no start is accepted afterwards, the
  // route goes to Paused and stays there, and the call returns once the accept loop has ended.
  void shutdown();

private:
  struct Running {
    SharedKey key;
    std::shared_ptr<std::atomic<std::uint64_t>> connections;
    std::shared_ptr<LoopEnd> end;
    std::shared_ptr<ShutdownSignal> shutdown;
    std::uint16_t port = 0;
    bool live() const { return !end->done(); }
  };
  RelayStatus snapshot() const; // under `mutex_`

  fw::Runtime& runtime_;
  RelayEnvironment env_;
  std::shared_ptr<RouteWatch> route_;
  fw::AsyncMutex mutex_; // guards running_
  std::optional<Running> running_;
  std::atomic<bool> stopping_{false};
  // Shared by every session of every run for the life of the process.
  std::shared_ptr<PacketBudget> budget_;
};

// The tg://proxy link for a running relay, in a buffer that is zeroed when it goes.
class ProxyLink {
public:
  ProxyLink(std::uint16_t port, const RelayKey& key);
  ~ProxyLink();
  ProxyLink(const ProxyLink&) = delete;
  ProxyLink& operator=(const ProxyLink&) = delete;
  std::string_view text() const { return {buf_.data(), size_}; }

private:
  std::array<char, 96> buf_{};
  std::size_t size_ = 0;
};

} // namespace zelvik::telegram
