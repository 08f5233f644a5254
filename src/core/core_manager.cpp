#include "core/core_manager.h"

#include "proxy/system_proxy.h"
#include "util/atomic_file.h"
#include "util/secure_buffer.h"

#include <condition_variable>
#include <thread>
#include <vector>

namespace zelvik::core {

OwnedDir& OwnedDir::operator=(OwnedDir&& o) noexcept {
  if (this != &o) {
    reset(std::exchange(o.dir_, std::nullopt));
  }
  return *this;
}

void OwnedDir::reset(std::optional<fs::path> dir) {
  if (dir_ && dir_ != dir) {
    std::error_code ec;
    fs::remove_all(*dir_, ec); // best effort: a folder that cannot be deleted stays behind
  }
  dir_ = std::move(dir);
}

void write_core_pid(const fs::path& path, std::uint32_t pid) {
  (void)util::write_file_replacing(path, util::as_bytes(std::to_string(pid)));
}

struct CoreManager::Shared {
  explicit Shared(CoreEnvironment e) : env(std::move(e)) {}

  CoreEnvironment env;
  mutable std::mutex m; // guards `state`; never held while another lock is taken
  CoreState state;
  bool closed = false; // under `m`: no run is stored once the process is ending
  std::atomic<std::uint64_t> generation{0};

  mutable std::mutex side_m; // relay sink, hooks, watchers
  std::shared_ptr<RelayRouteSink> relay = std::make_shared<NoRelaySink>();
  CoreHooks hooks;
  std::condition_variable wake;
  bool closing = false;
  struct Watcher {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Watcher> watchers;

  std::optional<fs::path> pid_path() const {
    if (!env.data_dir)
      return std::nullopt;
    return *env.data_dir / "runtime" / "core.pid";
  }
  void delete_pid_file() const {
    if (auto p = pid_path()) {
      std::error_code ec;
      fs::remove(*p, ec);
    }
  }
  void restore_proxy() const {
    if (env.proxy_store)
      (void)proxy::restore_system_proxy(env.data_dir, *env.proxy_store);
  }
  std::shared_ptr<RelayRouteSink> sink() const {
    std::lock_guard lk(side_m);
    return relay;
  }
  CoreHooks hooks_copy() const {
    std::lock_guard lk(side_m);
    return hooks;
  }

  // The run's fields reset (port kept); answers what was taken out so that the caller ends the
  // child, deletes the folder and restores the proxy outside the lock.
  struct Taken {
    std::unique_ptr<platform::ChildProcess> child;
    OwnedDir zapret_dir;
    bool system_proxy = false;
  };
  Taken clear_locked() {
    Taken t;
    t.child = std::move(state.child);
    t.zapret_dir = std::move(state.zapret_dir);
    state.mode.clear();
    state.started_at = 0;
    t.system_proxy = std::exchange(state.system_proxy, false);
    return t;
  }
  void finish(Taken t) const {
    if (t.child)
      t.child->kill_and_wait();
    t.zapret_dir.reset();
    if (t.system_proxy)
      restore_proxy();
  }

  // Clears the run record after a stop, unless a later start or stop has moved the generation on
  // since `stop_generation`: the record then belongs to that newer run.
  void cleanup_after_stop(std::uint64_t stop_generation) {
    Taken t;
    {
      std::lock_guard lk(m);
      if (generation.load() != stop_generation)
        return;
      delete_pid_file();
      t = clear_locked();
    }
    finish(std::move(t));
  }

  // Sleeps one period; false when the manager is closing.
  bool sleep_period() {
    std::unique_lock lk(side_m);
    return !wake.wait_for(lk, env.watch_period, [this] { return closing; });
  }

