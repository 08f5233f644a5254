#pragma once
// A rig for engine tests with real processes: temporary data and rule-file folders, the stand-in
// core of this build, an HTTPS server answering 204 on /generate_204 under the two check host
// names (test CA), shrunk time limits, and a builder of run configurations that the stand-in core
// understands. Platform pieces that cannot run here are fakes the test can script.
#include "core/core_manager.h"
#include "fakes/engine_fakes.h"
#include "framework/json.h"
#include "scripted_http_server.h"
#include "temp_dir.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace zelvik::test {

// The stand-in core of the tests (built in tests/stand-in-core of the build folder).
std::filesystem::path stand_in_core();

// A free loopback port p for which p+1 and p+5 are free too (SOCKS, HTTP, metrics), below the
// ephemeral range and held for this process alone until it ends.
std::uint16_t free_port_block();

// Whether a process with this id is gone (or only a zombie left to be reaped by someone else).
bool process_gone(std::uint32_t pid);

// The short limits of tests that wait for a limit to pass (a port that never opens, a check that
// never succeeds, routes that never settle).
void tighten_limits(core::CoreEnvironment& env);

struct EngineRig {
  EngineRig();

  TempDir data{"zelvik-engine-data"};
  TempDir assets{"zelvik-engine-assets"};
  ScriptedHttpServer upstream; // answers 204 on /generate_204
  std::shared_ptr<fakes::FakeProxyStore> proxy_store = std::make_shared<fakes::FakeProxyStore>();
  std::shared_ptr<fakes::ScriptedRoutes> routes = std::make_shared<fakes::ScriptedRoutes>();
  std::shared_ptr<fakes::CannedResolver> resolver = std::make_shared<fakes::CannedResolver>();
  std::atomic<bool> elevated{false};
  std::atomic<int> core_exits{0};
  std::mutex exit_m;
  std::condition_variable exit_cv;

  // The endpoints the checks use: https://static.probe.test:<port>/generate_204 and the portal one.
  std::vector<std::string> endpoints() const;

  // An environment wired to the rig (real launcher, stand-in core, fakes for the rest).
  core::CoreEnvironment environment();

  // A run configuration with a SOCKS inbound on `socks`, an HTTP inbound on socks+1, metrics on
  // socks+5, and the check hosts carried to the upstream; `fake` is merged into "zelvikFake".
  std::string config(std::uint16_t socks, const Json& fake = Json::object()) const;

  // Waits (bounded) until "core-exit" was emitted at least once.
  bool wait_core_exit(std::chrono::milliseconds bound);
};

} // namespace zelvik::test
