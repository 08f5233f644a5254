// What core_start adds on top of the core's own readiness, and how long core_stop takes, with the
// stand-in core and a local 204 endpoint. The check trusts the test CA alone, and a bundle of the
// system's roots plus the test CA (what a user's machine trusts); each is run as it was (every
// check request letting libcurl read and parse the bundle) and as it is (the bundle parsed once,
// taken from the CA stores). The reference is the core's own readiness plus the check's own
// requests, measured in the same loop, alternating with the starts. Medians of many runs, printed.
#include "core/core_launch.h"
#include "core/core_start.h"
#include "median.h"
#include "net/ca_store.h"
#include "net/connectivity.h"
#include "net/ports.h"
#include "support/engine_rig.h"
#include "support/test_ca.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelvik;
using bench::median;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One way of trusting the check's endpoint: its environment and what it measured.
struct Way {
  const char* label;
  core::CoreEnvironment env;
  std::unique_ptr<core::CoreManager> manager;
  std::vector<double> start, check, stop;
};

// A core_start in proxy mode with the check, the check alone once more against the running core,
// then core_stop. False when the start failed.
bool measure(Way& way, const std::string& config, std::uint16_t port) {
  auto t = Clock::now();
  auto status =
      core::start_core(*way.manager, {config, port, core::StartMode::Proxy, false, false});
  way.start.push_back(ms_since(t));
  if (!status)
    return false;
  const auto& limits = way.env.limits;
  t = Clock::now();
  net::check_via_proxy(port, limits.check, way.env.probe_endpoints,
                       {limits.check_limits, way.env.check_seams, way.env.ca_stores});
  way.check.push_back(ms_since(t));
  t = Clock::now();
  way.manager->stop();
  way.stop.push_back(ms_since(t));
  return true;
}

void print(const Way& way, double ready) {
  const double s = median(way.start), c = median(way.check);
  std::printf("  %-34s core_start %6.2f ms (%6.2f above readiness) | readiness + check %6.2f ms "
              "(check %6.2f) | ratio %.2f | core_stop %.2f ms\n",
              way.label, s, s - ready, ready + c, c, ready + c > 0 ? s / (ready + c) : 0.0,
              median(way.stop));
}

} // namespace

int main() {
  test::EngineRig rig;
  auto launcher = platform::make_system_launcher();
  constexpr int runs = 30;
  for (const auto& [label, bundle] :
       {std::pair<std::string, std::string>{"test CA alone", test::TestCa::shared().ca_file()},
        {"system roots + test CA",
         test::write_system_sized_bundle(test::TestCa::shared(), rig.data.path())}}) {
    Way before{"before (bundle parsed per request):", rig.environment(), nullptr, {}, {}, {}};
    Way after{"after (CA stores, parsed once):", rig.environment(), nullptr, {}, {}, {}};
    after.env.ca_stores = std::make_shared<net::CaStores>();
    for (Way* way : {&before, &after}) {
      way->env.check_seams.ca_file = bundle;
      way->manager = std::make_unique<core::CoreManager>(way->env);
    }
    std::vector<double> ready;
    for (int i = 0; i < runs; ++i) {
      const std::uint16_t port = test::free_port_block();
      const std::string config = rig.config(port);
      // The core's own readiness: spawn, configuration in, SOCKS port accepting.
      const auto t0 = Clock::now();
      auto child = core::spawn_core(
          *launcher, core::build_core_command(test::stand_in_core(), rig.assets.path()), config);
      if (!child)
        return 1;
      while (!net::can_connect(port, std::chrono::milliseconds(200)))
        ;
      ready.push_back(ms_since(t0));
      (*child)->kill_and_wait();
      // Alternating which way goes first, so neither always finds the machine warmer.
      Way& first = i % 2 ? after : before;
      Way& second = i % 2 ? before : after;
      if (!measure(first, config, port) || !measure(second, config, port))
        return 2;
    }
    const double r = median(ready);
    std::printf("core_start in proxy mode with the 204 check, %s, %d alternating runs, medians\n",
                label.c_str(), runs);
    std::printf("  core readiness (spawn to SOCKS accept): %.2f ms\n", r);
    print(before, r);
    print(after, r);
    const double b = median(before.start), a = median(after.start);
    std::printf("  after / before: %.2f (%.2f ms saved per start)\n\n", b > 0 ? a / b : 0.0, b - a);
  }
  return 0;
}
