// What core_start adds on top of the core's own readiness, and how long core_stop takes, with the
// stand-in core and a local 204 endpoint (test CA). The reference is the core's own readiness,
// measured in the same loop, alternating with the starts. Medians of many runs, printed.
#include "core/core_launch.h"
#include "core/core_start.h"
#include "net/connectivity.h"
#include "net/ports.h"
#include "support/engine_rig.h"

#include <algorithm>
#include <cstdio>

using namespace zelvik;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
  test::EngineRig rig;
  core::CoreEnvironment env = rig.environment();
  core::CoreManager manager(env);
  const core::StartLimits& limits = env.limits;
  auto launcher = platform::make_system_launcher();
  constexpr int runs = 30;
  std::vector<double> ready, start, check, stop;
  for (int i = 0; i < runs; ++i) {
    std::uint16_t port = test::free_port_block();
    std::string config = rig.config(port);
    // The core's own readiness: spawn, configuration in, SOCKS port accepting.
    auto t0 = Clock::now();
    auto child = core::spawn_core(
        *launcher, core::build_core_command(test::stand_in_core(), rig.assets.path()), config);
    if (!child)
      return 1;
    while (!net::can_connect(port, std::chrono::milliseconds(200)))
      ;
    ready.push_back(ms_since(t0));
    (*child)->kill_and_wait();

    auto t1 = Clock::now();
    auto status = core::start_core(manager, {config, port, core::StartMode::Proxy, false, false});
    start.push_back(ms_since(t1));
    if (!status)
      return 2;
    // The check's own requests, once more against the running core.
    auto t3 = Clock::now();
    net::check_via_proxy(port, limits.check, env.probe_endpoints,
                         {limits.check_limits, env.check_seams});
    check.push_back(ms_since(t3));
    auto t2 = Clock::now();
    manager.stop();
    stop.push_back(ms_since(t2));
  }
  double r = median(ready), s = median(start), c = median(check);
  std::printf("core readiness (spawn to SOCKS accept): median %.2f ms over %d runs\n", r, runs);
  std::printf("core_start (with the 204 check):        median %.2f ms, adds %.2f ms above readiness\n",
              s, s - r);
  std::printf("the check alone (same core, same run):   median %.2f ms\n", c);
  std::printf("core_start above readiness + the check:  %.2f ms\n", s - r - c);
  std::printf("ratio core_start / (readiness + check): %.2f\n", r + c > 0 ? s / (r + c) : 0.0);
  std::printf("core_stop:                              median %.2f ms\n", median(stop));
  return 0;
}
