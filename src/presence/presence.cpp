#include "presence/presence.h"

#include "core/core_manager.h"
#include "net/net_settings.h"
#include "presence/consent.h"
#include "telegram/relay.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/strand.hpp>

namespace zelvik::presence {

namespace asio = fw::asio;

// One reporting task: its strand, the signal that cancels it and the flag that stops it.
struct Presence::Task {
  explicit Task(asio::any_io_executor ex) : strand(asio::make_strand(ex)) {}
  asio::strand<asio::any_io_executor> strand;
  asio::cancellation_signal signal;
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
};

Presence::Presence(asio::any_io_executor executor, MakeSeams make_seams)
    : executor_(std::move(executor)), make_seams_(std::move(make_seams)) {}

Presence::~Presence() {
  std::lock_guard lk(m_);
  abort_locked();
}

void Presence::start_locked() {
  if (task_ && !task_->finished)
    return;
  auto task = std::make_shared<Task>(executor_);
  std::shared_ptr<const std::atomic<bool>> stopped(task, &task->stopped);
  PresenceLoopSeams seams = make_seams_(stopped);
  asio::co_spawn(task->strand, presence_loop(std::move(seams)),
                 asio::bind_cancellation_slot(
                     task->signal.slot(), [task](std::exception_ptr) { task->finished = true; }));
  task_ = std::move(task);
  ++started_;
}

void Presence::abort_locked() {
  auto task = std::exchange(task_, nullptr);
  if (!task)
    return;
  // The flag stops any round from starting from now on; the signal (emitted on the task's own
  // strand) ends the wait, the sleep or the request under way.
  task->stopped = true;
  asio::post(task->strand, [task] { task->signal.emit(asio::cancellation_type::terminal); });
}

std::optional<bool> Presence::set(std::optional<bool> enabled,
                                  const std::optional<fs::path>& data_dir,
                                  const util::FileOps& ops) {
  std::lock_guard lk(m_);
  if (enabled == false)
    abort_locked();
  if (!data_dir)
    return std::nullopt;
  const fs::path file = consent_path(*data_dir);
  if (enabled == false)
    return delete_consent(file) ? std::optional<bool>(false) : std::nullopt;
  if (enabled == true) {
    if (!write_consent(file, ops))
      return std::nullopt;
    start_locked();
    return true;
  }
  if (!consent_given(file))
    return false;
  start_locked();
  return true;
}

bool Presence::task_running() const {
  std::lock_guard lk(m_);
  return task_ && !task_->finished;
}

std::uint64_t Presence::tasks_started() const {
  std::lock_guard lk(m_);
  return started_;
}

namespace {

// One report with the real client: the relay's state is read here, on the runtime; the request
// runs on the blocking pool and is dropped when the round is cancelled.
fw::Task<PresenceOutcome> report(fw::Application* app, std::weak_ptr<core::CoreManager> engine,
                                 std::function<fw::Task<bool>()> relay_in_use,
                                 std::shared_ptr<const std::atomic<bool>> stopped,
                                 core::RelayRoute route, std::string session) {
  const bool telegram = relay_in_use ? co_await relay_in_use() : false;
  const auto settings = net::net_settings(*app);
  PresenceTarget target;
  target.url = "https://" + app->config().presence_host + std::string(kPresencePath);
  target.ca_file = net::trusted_ca_file(*app);
  target.ca_stores = net::trusted_ca_stores(*app);
  target.connect_to = settings.connect_to;
  if (settings.system_proxy)
    target.system = settings.system_proxy();
  const std::string version = app->config().version;
  std::function<PresenceOutcome(const std::atomic<bool>&)> job =
      [engine, stopped, route, session, target, version,
       telegram](const std::atomic<bool>& cancel) {
        const auto manager = engine.lock();
        if (*stopped || !manager)
          return PresenceOutcome::Skipped;
        const core::CoreStatus status = manager->status();
        const PresenceWay way = choose_way(route, status);
        if (way.kind == PresenceWay::Kind::Skip)
          return PresenceOutcome::Skipped;
        const std::string body =
            presence_body(session, kPresencePlatform, version, presence_mode(status), telegram);
        return send_presence(way, body, target, &cancel);
      };
  // Made before the co_await, so that no temporary owning the job lives across it.
  auto request = run_dropping_on_cancel<PresenceOutcome>(app->runtime().blocking(), std::move(job));
  co_return co_await std::move(request);
}

} // namespace

PresenceLinks relay_links(fw::Application& app) {
  PresenceLinks links;
  links.subscribe = [&app] {
    return std::make_shared<RelayRouteSource>(app.state<telegram::Relay>().route());
  };
  links.relay_in_use = [&app]() -> fw::Task<bool> {
    const telegram::RelayStatus status = co_await app.state<telegram::Relay>().status();
    co_return status.port.has_value() && !status.paused;
  };
  return links;
}

std::shared_ptr<Presence> make_presence(fw::Application& app, std::optional<PresenceLinks> given) {
  auto make = [&app, given](std::shared_ptr<const std::atomic<bool>> stopped) {
    const PresenceLinks links = given ? *given : relay_links(app);
    // A missing engine record inside the task is a programming error (stops the program).
    std::shared_ptr<core::CoreManager> manager = app.try_state<core::CoreManager>();
    if (!manager)
      (void)app.state<core::CoreManager>();
    // The task follows the engine without owning it: the engine holds the route channel the task
    // may be waiting on, and the two would otherwise keep each other alive.
    std::weak_ptr<core::CoreManager> engine = manager;
    PresenceLoopSeams seams;
    seams.routes = links.subscribe();
    seams.sleep = timer_sleep;
    seams.route_first = random_coin;
    seams.session_bytes = random_session_bytes;
    seams.stopped = stopped;
    seams.report = [&app, engine, in_use = links.relay_in_use, stopped](core::RelayRoute route,
                                                                        std::string session) {
      return report(&app, engine, in_use, stopped, route, std::move(session));
    };
    return seams;
  };
  return std::make_shared<Presence>(app.runtime().executor(), std::move(make));
}

void register_presence_commands(fw::CommandTable& table) {
  table.add({"set_presence", fw::Mode::Sync, fw::failure(),
             [](const fw::CommandInput& in) -> Result<fw::Body> {
               ZV_TRY(auto enabled, in.optional_bool("enabled"));
               ZV_TRY(auto presence, in.state<Presence>("state"));
               fw::Application& app = in.app;
               return fw::sync_body([&app, presence, enabled]() -> fw::Answer {
                 std::optional<fs::path> data;
                 if (!app.paths().data.empty())
                   data = app.paths().data;
                 auto consent = presence->set(enabled, data);
                 if (!consent)
                   return fw::failure();
                 return fw::ok(*consent);
               });
             }});
}

} // namespace zelvik::presence
