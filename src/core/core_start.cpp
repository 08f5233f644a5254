#include "core/core_start.h"

#include "core/core_launch.h"
#include "core/tun_settings.h"
#include "proxy/system_proxy.h"
#include "util/private_dirs.h"

#include <thread>

namespace zelvik::core {
namespace {

using Clock = std::chrono::steady_clock;

// A failed check: the core's own death wins over the check's verdict.
// Ends this start's own run after a failed step; a stop that overtook the start makes it
// `cancelled` instead, and the newer run is left alone.
CommandError end_own_run(CoreManager& m, std::uint64_t run, CommandError error) {
  return m.stop_run(run) ? error : errors::cancelled();
}

CommandError after_failed_check(CoreManager& m, std::uint64_t run, CommandError while_running) {
  bool running = m.status().running;
  return end_own_run(m, run, running ? while_running : errors::core_failed());
}

// Whether the environment holds every seam the mode uses below.
bool has_seams(const CoreEnvironment& env, StartMode mode) {
  if (!env.launcher)
    return false;
  if (mode != StartMode::Proxy && !env.routes)
    return false;
  return mode != StartMode::Tun || env.resolver;
}

} // namespace

std::optional<StartMode> parse_start_mode(std::string_view text) {
  for (auto mode : {StartMode::Proxy, StartMode::Tun, StartMode::Dpi})
    if (text == mode_name(mode))
      return mode;
  return std::nullopt;
}

std::string_view mode_name(StartMode mode) {
  switch (mode) {
  case StartMode::Proxy:
    return "proxy";
  case StartMode::Tun:
    return "tun";
  case StartMode::Dpi:
    return "dpi";
  }
  return "proxy";
}

Result<CoreStatus, CommandError> start_core(CoreManager& m, const StartRequest& r) {
  const CoreEnvironment& env = m.environment();
  const StartLimits& lim = env.limits;
  const bool tun_mode = r.mode != StartMode::Proxy;
  const int socks = r.socks_port;
  bool want_proxy = false;
  std::optional<TunSettings> tun;

  if (!has_seams(env, r.mode))
    return fail(errors::internal());
  if (!tun_mode) {
    m.stop();
    if (r.system_proxy) {
      if (socks == 65535 || !net::is_port_free(socks + 1))
        return fail(errors::http_port_busy());
      want_proxy = true;
    }
  } else {
    if (!env.is_elevated || !env.is_elevated())
      return fail(errors::need_admin());
    auto settings = read_tun_settings(r.config);
    if (!settings)
      return fail(errors::tun_settings_unreadable());
    tun = std::move(*settings);
    m.stop();
  }
  // Any stop after this point, with or without the transition lock, makes this start `cancelled`.
  const std::uint64_t seen = m.generation();

  std::error_code ec;
  if (!env.core_executable || !fs::exists(*env.core_executable, ec))
    return fail(errors::core_missing());
  if (tun_mode && !(env.tun_device_present && env.tun_device_present()))
    return fail(errors::core_missing());
  if (!net::is_port_free(socks))
    return fail(errors::socks_port_busy());
  if (!env.data_dir || !util::create_private_dirs(*env.data_dir / "runtime"))
    return fail(errors::runtime_unavailable());

  std::string config = r.config;
  if (config.find("direct-in") != std::string::npos)
    if (auto stripped = strip_direct_inbound(config))
      config = std::move(*stripped);
  net::CheckHostMap check_hosts;
  if (r.mode == StartMode::Tun) {
    auto prepared =
        prepare_tun_config(config, r.skip_check, env.probe_endpoints, *env.resolver, lim.prepare);
    if (prepared.config)
      config = std::move(*prepared.config);
    check_hosts = std::move(prepared.check_hosts);
  }
  if (m.generation() != seen)
    return fail(errors::cancelled());

  ZV_TRY(auto child,
         spawn_core(*env.launcher, build_core_command(*env.core_executable, env.assets), config));
  if (auto pid_path = m.core_pid_path())
    write_core_pid(*pid_path, child->pid());
  auto run = m.register_run(std::move(child), std::string(mode_name(r.mode)), r.socks_port, seen,
                            true, env.unix_millis ? env.unix_millis() : 0);
  if (!run)
    return fail(errors::cancelled());
  auto current = [&] { return m.generation() == *run; };
  auto running = [&] { return m.status().running; };

  bool ready = net::wait_for_port(socks, tun_mode ? lim.socks_wait_tun : lim.socks_wait, running);
  if (!current())
    return fail(errors::cancelled());
  if (!ready) {
    return fail(end_own_run(m, *run, errors::core_failed()));
  }

  std::uint32_t tun_index = 0;
  if (tun_mode) {
    if (!current())
      return fail(errors::cancelled());
    auto deadline = Clock::now() + lim.route_deadline;
    for (;;) {
      if (!running()) {
        return fail(end_own_run(m, *run, errors::core_exited_during_tun()));
      }
      if (auto idx = verify_tun_routes(*tun, *env.routes)) {
        tun_index = *idx;
        break;
      }
      if (Clock::now() > deadline) {
        return fail(end_own_run(m, *run, errors::tun_route_conflict()));
      }
      std::this_thread::sleep_for(lim.route_poll);
      if (!current())
        return fail(errors::cancelled());
    }
  }

  if (!r.skip_check && r.mode != StartMode::Dpi) {
    net::CheckOptions options{lim.check_limits, env.check_seams, env.ca_stores};
    if (tun_mode) {
      auto result = net::check_via_tun(r.socks_port, lim.check_tun, env.probe_endpoints, tun_index,
                                       check_hosts, *env.routes, *env.resolver, options);
      if (!current())
        return fail(errors::cancelled());
      if (!result.proxy_ok)
        return fail(after_failed_check(m, *run, errors::node_unreachable()));
      if (!result.tunnel_ok)
        return fail(after_failed_check(m, *run, errors::tun_unreachable()));
    } else {
      bool ok = net::check_via_proxy(r.socks_port, lim.check, env.probe_endpoints, options);
      if (!current())
        return fail(errors::cancelled());
      if (!ok)
        return fail(after_failed_check(m, *run, errors::node_unreachable()));
    }
  }

  if (want_proxy) {
    if (!net::wait_for_port(socks + 1, lim.http_wait, running)) {
      return fail(end_own_run(m, *run, errors::http_proxy_not_started()));
    }
    auto sw = m.enable_system_proxy_for_run(*run, [&]() -> Status {
      if (!env.proxy_store)
        return fail("unsupported");
      return proxy::enable_system_proxy(env.data_dir, *env.proxy_store, std::uint16_t(socks + 1));
    });
    if (sw == CoreManager::ProxySwitch::Cancelled)
      return fail(errors::cancelled());
    if (sw == CoreManager::ProxySwitch::Failed) {
      return fail(end_own_run(m, *run, errors::system_proxy_failed()));
    }
  }

  m.watch_core_exit(*run);
  CoreStatus status = m.status();
  if (r.skip_check)
    status.warning = "unchecked";
  return status;
}

} // namespace zelvik::core
