#pragma once
// The engine's one record of the external process that carries the connection (the proxy core,
// or a Zapret engine), with the generation counter that lets a stop overtake a start that is still
// waiting, the exit watcher that notices a process that ended on its own, and core.pid.
//
// Generation protocol: stop() raises the counter first; a core start reads it right after its own
// stop and registers its child with a compare-and-swap from that value, so any stop in between
// (also one that does not take the transition lock) makes the start answer `cancelled`. A watcher
// re-checks the generation under the state lock before it clears anything, so it never touches a
// newer run. A child taken out of the record is always ended and reaped.
#include "core/command_error.h"
#include "core/relay_route.h"
#include "core/tun_prepare.h"
#include "net/active_proxy.h"
#include "net/connectivity.h"
#include "net/ports.h"
#include "platform/process_job.h"
#include "platform/resolver.h"
#include "platform/routes.h"
#include "platform/system_proxy.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::core {

namespace fs = std::filesystem;

using net::ActiveProxy;

// A folder the record owns: replacing or clearing the value deletes the folder it named (errors
// dropped).
class OwnedDir {
public:
  OwnedDir() = default;
  OwnedDir(const OwnedDir&) = delete;
  OwnedDir& operator=(const OwnedDir&) = delete;
  OwnedDir(OwnedDir&& o) noexcept : dir_(std::exchange(o.dir_, std::nullopt)) {}
  OwnedDir& operator=(OwnedDir&& o) noexcept;
  ~OwnedDir() { reset(); }
  void reset(std::optional<fs::path> dir = std::nullopt);
  const std::optional<fs::path>& get() const { return dir_; }

private:
  std::optional<fs::path> dir_;
};

struct CoreState {
  std::unique_ptr<platform::ChildProcess> child;
  std::string mode;
  OwnedDir zapret_dir;
  std::uint64_t started_at = 0;
  std::uint16_t port = 0; // kept after a clean-up
  bool system_proxy = false;
};

// Every time bound of a start; tests shrink them.
struct StartLimits {
  net::PortWait socks_wait{std::chrono::seconds(8)};
  net::PortWait socks_wait_tun{std::chrono::seconds(15)};
  net::PortWait http_wait{std::chrono::seconds(2)};
  std::chrono::milliseconds route_deadline{5000};
  std::chrono::milliseconds route_poll{80};
  std::chrono::milliseconds check{10000};
  std::chrono::milliseconds check_tun{18000};
  net::CheckLimits check_limits;
  PrepareLimits prepare;
};

// What the engine needs from the rest of the program.
struct CoreEnvironment {
  std::optional<fs::path> data_dir; // the application data folder, when known
  std::shared_ptr<platform::SystemProxyStore> proxy_store;
  std::function<void()> emit_core_exit;       // "core-exit" with a null payload
  std::function<std::uint64_t()> unix_millis; // the clock
  std::chrono::milliseconds watch_period{400};

  // Starts.
  std::shared_ptr<platform::ProcessLauncher> launcher;
  std::function<bool()> is_elevated;
  std::function<bool()> tun_device_present;
  std::optional<fs::path> core_executable; // absolute, or nothing when it cannot be located
  fs::path assets;                         // the rule-file folder
  std::vector<std::string> probe_endpoints;
  std::shared_ptr<platform::RouteQuery> routes;
  std::shared_ptr<platform::Resolver> resolver;
  StartLimits limits;
  net::CheckSeams check_seams; // tests only
  // The parsed CA stores the connectivity check takes its bundle from (null: libcurl parses it).
  std::shared_ptr<net::CaStores> ca_stores;
};

// Test hooks at the two race windows; empty in the program.
struct CoreHooks {
  std::function<void()> after_run_generation;   // start: between the generation raise and storing
  std::function<void()> watcher_before_cleanup; // watcher: after its second generation look
  std::function<void()> stop_before_cleanup;    // stop: after the kill, before the clean-up
};

class CoreManager {
public:
  explicit CoreManager(CoreEnvironment env);
  ~CoreManager();
  CoreManager(const CoreManager&) = delete;
  CoreManager& operator=(const CoreManager&) = delete;

  CoreStatus status() const;
  std::optional<ActiveProxy> active_proxy() const;
  std::uint64_t generation() const;

  // Ends whatever runs and cleans up; never fails.
  void stop();
  // The stop of a process that is ending: after it no run is registered any more, so a start
  // still on its way is refused (`register_run` answers nothing) and leaves nothing behind.
  void close();
  // Ends the run of generation `run` only while it is still the current one: a start that fails
  // after registering its child stops its own run and never a newer one. False when overtaken.
  bool stop_run(std::uint64_t run);

  // Stores a freshly spawned child as the current run. With `raise_generation` (a core start) the
  // generation moves from `seen_generation` to the next value, which becomes the run generation;
  // without it (a Zapret start) `seen_generation` must still be current. Answers the run
  // generation, or nothing when a stop overtook the caller or the manager is closed: the child is
  // then ended, core.pid removed (core runs), and nothing is stored.
  std::optional<std::uint64_t> register_run(std::unique_ptr<platform::ChildProcess> child,
                                            std::string mode, std::uint16_t port,
                                            std::uint64_t seen_generation, bool raise_generation,
                                            std::uint64_t started_at,
                                            std::optional<fs::path> zapret_dir = std::nullopt);

  enum class ProxySwitch { Enabled, Cancelled, Failed };
  // Under the state lock: when the run generation is still current, runs `enable` and sets the
  // system-proxy flag on success.
  ProxySwitch enable_system_proxy_for_run(std::uint64_t run_generation,
                                          const std::function<Status()>& enable);

  // Starts the exit watcher of the run just registered.
  void watch_core_exit(std::uint64_t run_generation);

  void set_relay_sink(std::shared_ptr<RelayRouteSink> sink);
  std::shared_ptr<RelayRouteSink> relay_sink() const;
  void set_hooks(CoreHooks hooks);

  // <data>/runtime/core.pid, when the data folder is known.
  std::optional<fs::path> core_pid_path() const;
  const CoreEnvironment& environment() const;

  struct Shared;

private:
  // Kills the current child and cleans up as the stop that raised the generation to `mine`.
  void stop_as(std::uint64_t mine);
  std::shared_ptr<Shared> shared_;
};

// Replaces the file with the decimal process id without line end (never half-written); errors
// dropped.
void write_core_pid(const fs::path& path, std::uint32_t pid);

} // namespace zelvik::core
