#include "core/engine_commands.h"

#include "core/core_launch.h"
#include "core/core_start.h"
#include "core/network_transition.h"
#include "framework/page_json.h"
#include "platform/elevation.h"

#include <chrono>

namespace zelvik::core {

using fw::Answer;
using fw::Body;
using fw::CommandInput;
using fw::failure;
using fw::Mode;
using fw::ok;

OJson tun_support(bool elevated) {
  OJson j = OJson::object();
  j["supported"] = true;
  j["ready"] = elevated;
  j["action"] = elevated ? "none" : "relaunch_admin";
  return j;
}

namespace {

// Each command's coroutine takes one raw pointer to its inputs and owns it from the first line; the
// blocking jobs are named locals that capture plain pointers into that frame (see run_blocking on
// why jobs are never temporaries). The blocking bodies catch their own exceptions and answer
// "ended abnormally" as a value, so no co_await sits inside a try block.
using StartOutcome = std::optional<Result<CoreStatus, CommandError>>;

struct CommandJob {
  fw::Application* app;
  std::shared_ptr<CoreManager> manager;
  std::shared_ptr<core::NetworkTransition> transition;
  std::shared_ptr<const StartRequest> request;
  bool reconnecting = false;
};

fw::Task<Answer> core_start(CommandJob* raw) {
  std::unique_ptr<CommandJob> job(raw);
  fw::Application& app = *job->app;
  auto m = job->manager;
  auto guard = co_await job->transition->lock();
  CoreStatus now = m->status();
  if (now.running && now.mode == mode_name(StartMode::Dpi) && now.port == 0)
    co_return failure(to_json(errors::mode_busy()));
  m->relay_sink()->publish(RelayRoute::paused());
  CommandJob* inputs = job.get(); // owned by this frame until it ends
  auto start_job = [inputs]() -> StartOutcome {
    try {
      return start_core(*inputs->manager, *inputs->request);
    } catch (...) {
      return std::nullopt;
    }
  };
  StartOutcome outcome = co_await app.runtime().run_connection_change(start_job);
  if (!outcome)
    co_return failure(to_json(errors::internal())); // the route stays Paused
  if (!*outcome)
    co_return failure(to_json(outcome->error()));
  CoreStatus status = **outcome;
  if (status.running)
    m->relay_sink()->publish(RelayRoute::via_core(status.port));
  co_return ok(to_json(status));
}

fw::Task<Answer> core_stop(CommandJob* raw) {
  std::unique_ptr<CommandJob> job(raw);
  fw::Application& app = *job->app;
  auto m = job->manager;
  bool reconnecting = job->reconnecting;
  auto guard = co_await job->transition->lock();
  m->relay_sink()->publish(RelayRoute::paused());
  CoreManager* manager = m.get(); // kept alive by this frame
  auto stop_job = [manager] {
    try {
      manager->stop();
      return true;
    } catch (...) {
      return false;
    }
  };
  bool stopped = co_await app.runtime().run_connection_change(stop_job);
  if (!stopped)
    co_return failure(kStopFailed);
  if (!reconnecting)
    m->relay_sink()->publish(RelayRoute::direct());
  co_return ok();
}

fw::Task<Answer> grant_tun_capability(fw::Application* appp) {
  fw::Application& app = *appp;
  // This platform has no capability grant; elevation is the only way.
  auto job = [] { return true; };
  bool ran = co_await app.runtime().run_blocking(job);
  co_return failure(ran ? kNoCapabilityGrant : kCapabilityGrantCrashed);
}

} // namespace

void register_engine_commands(fw::CommandTable& table) {
  table.add({"core_start", Mode::Async, failure(to_json(errors::internal())),
             [](const CommandInput& in) -> Result<Body> {
               StartRequest r;
               ZV_TRY(r.config, in.text("config"));
               if (fw::parse_bounded(r.config).too_deep)
                 return fail(in.invalid_argument("config", fw::too_deep_reason()));
               ZV_TRY(r.socks_port, in.u16("socksPort"));
               ZV_TRY(auto mode, in.text("mode"));
               auto parsed = parse_start_mode(mode);
               if (!parsed)
                 return fail(in.invalid_argument("mode", "expected proxy, tun or dpi"));
               r.mode = *parsed;
               ZV_TRY(r.system_proxy, in.boolean("systemProxy"));
               ZV_TRY(r.skip_check, in.boolean("skipCheck"));
               ZV_TRY(auto m, in.state<CoreManager>("coreManager"));
               ZV_TRY(auto nt, in.state<core::NetworkTransition>("networkTransition"));
               fw::Application& app = in.app;
               auto req = std::make_shared<const StartRequest>(std::move(r));
               return fw::async_body([&app, m, nt, req] {
                 return core_start(new CommandJob{&app, m, nt, req});
               });
             }});
  table.add(
      {"core_stop", Mode::Async, failure(kStopFailed), [](const CommandInput& in) -> Result<Body> {
         ZV_TRY(bool reconnecting, in.boolean("reconnecting"));
         ZV_TRY(auto m, in.state<CoreManager>("coreManager"));
         ZV_TRY(auto nt, in.state<core::NetworkTransition>("networkTransition"));
         fw::Application& app = in.app;
         return fw::async_body([&app, m, nt, reconnecting] {
           return core_stop(new CommandJob{&app, m, nt, nullptr, reconnecting});
         });
       }});
  table.add({"core_status", Mode::Sync, failure(), [](const CommandInput& in) -> Result<Body> {
               ZV_TRY(auto m, in.state<CoreManager>("coreManager"));
               return fw::sync_body([m] { return ok(to_json(m->status())); });
             }});
  table.add({"tun_support", Mode::Sync, failure(), [](const CommandInput& in) -> Result<Body> {
               ZV_TRY(auto m, in.state<CoreManager>("coreManager"));
               return fw::sync_body([m] {
                 const auto& e = m->environment().is_elevated;
                 return ok(tun_support(e && e()));
               });
             }});
  table.add({"grant_tun_capability", Mode::Async, failure(kCapabilityGrantCrashed),
             [](const CommandInput& in) -> Result<Body> {
               fw::Application& app = in.app;
               return fw::async_body([&app] { return grant_tun_capability(&app); });
             }});
}

std::shared_ptr<CoreManager> make_core_manager(fw::Application& app,
                                               std::optional<fs::path> core_executable,
                                               std::optional<fs::path> dev_assets,
                                               std::shared_ptr<net::CaStores> ca_stores) {
  CoreEnvironment env;
  const auto& paths = app.paths();
  if (!paths.data.empty())
    env.data_dir = paths.data;
  env.proxy_store = platform::make_system_proxy_store();
  env.emit_core_exit = [&app] { app.emit("core-exit", nullptr); };
  env.unix_millis = [] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms > 0 ? std::uint64_t(ms) : 0;
  };
  env.launcher = platform::make_system_launcher();
  std::shared_ptr<platform::Elevation> elevation = platform::make_system_elevation();
  env.is_elevated = [elevation] { return elevation->is_elevated(); };
  env.tun_device_present = [] { return platform::tun_device_present(); };
  env.core_executable =
      core_executable ? core_executable
                      : core_executable_path(paths.executable.empty()
                                                 ? std::nullopt
                                                 : std::optional<fs::path>(paths.executable));
  env.assets =
      assets_dir(paths.resources.empty() ? std::nullopt : std::optional<fs::path>(paths.resources),
                 dev_assets);
  env.probe_endpoints = app.config().probe_endpoints;
  // The connectivity check trusts what every other request of the client trusts (the dev host's
  // --ca-file in tests; empty means the system's roots).
  env.check_seams.ca_file = paths.ca_file.string();
  env.ca_stores = std::move(ca_stores);
  env.routes = platform::make_system_route_query();
  env.resolver = platform::make_system_resolver();
  return std::make_shared<CoreManager>(std::move(env));
}

} // namespace zelvik::core
