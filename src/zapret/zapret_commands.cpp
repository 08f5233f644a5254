#include "zapret/zapret_commands.h"

#include "core/network_transition.h"
#include "net/diagnostics.h"
#include "net/net_settings.h"
#include "util/random_text.h"
#include "util/text.h"
#include "zapret/extract.h"
#include "zapret/profiles.h"
#include "zapret/zapret_errors.h"

namespace zelvik::zapret {

using fw::Answer;
using fw::Body;
using fw::CommandInput;
using fw::failure;
using fw::Mode;
using fw::ok;

namespace {

constexpr std::array<std::string_view, 4> kEngineNames = {"winws.exe", "winws2.exe",
                                                          "winws_x86.exe", "winws2_x86.exe"};

StartSeams start_seams(const ZapretEnvironment& env, const core::CoreManager& manager) {
  LaunchSeams launch;
  launch.launcher = manager.environment().launcher;
  launch.media_domain = env.media_domain;
  launch.settle = env.settle;
  StartSeams seams;
  seams.launch = [launch](const std::filesystem::path& folder, std::string_view profile) {
    return launch_profile(folder, profile, launch);
  };
  // Checks straight to the services: no proxy of any kind, no redirects, HTTPS only.
  seams.score = [hosts = env.hosts, ca = env.ca_file, stores = env.ca_stores,
                 to = env.check_connect_to](std::chrono::milliseconds per_request) {
    net::RequestPolicy p;
    p.https_only = true;
    p.timeout = per_request;
    p.ca_file = ca;
    p.ca_stores = stores;
    p.connect_to = to;
    return net::service_score(net::check_services(hosts, p));
  };
  seams.budget = env.budget;
  seams.check_limit = env.check_limit;
  return seams;
}

using StartOutcome = std::optional<Result<core::CoreStatus, core::CommandError>>;

struct StartJob {
  fw::Application* app;
  std::shared_ptr<Zapret> zapret;
  std::shared_ptr<core::CoreManager> manager;
  std::shared_ptr<core::NetworkTransition> transition;
  std::string profile;
};

// The coroutine owns its inputs from the first line; the blocking job is a named local that
// captures a plain pointer into this frame and answers a fault as "no outcome".
fw::Task<Answer> zapret_start(StartJob* raw) {
  std::unique_ptr<StartJob> job(raw);
  fw::Application& app = *job->app;
  auto guard = co_await job->transition->lock();
  StartJob* inputs = job.get();
  auto start_job = [inputs]() -> StartOutcome {
    try {
      return run_zapret_start(*inputs->zapret, *inputs->manager, inputs->profile);
    } catch (...) {
      return std::nullopt; // the folder and any engine went with the unwinding
    }
  };
  StartOutcome outcome = co_await app.runtime().run_connection_change(start_job);
  if (!outcome)
    co_return failure(to_json(errors::failed()));
  if (!*outcome)
    co_return failure(to_json(outcome->error()));
  core::CoreStatus status = **outcome;
  if (status.running)
    job->manager->relay_sink()->publish(core::RelayRoute::direct());
  co_return ok(to_json(status));
}

} // namespace

bool other_zapret_running(platform::ProcessTools& tools) {
  auto snap = tools.snapshot();
  if (!snap)
    return false;
  for (const auto& p : snap->entries) {
    std::string name = util::ascii_lower(p.name);
    for (auto engine : kEngineNames)
      if (name == engine)
        return true;
  }
  return false;
}

Result<core::CoreStatus, core::CommandError> run_zapret_start(Zapret& zapret,
                                                              core::CoreManager& manager,
                                                              std::string_view profile) {
  const ZapretEnvironment& env = zapret.environment();
  if (manager.status().running)
    return fail(errors::mode_busy());
  const auto& elevated = manager.environment().is_elevated;
  if (!elevated || !elevated())
    return fail(errors::need_admin());
  if (profile != kAutoProfile && !is_profile(profile))
    return fail(errors::unknown_profile());
  if (env.processes && other_zapret_running(*env.processes))
    return fail(errors::conflict());

  auto bytes = package_bytes(zapret.package(), env.package, env.cache_dir,
                             [&env] { return download_package(env.package, env.download); });
  if (!bytes)
    return fail(errors::download());

  if (!env.dirs)
    return fail(errors::folder());
  env.dirs->remove_stale(kFolderPrefix); // folders a crashed run left behind
  auto draw = env.draw_name ? env.draw_name : [] { return util::random_alnum(18); };
  auto folder = platform::create_protected_folder(*env.dirs, kFolderPrefix, draw);
  if (!folder)
    return fail(errors::folder());
  if (!extract_package(**bytes, folder->path(), kTopFolder))
    return fail(errors::unpack()); // the folder goes with `folder`

  return start_zapret(manager, profile, std::move(*folder), zapret.remembered(),
                      start_seams(env, manager));
}

std::shared_ptr<Zapret> make_zapret(fw::Application& app,
                                    std::shared_ptr<net::CaStores> ca_stores) {
  const auto& config = app.config();
  const auto& paths = app.paths();
  ZapretEnvironment env;
  env.package = {config.zapret_url, config.zapret_size, config.zapret_sha256};
  env.download.ca_file = paths.ca_file.string();
  env.download.ca_stores = ca_stores;
  // The dev host's local servers under the configured names, for the download and the checks.
  const auto net = net::net_settings(app);
  env.download.connect_to = net.connect_to;
  env.check_connect_to = net.connect_to;
  if (!paths.cache.empty())
    env.cache_dir = paths.cache;
  env.dirs = platform::make_system_protected_dirs();
  env.processes = platform::make_system_process_tools();
  env.media_domain = config.zapret_media_domain;
  env.hosts = config.services;
  env.ca_file = paths.ca_file.string();
  env.ca_stores = std::move(ca_stores);
  return std::make_shared<Zapret>(std::move(env));
}

void register_zapret_commands(fw::CommandTable& table) {
  table.add({"zapret_profiles", Mode::Sync, failure(), [](const CommandInput&) -> Result<Body> {
               return fw::sync_body([] { return ok(profiles_answer()); });
             }});
  table.add({"zapret_start", Mode::Async, failure(to_json(errors::failed())),
             [](const CommandInput& in) -> Result<Body> {
               ZV_TRY(std::string profile, in.text("profile"));
               ZV_TRY(auto m, in.state<core::CoreManager>("coreManager"));
               ZV_TRY(auto nt, in.state<core::NetworkTransition>("networkTransition"));
               ZV_TRY(auto z, in.state<Zapret>("zapret"));
               fw::Application& app = in.app;
               return fw::async_body([&app, z, m, nt, profile] {
                 return zapret_start(new StartJob{&app, z, m, nt, profile});
               });
             }});
}

} // namespace zelvik::zapret