  void watch(std::uint64_t run_generation) {
    for (;;) {
      if (!sleep_period())
        return;
      if (generation.load() != run_generation)
        return;
      {
        std::lock_guard lk(m);
        if (!state.child)
          return;
        if (state.child->state() == platform::ChildState::Running)
          continue;
      }
      if (generation.load() != run_generation)
        return;
      if (auto h = hooks_copy().watcher_before_cleanup)
        h();
      Taken t;
      {
        std::lock_guard lk(m);
        // A stop or a newer start may have come in since the look above: it owns the clean-up.
        if (generation.load() != run_generation || !state.child)
          return;
        t = clear_locked();
        delete_pid_file();
      }
      sink()->pause_if_via_core();
      finish(std::move(t));
      if (env.emit_core_exit)
        env.emit_core_exit();
      return;
    }
  }
};

CoreManager::CoreManager(CoreEnvironment env) : shared_(std::make_shared<Shared>(std::move(env))) {}

CoreManager::~CoreManager() {
  std::vector<Shared::Watcher> watchers;
  {
    std::lock_guard lk(shared_->side_m);
    shared_->closing = true;
    watchers.swap(shared_->watchers);
  }
  shared_->wake.notify_all();
  watchers.clear(); // joins
}

CoreStatus CoreManager::status() const {
  std::lock_guard lk(shared_->m);
  const auto& s = shared_->state;
  CoreStatus out;
  out.running = s.child && s.child->state() == platform::ChildState::Running;
  out.mode = s.mode;
  out.started_at = s.started_at;
  out.port = s.port;
  return out;
}

std::optional<ActiveProxy> CoreManager::active_proxy() const {
  std::lock_guard lk(shared_->m);
  const auto& s = shared_->state;
  if ((s.mode == "dpi" && s.port == 0) || !s.child)
    return std::nullopt;
  if (s.child->state() != platform::ChildState::Running)
    return std::nullopt;
  return ActiveProxy{s.port,
                     s.mode == "proxy" ? ActiveProxy::Kind::Proxy : ActiveProxy::Kind::Other};
}

std::uint64_t CoreManager::generation() const {
  return shared_->generation.load();
}

void CoreManager::stop() {
  stop_as(shared_->generation.fetch_add(1) + 1);
}

void CoreManager::close() {
  {
    std::lock_guard lk(shared_->m);
    shared_->closed = true;
  }
  stop();
}

bool CoreManager::stop_run(std::uint64_t run) {
  std::uint64_t expected = run;
  if (!shared_->generation.compare_exchange_strong(expected, run + 1))
    return false;
  stop_as(run + 1);
  return true;
}

void CoreManager::stop_as(std::uint64_t mine) {
  std::unique_ptr<platform::ChildProcess> child;
  {
    std::lock_guard lk(shared_->m);
    child = std::move(shared_->state.child);
  }
  if (child)
    child->kill_and_wait();
  if (auto h = shared_->hooks_copy().stop_before_cleanup)
    h();
  shared_->cleanup_after_stop(mine);
}

std::optional<std::uint64_t>
CoreManager::register_run(std::unique_ptr<platform::ChildProcess> child, std::string mode,
                          std::uint16_t port, std::uint64_t seen_generation, bool raise_generation,
                          std::uint64_t started_at, std::optional<fs::path> zapret_dir) {
  auto overtaken = [&](std::unique_ptr<platform::ChildProcess> own) {
    if (own)
      own->kill_and_wait();
    if (raise_generation)
      shared_->delete_pid_file();
    OwnedDir folder;
    folder.reset(std::move(zapret_dir));
    return std::nullopt;
  };
  bool closed = false;
  {
    std::lock_guard lk(shared_->m);
    closed = shared_->closed;
  }
  // Refused before the generation moves: the stop that closed the manager still owns the clean-up
  // of the run it ended, which a later generation would take from it.
  if (closed)
    return overtaken(std::move(child));
  std::uint64_t run_generation = seen_generation;
  if (raise_generation) {
    std::uint64_t expected = seen_generation;
    if (!shared_->generation.compare_exchange_strong(expected, seen_generation + 1))
      return overtaken(std::move(child));
    run_generation = seen_generation + 1;
    if (auto h = shared_->hooks_copy().after_run_generation)
      h();
  }
  Shared::Taken previous;
  bool stored = false;
  {
    std::lock_guard lk(shared_->m);
    stored = !shared_->closed && shared_->generation.load() == run_generation;
    if (stored) {
      auto& s = shared_->state;
      previous.child = std::move(s.child); // a leftover child is ended, never forgotten
      s.child = std::move(child);
      s.mode = std::move(mode);
      s.started_at = started_at;
      s.port = port;
      s.system_proxy = false;
      s.zapret_dir.reset(std::move(zapret_dir));
    }
  }
  if (!stored) // nothing stored: our own child is ended outside the lock
    return overtaken(std::move(child));
  if (previous.child)
    previous.child->kill_and_wait();
  return run_generation;
}

CoreManager::ProxySwitch
CoreManager::enable_system_proxy_for_run(std::uint64_t run_generation,
                                         const std::function<Status()>& enable) {
  std::lock_guard lk(shared_->m);
  if (shared_->generation.load() != run_generation)
    return ProxySwitch::Cancelled;
  if (!enable())
    return ProxySwitch::Failed;
  shared_->state.system_proxy = true;
  return ProxySwitch::Enabled;
}

void CoreManager::watch_core_exit(std::uint64_t run_generation) {
  std::lock_guard lk(shared_->side_m);
  if (shared_->closing)
    return;
  // Finished watchers of earlier runs are joined here; one thread per run.
  std::erase_if(shared_->watchers, [](const Shared::Watcher& w) { return w.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  shared_->watchers.push_back({done, std::jthread([s = shared_, run_generation, done] {
                                 s->watch(run_generation);
                                 done->store(true);
                               })});
}

void CoreManager::set_relay_sink(std::shared_ptr<RelayRouteSink> sink) {
  std::lock_guard lk(shared_->side_m);
  shared_->relay = sink ? std::move(sink) : std::make_shared<NoRelaySink>();
}

std::shared_ptr<RelayRouteSink> CoreManager::relay_sink() const {
  return shared_->sink();
}

void CoreManager::set_hooks(CoreHooks hooks) {
  std::lock_guard lk(shared_->side_m);
  shared_->hooks = std::move(hooks);
}

std::optional<fs::path> CoreManager::core_pid_path() const {
  return shared_->pid_path();
}

const CoreEnvironment& CoreManager::environment() const {
  return shared_->env;
}

} // namespace zelvik::core
