#pragma once
// Fakes of the engine's platform seams: a system proxy store with scriptable failures, a route
// table of scripted answers, a resolver of canned answers, a child process whose state a test
// sets, and a relay sink that records what was published.
#include "core/relay_route.h"
#include "platform/process_job.h"
#include "platform/resolver.h"
#include "platform/routes.h"
#include "platform/system_proxy.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::fakes {

class FakeProxyStore final : public platform::SystemProxyStore {
public:
  platform::ProxyServerSetting setting{false, "127.0.0.1", 0};
  bool readable = true;         // false: read() fails (enabled stays readable)
  int fail_write_after = -1;    // writes allowed before every later write fails (-1: never)
  std::vector<std::string> log; // "on:<port>", "off"

  Result<bool> read_enabled() override;
  Result<platform::ProxyServerSetting> read() override;
  Status write_on(std::uint16_t port) override;
  Status write_off() override;

private:
  Status step();
  std::mutex m_;
};

class ScriptedRoutes final : public platform::RouteQuery {
public:
  std::map<std::string, std::uint32_t> interfaces; // name -> index
  std::map<std::string, std::uint32_t> routes;     // address text -> index; absent: query fails
  std::optional<std::uint32_t> default_route;      // for addresses not listed
  std::optional<std::uint32_t> interface_index(const std::string& name) override;
  std::optional<std::uint32_t> best_interface_index(const platform::IpAddress& dest) override;

private:
  std::mutex m_;
};

class CannedResolver final : public platform::Resolver {
public:
  std::map<std::string, std::vector<std::string>> answers; // host -> addresses; absent: failure
  std::function<void(const std::string&)> on_lookup;       // runs before answering
  std::vector<std::string> asked;
  Result<std::vector<platform::IpAddress>> lookup(const std::string& host,
                                                  std::chrono::milliseconds timeout) override;

private:
  std::mutex m_;
};

class FakeChild final : public platform::ChildProcess {
public:
  platform::ChildState current = platform::ChildState::Running;
  bool killed = false;
  // Set on kill too; it outlives the child, for a test whose child the manager destroys.
  std::shared_ptr<std::atomic<bool>> killed_flag = std::make_shared<std::atomic<bool>>(false);
  std::uint32_t pid() const override { return 4242; }
  Status write_stdin(std::string_view) override { return {}; }
  void close_stdin() override {}
  platform::ChildState state() override { return current; }
  void kill_and_wait() override {
    killed = true;
    killed_flag->store(true);
    current = platform::ChildState::Exited;
  }
};

class RecordingRelaySink final : public core::RelayRouteSink {
public:
  explicit RecordingRelaySink(core::RelayRoute initial = core::RelayRoute::direct())
      : route(initial) {}
  void publish(core::RelayRoute r) override;
  void pause_if_via_core() override;
  std::vector<core::RelayRoute> published() const;
  core::RelayRoute current() const;

private:
  mutable std::mutex m_;
  core::RelayRoute route;
  std::vector<core::RelayRoute> log_;
};

} // namespace zelvik::fakes
