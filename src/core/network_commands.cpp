#include "core/network_commands.h"

#include "core/core_manager.h"
#include "net/diagnostics.h"
#include "net/net_settings.h"
#include "core/probes.h"
#include "net/subscription.h"
#include "net/traffic.h"

namespace zelvik::core {

using namespace net; // the HTTP client, its settings and the service calls

namespace {

using fw::Answer;
using fw::async_body;
using fw::Body;
using fw::CommandInput;
using fw::failure;
using fw::Mode;
using fw::ok;

ProbeOptions probe_options(const fw::Application& app, const NetSettings& settings) {
  return {settings.limits.probe_request, trusted_ca_file(app), trusted_ca_stores(app)};
}

Result<Body> fetch_subscription(const CommandInput& in) {
  ZV_TRY(auto url, in.text("url"));
  ZV_TRY(auto headers, in.text_map("headers"));
  ZV_TRY(auto core, in.state<CoreManager>("core"));
  auto& app = in.app;
  return async_body([&app, url, headers, core]() -> fw::Task<Answer> {
    SubscriptionContext context{app.config().subscription_host, trusted_ca_file(app),
                                net_settings(app), trusted_ca_stores(app)};
    const auto active = core->active_proxy();
    auto job = [&] { return download_subscription(url, headers, active, context); };
    auto answer = co_await app.runtime().run_blocking(job);
    if (!answer)
      co_return failure(OJson(answer.error()));
    co_return ok(std::move(*answer));
  });
}

Result<Body> probe_config(const CommandInput& in) {
  ZV_TRY(auto config, in.value("config"));
  ZV_TRY(auto core, in.state<CoreManager>("core"));
  auto& app = in.app;
  return async_body([&app, config, core]() -> fw::Task<Answer> {
    const auto settings = net_settings(app);
    const auto& env = core->environment();
    ProbeLaunch launch;
    launch.launcher = env.launcher.get();
    launch.executable = env.core_executable;
    launch.assets = env.assets;
    launch.limit = settings.limits.probe_ready_limit;
    launch.connect_attempt = settings.limits.probe_ready_connect;
    launch.pause = settings.limits.probe_ready_pause;
    const auto options = probe_options(app, settings);
    const auto& endpoints = app.config().probe_endpoints;
    Result<std::optional<Millis>, CommandError> answer =
        fail(CommandError{"probe_config", kProbeFailed});
    auto job = [&] { return run_probe_config(config, launch, endpoints, options); };
    try {
      answer = co_await app.runtime().run_blocking(job);
    } catch (...) {
      // the blocking task itself failed: answered below as the probe failure
    }
    if (!answer)
      co_return failure(to_json(answer.error()));
    co_return ok(to_json(*answer));
  });
}

Result<Body> probe_current(const CommandInput& in) {
  ZV_TRY(auto core, in.state<CoreManager>("core"));
  auto& app = in.app;
  return async_body([&app, core]() -> fw::Task<Answer> {
    const auto active = core->active_proxy();
    if (!active)
      co_return ok(nullptr);
    const auto options = probe_options(app, net_settings(app));
    const auto& endpoints = app.config().probe_endpoints;
    auto job = [&] { return probe_via_socks(active->port, endpoints, options); };
    auto ms = co_await app.runtime().run_blocking(job);
    co_return ok(to_json(ms));
  });
}

Result<Body> probe_tcp_command(const CommandInput& in) {
  ZV_TRY(auto address, in.text("address"));
  ZV_TRY(auto port, in.u16("port"));
  auto& app = in.app;
  return async_body([&app, address, port]() -> fw::Task<Answer> {
    const auto limit = net_settings(app).limits.tcp_probe;
    auto job = [&] { return probe_tcp(address, port, limit); };
    auto ms = co_await app.runtime().run_blocking(job);
    co_return ok(to_json(ms));
  });
}

Result<Body> core_traffic(const CommandInput& in) {
  ZV_TRY(auto core, in.state<CoreManager>("core"));
  auto client = in.app.try_state<MetricsClient>();
  auto& app = in.app;
  return async_body([&app, core, client]() -> fw::Task<Answer> {
    const auto active = core->active_proxy();
    if (!active || !client)
      co_return ok(nullptr); // no core, or no metrics client: nothing to read
    auto job = [&] { return client->read(active); };
    auto traffic = co_await app.runtime().run_blocking(job);
    co_return ok(to_json(traffic));
  });
}

Result<Body> diagnostic_checks(const CommandInput& in) {
  ZV_TRY(auto core, in.state<CoreManager>("core"));
  auto& app = in.app;
  return async_body([&app, core]() -> fw::Task<Answer> {
    const auto settings = net_settings(app);
    auto policy = diagnostics_policy(core->active_proxy(), settings.limits.diagnostics_timeout);
    if (policy) {
      policy->ca_file = trusted_ca_file(app);
      policy->ca_stores = trusted_ca_stores(app);
      if (policy->proxy.empty())
        policy->connect_to = settings.connect_to;
    }
    const auto& hosts = app.config().services;
    auto job = [&] { return run_diagnostics(hosts, policy); };
    auto result = co_await app.runtime().run_blocking(job);
    co_return ok(to_json(result));
  });
}

} // namespace

void register_netsvc_commands(fw::CommandTable& table) {
  table.add({"fetch_subscription", Mode::Async, failure(OJson(kSubscriptionConnectFailed)),
             fetch_subscription});
  table.add({"probe_config", Mode::Async,
             failure(to_json(CommandError{"probe_config", kProbeFailed})),
             probe_config});
  table.add({"probe_current", Mode::Async, ok(nullptr), probe_current});
  table.add({"probe_tcp", Mode::Async, ok(nullptr), probe_tcp_command});
  table.add({"core_traffic", Mode::Async, ok(nullptr), core_traffic});
  table.add({"diagnostic_checks", Mode::Async, ok(nullptr), diagnostic_checks});
}

} // namespace zelvik::core
