// Core start, stop and the exit watcher with the real launcher and the stand-in core.
#include "core/core_launch.h"
#include "core/core_start.h"
#include "net/ports.h"
#include "support/child_processes.h"
#include "support/engine_rig.h"
#include "support/eventually.h"

#include <arpa/inet.h>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::core;
namespace fs = std::filesystem;

namespace {

// Holds a listener on 127.0.0.1:port for the test's duration.
struct Occupied {
  int fd = -1;
  // The socket listens and is not merely bound, so the port looks taken both to a bind, which
  // fails, and to a connect, which succeeds.
  explicit Occupied(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
  }
  ~Occupied() { ::close(fd); }
};

// A missing file gives nullopt. Content that is no number makes stoul throw, which fails the test.
std::optional<std::uint32_t> read_pid(const fs::path& p) {
  if (!fs::exists(p))
    return std::nullopt;
  return std::uint32_t(std::stoul(test::read_file(p)));
}

// The order of the members matters: manager is declared last and so destroyed first, while the rig
// that its environment was made from still exists.
class CoreStartTest : public ::testing::Test {
public:
  test::EngineRig rig;
  // The first of a block of ports. The tests count from it: port is SOCKS, port + 1 the HTTP
  // inbound, port + 3 the added direct-in inbound and port + 5 the metrics address.
  std::uint16_t port = test::free_port_block();
  std::unique_ptr<CoreManager> manager;

  void SetUp() override { make(); }
  // Replaces the manager that SetUp made, so it has to come before the start under test. The tweak
  // runs after rig.environment(); a tweak that sets r.elevated therefore works because the
  // environment reads that value from the rig later.
  void make(std::function<void(CoreEnvironment&)> tweak = {}) {
    auto env = rig.environment();
    if (tweak)
      tweak(env);
    manager = std::make_unique<CoreManager>(std::move(env));
  }
  fs::path pid_file() const { return rig.data / "runtime" / "core.pid"; }
  StartRequest request(const Json& fake = Json::object(), StartMode mode = StartMode::Proxy) {
    return {rig.config(port, fake), port, mode, false, false};
  }
};

TEST_F(CoreStartTest, StartsChecksAndStopsInProxyMode) {
  auto dump = rig.data / "received.json";
  auto req = request({{"dumpConfig", dump.string()}});
  auto status = start_core(*manager, req);
  ASSERT_TRUE(status) << status.error().code;
  EXPECT_TRUE(status->running);
  EXPECT_EQ(status->mode, "proxy");
  EXPECT_EQ(status->started_at, 1700000000000u);
  EXPECT_FALSE(status->warning);
  EXPECT_EQ(to_json(*status).dump(),
            R"({"running":true,"mode":"proxy","startedAt":1700000000000,"warning":null})");
  EXPECT_EQ(test::read_file(dump), req.config); // byte for byte, stdin closed (core saw EOF)
  // Read before the stop, which deletes the file; the number is needed afterwards to see that the
  // process has really gone.
  auto pid = read_pid(pid_file());
  ASSERT_TRUE(pid);
  EXPECT_FALSE(rig.upstream.requests().empty()); // the check went through the core

  manager->stop();
  auto after = manager->status();
  EXPECT_FALSE(after.running);
  EXPECT_EQ(after.mode, "");
  EXPECT_EQ(after.started_at, 0u);
  EXPECT_EQ(after.port, port); // kept
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_TRUE(test::process_gone(*pid));
}

// The check of every start trusts the bundle through the engine's CA stores: parsed for the first
// start only.
TEST_F(CoreStartTest, ChecksTakeTheBundleFromTheEngineStores) {
  // One store object serves both starts, so its counter covers them together.
  auto stores = std::make_shared<net::CaStores>();
  make([&](CoreEnvironment& env) { env.ca_stores = stores; });
  for (int i = 0; i < 2; ++i) {
    auto status = start_core(*manager, request());
    ASSERT_TRUE(status) << i << " " << status.error().code;
  }
  // Without this, a single load could also mean that the second start never ran its check.
  EXPECT_GE(rig.upstream.requests().size(), 2u);
  EXPECT_EQ(stores->loads(), 1u);
  manager->stop();
}

// The start still succeeds, but its answer carries the warning "unchecked" and no request reaches
// the upstream.
TEST_F(CoreStartTest, SkipCheckAnswersUnchecked) {
  auto req = request();
  req.skip_check = true;
  auto status = start_core(*manager, req);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->warning, "unchecked");
  EXPECT_TRUE(rig.upstream.requests().empty());
}

// The second request wants the system proxy as well, so port and port + 1 are both tested for
// being free. If the first core were still alive then, its own listener would make the start
// answer socks_port_busy.
TEST_F(CoreStartTest, RestartOnTheSamePortsWhileRunning) {
  ASSERT_TRUE(start_core(*manager, request()));
  auto again = request();
  again.system_proxy = true;
  auto status = start_core(*manager, again); // the old core is stopped before the port checks
  ASSERT_TRUE(status) << status.error().code;
  EXPECT_TRUE(status->running);
}

TEST_F(CoreStartTest, DirectInboundIsStrippedBeforeTheCoreSeesIt) {
  auto dump = rig.data / "received.json";
  Json c = Json::parse(rig.config(port, {{"dumpConfig", dump.string()}}));
  // An inbound and a rule that names it are added together. Both have to go: a rule left behind
  // would point at an inbound that no longer exists.
  c["inbounds"].push_back({{"tag", "direct-in"}, {"protocol", "socks"}, {"port", port + 3}});
  c["routing"]["rules"].push_back({{"inboundTag", {"direct-in"}}, {"outboundTag", "direct"}});
  StartRequest req{c.dump(2), port, StartMode::Proxy, false, true};
  ASSERT_TRUE(start_core(*manager, req));
  Json seen = Json::parse(test::read_file(dump));
  // The rig's own two inbounds and one routing rule are what remains of three and two.
  EXPECT_EQ(seen["inbounds"].size(), 2u);
  EXPECT_EQ(seen["routing"]["rules"].size(), 1u);
}

// The parts of a row are used in this order: env changes the environment of a new manager, setup
// takes what has to be held, request builds the start. They are functions because the rig and its
// ports do not exist until the fixture does.
struct FailureCase {
  std::string name;
  std::function<void(test::EngineRig&, CoreEnvironment&)> env;
  std::function<StartRequest(CoreStartTest&)> request;
  std::function<std::shared_ptr<void>(CoreStartTest&)> setup; // held during the start
  CommandError expected;
};

// The parameter is an index into failure_cases(), not the row itself, since the rows hold
// functions that need a live fixture.
class StartFailures : public CoreStartTest, public ::testing::WithParamInterface<int> {};

// Called anew for the number of rows, for each test name and in the test itself, so it has to
// return the same rows in the same order each time.
std::vector<FailureCase> failure_cases() {
  // The inner function copies fake, because it runs long after this call has returned and its
  // argument is gone.
  auto plain = [](const Json& fake = Json::object()) {
    return [fake](CoreStartTest& t) { return t.request(fake); };
  };
  auto with_proxy = [](const Json& fake = Json::object()) {
    return [fake](CoreStartTest& t) {
      auto r = t.request(fake);
      r.system_proxy = true;
      return r;
    };
  };
  auto none = [](test::EngineRig&, CoreEnvironment&) {};
  // Used by the rows that end by running into a limit, so that they do not wait out the normal
  // ones.
  auto tight = [](test::EngineRig&, CoreEnvironment& e) { test::tighten_limits(e); };
  auto nothing = [](CoreStartTest&) { return std::shared_ptr<void>(); };
  return {
      {"socks_port_busy", none, plain(),
       [](CoreStartTest& t) { return std::make_shared<Occupied>(t.port); },
       errors::socks_port_busy()},
      {"http_port_busy", none, with_proxy(),
       [](CoreStartTest& t) { return std::make_shared<Occupied>(t.port + 1); },
       errors::http_port_busy()},
      {"port_65535_with_system_proxy", none,
       [](CoreStartTest& t) {
         // The HTTP port is the SOCKS port plus one, and 65535 + 1 = 65536 does not fit into 16
         // bits. The start has to answer with an error instead of wrapping round to port 0.
         StartRequest r{t.rig.config(65535), 65535, StartMode::Proxy, true, false};
         return r;
       },
       nothing, errors::http_port_busy()},
      {"core_missing",
       [](test::EngineRig& r, CoreEnvironment& e) { e.core_executable = r.data / "no-core"; },
       plain(), nothing, errors::core_missing()},
      {"core_not_locatable",
       [](test::EngineRig&, CoreEnvironment& e) { e.core_executable.reset(); }, plain(), nothing,
       errors::core_missing()},
      {"no_data_folder", [](test::EngineRig&, CoreEnvironment& e) { e.data_dir.reset(); }, plain(),
       nothing, errors::runtime_unavailable()},
      {"core_not_executable",
       [](test::EngineRig& r, CoreEnvironment& e) {
         // The file exists but is not executable, so the start gets past the test for a missing
         // core and fails at the spawn.
         test::write_file(r.data / "plain-file", "not a program");
         e.core_executable = r.data / "plain-file";
       },
       plain(), nothing, errors::spawn_failed()},
      {"core_closes_stdin_at_once",
       [](test::EngineRig& r, CoreEnvironment& e) {
         // The script closes its standard input and exits with 0. The exit code is that of a
         // success, so the failure can show only in the delivery of the configuration.
         test::write_file(r.data / "quitter", "#!/bin/sh\nexec 0<&-\nexit 0\n");
         fs::permissions(r.data / "quitter", fs::perms::owner_all);
         e.core_executable = r.data / "quitter";
       },
       [](CoreStartTest& t) {
         // 4 << 20 is 4194304 bytes, far more than a pipe holds, so the write cannot finish
         // without a reader. A small configuration could fit into the pipe's buffer and seem
         // delivered although nobody read it.
         auto r = t.request({{"padding", std::string(4 << 20, 'x')}});
         return r;
       },
       nothing, errors::config_not_delivered()},
      {"metrics_address_taken", none, plain(),
       [](CoreStartTest& t) { return std::make_shared<Occupied>(t.port + 5); },
       errors::core_failed()},
      {"core_exits_at_once", none, plain({{"exitNow", true}}), nothing, errors::core_failed()},
      {"socks_never_opens", tight, plain({{"noSocks", true}}), nothing, errors::core_failed()},
      {"core_exits_during_check", tight,
       plain({{"exitAfterMs", 300},
              {"hosts",
               {{"static.probe.test", "127.0.0.1:1"}, {"portal.probe.test", "127.0.0.1:1"}}}}),
       nothing, errors::core_failed()},
      {"endpoint_unreachable_through_core", tight,
       plain({{"hosts",
               {{"static.probe.test", "127.0.0.1:1"}, {"portal.probe.test", "127.0.0.1:1"}}}}),
       nothing, errors::node_unreachable()},
      {"core_drops_every_connection", tight, plain({{"dropConnections", true}}), nothing,
       errors::node_unreachable()},
      {"http_inbound_missing", tight, with_proxy({{"skipHttp", true}}), nothing,
       errors::http_proxy_not_started()},
      {"other_proxy_on",
       [](test::EngineRig& r, CoreEnvironment&) {
         // A foreign proxy is already switched on. The start has to refuse rather than overwrite
         // it, and the last check of the test accepts this setting as it stands.
         r.proxy_store->setting = {true, "10.1.1.1", 3128};
       },
       with_proxy(), nothing, errors::system_proxy_failed()},
      {"other_proxy_unreadable",
       [](test::EngineRig& r, CoreEnvironment&) {
         // A proxy is on but its address cannot be read, so it cannot be told whose it is; that is
         // refused like a foreign one.
         r.proxy_store->setting.enabled = true;
         r.proxy_store->readable = false;
       },
       with_proxy(), nothing, errors::system_proxy_failed()},
      {"store_refuses",
       [](test::EngineRig& r, CoreEnvironment&) { r.proxy_store->fail_write_after = 0; },
       with_proxy(), nothing, errors::system_proxy_failed()},
      {"tun_without_elevation", none, [](CoreStartTest& t) { return t.request({}, StartMode::Tun); },
       nothing, errors::need_admin()},
      {"tun_settings_unreadable", [](test::EngineRig& r, CoreEnvironment&) { r.elevated = true; },
       [](CoreStartTest& t) { return t.request({}, StartMode::Tun); }, nothing,
       errors::tun_settings_unreadable()},
  };
}

// Whatever the reason for the failure, the same state must follow: no run in the manager, no pid
// file, no child process and no system proxy left pointing at a core that is gone.
TEST_P(StartFailures, AnswersItsErrorAndLeavesNoCore) {
  auto c = failure_cases()[std::size_t(GetParam())];
  SCOPED_TRACE(c.name);
  make([&](CoreEnvironment& e) { c.env(rig, e); });
  // Has to live through start_core: for the busy port rows it owns the listener, and letting go of
  // it would free the port.
  auto held = c.setup(*this);
  auto req = c.request(*this);
  auto result = start_core(*manager, req);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.expected);
  EXPECT_FALSE(manager->status().running);
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_EQ(test::count_children_named("zelvik-core"), 0);
  EXPECT_TRUE(rig.proxy_store->log.empty() || rig.proxy_store->setting.enabled == false ||
              rig.proxy_store->setting.host != "127.0.0.1");
}

// Range leaves out its end, so the indexes run from 0 to the number of rows less one, and a new
// row becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Table, StartFailures, ::testing::Range(0, int(failure_cases().size())),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and wants them unique, which binds the name of each row.
                           return failure_cases()[std::size_t(info.param)].name;
                         });

// The elevation test comes before the old core is stopped, so a refused change to TUN does not
// cost the user the working connection.
TEST_F(CoreStartTest, TunRefusalLeavesTheRunningProxyCore) {
  ASSERT_TRUE(start_core(*manager, request()));
  auto r = start_core(*manager, request({}, StartMode::Tun));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errors::need_admin());
  EXPECT_TRUE(manager->status().running);
}

TEST_F(CoreStartTest, SystemProxyIsSetAndRestoredByTheStop) {
  auto req = request();
  req.system_proxy = true;
  ASSERT_TRUE(start_core(*manager, req));
  // The system proxy points at the HTTP inbound, port + 1, not at the SOCKS port.
  EXPECT_EQ(rig.proxy_store->setting.port, port + 1);
  EXPECT_TRUE(rig.proxy_store->setting.enabled);
  // The file records the port that was set. The stop has to remove it together with the setting,
  // so that no record of a proxy remains once it is off.
  EXPECT_EQ(test::read_file(rig.data / "sysproxy.on"), std::to_string(port + 1));
  manager->stop();
  EXPECT_FALSE(rig.proxy_store->setting.enabled);
  EXPECT_FALSE(fs::exists(rig.data / "sysproxy.on"));
}

// ---- TUN mode past its guards ----

struct TunOutcome {
  std::string name;
  Json fake;                                     // the stand-in core's behaviour
  std::function<void(test::EngineRig&)> arrange; // routes and lookups as the system answers them
  std::function<void(CoreEnvironment&)> env;
  std::optional<CommandError> expected; // nothing: a running `tun` answer
};

// A TUN run configuration the stand-in core accepts: the rig's inbounds plus a `tun` inbound.
std::string tun_config(test::EngineRig& rig, std::uint16_t port, const Json& fake) {
  // The name zelvik0 has to match the interface that the tests script into the routes; otherwise
  // the adapter would never be found.
  Json c = Json::parse(rig.config(port, fake));
  c["inbounds"].push_back(
      {{"protocol", "tun"},
       {"settings", {{"name", "zelvik0"}, {"autoSystemRoutingTable", {"0.0.0.0/0"}}}}});
  return c.dump();
}

// A start that lacks one of the parts its mode needs has to answer internal instead of using a
// null pointer, and it has to do so before a process exists.
TEST_F(CoreStartTest, MissingSeamAnswersInternalAndStartsNothing) {
  struct Case {
    const char* name;
    StartMode mode;
    std::function<void(CoreEnvironment&)> drop;
  };
  const Case cases[] = {
      {"proxy without launcher", StartMode::Proxy, [](CoreEnvironment& e) { e.launcher.reset(); }},
      {"tun without launcher", StartMode::Tun, [](CoreEnvironment& e) { e.launcher.reset(); }},
      {"tun without routes", StartMode::Tun, [](CoreEnvironment& e) { e.routes.reset(); }},
      {"tun without resolver", StartMode::Tun, [](CoreEnvironment& e) { e.resolver.reset(); }},
      {"dpi without routes", StartMode::Dpi, [](CoreEnvironment& e) { e.routes.reset(); }},
  };
  // Elevation and routes are in order for all rows, so the dropped part is the one thing wrong.
  // Without elevation the TUN rows could answer need_admin and prove nothing.
  rig.elevated = true;
  rig.routes->interfaces["zelvik0"] = 42;
  rig.routes->default_route = 42;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.drop);
    auto r = start_core(*manager, {tun_config(rig, port, {}), port, c.mode, false, false});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), errors::internal());
    EXPECT_FALSE(manager->status().running);
    EXPECT_EQ(test::count_children_named("zelvik-core"), 0); // no core was started
  }
}

std::vector<TunOutcome> tun_outcomes() {
  // A system where every destination, the check hosts' loopback address included, leaves
  // through the adapter, and the check hosts resolve to the rig's upstream.
  auto routed = [](test::EngineRig& r) {
    r.routes->interfaces["zelvik0"] = 42;
    r.routes->default_route = 42;
    r.resolver->answers["static.probe.test"] = {"127.0.0.1"};
    r.resolver->answers["portal.probe.test"] = {"127.0.0.1"};
  };
  // Keeps the rig's own limits. The row whose core quits after 200 ms relies on this: the exit has
  // to be noticed before the wait for the adapter gives up, or the answer would be a different
  // error.
  auto same = [](CoreEnvironment&) {};
  auto tight = [](CoreEnvironment& e) { test::tighten_limits(e); };
  auto unreachable =
      Json{{"hosts", {{"static.probe.test", "127.0.0.1:1"}, {"portal.probe.test", "127.0.0.1:1"}}}};
  return {
      {"running", Json::object(), routed, same, std::nullopt},
      {"no_tun_device", Json::object(), routed,
       [](CoreEnvironment& e) { e.tun_device_present = [] { return false; }; },
       errors::core_missing()},
      {"core_exits_before_the_routes_settle", Json{{"exitAfterMs", 200}},
       [](test::EngineRig& r) { r.routes->default_route = 42; }, // the adapter never appears
       same, errors::core_exited_during_tun()},
      {"routes_stay_outside_the_adapter", Json::object(),
       [](test::EngineRig& r) {
         // The adapter is there with index 42, but traffic leaves through interface 7, so waiting
         // longer would not help and the route limit ends the start.
         r.routes->interfaces["zelvik0"] = 42;
         r.routes->default_route = 7;
       },
       tight, errors::tun_route_conflict()},
      {"proxy_check_fails", unreachable, routed, tight, errors::node_unreachable()},
      {"direct_check_leaves_outside_the_adapter", Json::object(),
       [routed](test::EngineRig& r) {
         routed(r);
         r.routes->routes["127.0.0.1"] = 7;
       },
       tight, errors::tun_unreachable()},
  };
}

class TunStart : public CoreStartTest, public ::testing::WithParamInterface<int> {};

TEST_P(TunStart, AnswersItsOutcomeAndLeavesNoCoreOnFailure) {
  auto c = tun_outcomes()[std::size_t(GetParam())];
  SCOPED_TRACE(c.name);
  rig.elevated = true;
  // The routes and lookups are scripted before the start, because the start asks for them while it
  // runs.
  c.arrange(rig);
  make(c.env);
  auto r = start_core(*manager, {tun_config(rig, port, c.fake), port, StartMode::Tun, false, false});
  if (!c.expected) {
    ASSERT_TRUE(r) << r.error().code;
    EXPECT_TRUE(r->running);
    EXPECT_EQ(r->mode, "tun");
    EXPECT_FALSE(r->warning);
    EXPECT_FALSE(rig.upstream.requests().empty());
    EXPECT_EQ(test::count_children_named("zelvik-core"), 1);
    // The successful row is stopped here so that the two checks after the branches hold for both
    // outcomes.
    manager->stop();
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), *c.expected);
    EXPECT_FALSE(manager->status().running);
  }
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_EQ(test::count_children_named("zelvik-core"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TunStart, ::testing::Range(0, int(tun_outcomes().size())),
                         [](const auto& info) {
                           return tun_outcomes()[std::size_t(info.param)].name;
                         });

// ---- a stop overtaking the start ----

struct StopPoint {
  // arm must fulfil the promise exactly once and after stop() has returned: the test waits for it,
  // and a second set_value would throw.
  std::string name;
  Json fake;
  StartMode mode;
  // Arranges for manager.stop() to run at the intended point of the start.
  std::function<void(CoreStartTest&, std::promise<void>&)> arm;
};

class OvertakingStop : public CoreStartTest, public ::testing::WithParamInterface<int> {};

// Each row places the stop in another phase. The port wait is held open by a core that delays its
// listener for 60000 ms, the check by hosts that cannot be reached, and the pre-resolution by a
// hook in the resolver.
std::vector<StopPoint> stop_points() {
  // Polls from a thread of its own, because the test thread is busy inside start_core. The thread
  // is detached and refers to the fixture and the promise, so the test may not end before the
  // promise is fulfilled.
  auto when = [](std::function<bool(CoreStartTest&)> ready) {
    return [ready](CoreStartTest& t, std::promise<void>& done) {
      std::thread([&t, ready, &done] {
        // When the point is never reached the failure is recorded, but the stop and the promise
        // still follow; otherwise the test would wait for ever.
        if (!test::eventually([&] { return ready(t); }))
          ADD_FAILURE() << "the start never reached the point of the stop";
        t.manager->stop(); // the update-install path: no transition lock
        done.set_value();
      }).detach();
    };
  };
  auto unreachable =
      Json{{"hosts", {{"static.probe.test", "127.0.0.1:1"}, {"portal.probe.test", "127.0.0.1:1"}}}};
  return {
      {"between_generation_and_store", Json::object(), StartMode::Proxy,
       [](CoreStartTest& t, std::promise<void>& done) {
         // The stop raises the generation after the start has read it, so the start's registration
         // comes with an outdated number and is refused.
         t.manager->set_hooks({[&t, &done] {
                                 t.manager->stop();
                                 done.set_value();
                               },
                               {},
                               {}});
       }},
      {"during_port_wait", Json{{"listenDelayMs", 60000}}, StartMode::Proxy,
       when([](CoreStartTest& t) { return t.manager->status().running; })},
      {"during_check", unreachable, StartMode::Proxy, when([](CoreStartTest& t) {
         // Once the SOCKS port accepts a connection the port wait is over or about to end, and the
         // unreachable hosts keep the check that follows from succeeding before the stop.
         return net::can_connect(t.port, std::chrono::milliseconds(50));
       })},
      {"during_pre_resolution", Json::object(), StartMode::Tun,
       [](CoreStartTest& t, std::promise<void>& done) {
         t.rig.resolver->on_lookup = [&t, &done](const std::string& host) {
           // The check hosts can be looked up through the same resolver. Without this test the
           // callback could run again and fulfil the promise twice, which throws.
           if (host == "server.example.test") {
             t.manager->stop();
             done.set_value();
           }
         };
       }},
  };
}

TEST_P(OvertakingStop, AnswersCancelledAndLeavesNoCore) {
  auto p = stop_points()[std::size_t(GetParam())];
  SCOPED_TRACE(p.name);
  make([](CoreEnvironment& e) { test::tighten_limits(e); }); // a stop mid-check leaves the check to its limit
  rig.elevated = true;
  rig.routes->interfaces["zelvik0"] = 42;
  rig.routes->default_route = 42;
  Json c = Json::parse(rig.config(port, p.fake));
  if (p.mode == StartMode::Tun) {
    c["inbounds"].push_back(
        {{"protocol", "tun"},
         {"settings", {{"name", "zelvik0"}, {"autoSystemRoutingTable", {"0.0.0.0/0"}}}}});
    // Server names are looked up only when the configuration has a dns object, and the outbound
    // needs a host name instead of an address. Without both, the lookup that triggers the stop
    // would never come.
    c["dns"] = Json::object();
    c["outbounds"][0]["settings"] = {{"vnext", {{{"address", "server.example.test"}}}}};
  }
  std::promise<void> stopped;
  p.arm(*this, stopped);
  auto r = start_core(*manager, {c.dump(), port, p.mode, false, false});
  // start_core can return while the other thread is still inside stop(). Waiting here makes the
  // child count below reliable and keeps the fixture alive for that thread.
  stopped.get_future().wait();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), errors::cancelled());
  EXPECT_FALSE(manager->status().running);
  // The stop that overtook the start has returned: whichever of the two owned the child, it is
  // killed and reaped by now.
  EXPECT_EQ(test::count_children_named("zelvik-core"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, OvertakingStop, ::testing::Range(0, int(stop_points().size())),
                         [](const auto& info) {
                           return stop_points()[std::size_t(info.param)].name;
                         });

// ---- the exit watcher ----

TEST_F(CoreStartTest, CoreKilledFromOutsideIsNoticedAndCleanedUp) {
  // The sink starts on the route through the core, so the paused route at the end must come from
  // the watcher's clean-up. The port stays in it.
  auto sink = std::make_shared<fakes::RecordingRelaySink>(RelayRoute::via_core(port));
  manager->set_relay_sink(sink);
  auto req = request();
  req.system_proxy = true;
  ASSERT_TRUE(start_core(*manager, req));
  auto pid = read_pid(pid_file());
  ASSERT_TRUE(pid);
  ::kill(pid_t(*pid), SIGKILL);
  // The kill goes round the manager, so nothing but the watcher can notice it. The wait is
  // generous, and the count after it shows that the exit was reported once and not at each period.
  ASSERT_TRUE(rig.wait_core_exit(std::chrono::seconds(5)));
  EXPECT_EQ(rig.core_exits.load(), 1);
  auto s = manager->status();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.mode, "");
  EXPECT_FALSE(fs::exists(pid_file()));
  EXPECT_FALSE(rig.proxy_store->setting.enabled); // this run had set it
  EXPECT_EQ(sink->current(), (RelayRoute{RelayRoute::Tag::Paused, port}));
}

// An intended stop is no core exit. The watcher wakes after the run is over and has to end
// silently, or the user would be told of a crash after each disconnect.
TEST_F(CoreStartTest, StopDuringTheWatcherSleepEmitsNothing) {
  ASSERT_TRUE(start_core(*manager, request()));
  manager->stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300)); // several watcher periods
  EXPECT_EQ(rig.core_exits.load(), 0);
}

TEST_F(CoreStartTest, OldWatcherNeverClearsANewerRun) {
  ASSERT_TRUE(start_core(*manager, request()));
  auto first = read_pid(pid_file());
  std::promise<void> restarted;
  // Lets the hook act once; a later call would start yet another core and fulfil the promise a
  // second time.
  std::atomic<bool> once{false};
  manager->set_hooks({{}, [&] {
                        if (once.exchange(true))
                          return;
                        // Between the watcher's generation look and its clean-up, a new start
                        // replaces the run.
                        auto r = start_core(*manager, request());
                        // EXPECT and not ASSERT, because ASSERT would return from the hook before
                        // the promise is set and leave the test waiting.
                        EXPECT_TRUE(r);
                        restarted.set_value();
                      },
                      {}});
  ::kill(pid_t(*first), SIGKILL);
  restarted.get_future().wait();
  // Gives the old watcher time to finish its clean-up, so that damage to the new run would show in
  // the checks below.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(manager->status().running);
  auto second = read_pid(pid_file());
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_FALSE(test::process_gone(*second));
  // The first core did die, but by the time the watcher acts its run has been replaced, so no exit
  // is reported.
  EXPECT_EQ(rig.core_exits.load(), 0);
}

TEST_F(CoreStartTest, ASlowStopNeverClearsTheRunOfAStartThatOvertookIt) {
  ASSERT_TRUE(start_core(*manager, request()));
  std::atomic<bool> once{false};
  // A stop that holds no transition lock (exit, relaunch) is slow to clean up; meanwhile a new
  // start stops, spawns and registers its own run.
  manager->set_hooks({{}, {}, [&] {
                        // start_core stops the current run first, which can lead back into this
                        // hook. The flag lets that inner stop pass instead of starting one core
                        // inside another.
                        if (once.exchange(true))
                          return;
                        EXPECT_TRUE(start_core(*manager, request()));
                      }});
  // The new start runs to its end inside this call. When the slow stop goes on it has to see that
  // the generation has moved and leave the new child and its pid file alone.
  manager->stop();
  EXPECT_TRUE(manager->status().running);
  auto pid = read_pid(pid_file());
  ASSERT_TRUE(pid);
  EXPECT_FALSE(test::process_gone(*pid));
}

TEST_F(CoreStartTest, AFailingStartEndsOnlyItsOwnRun) {
  ASSERT_TRUE(start_core(*manager, request()));
  const auto current = manager->generation();
  // stop_run acts only when the number is that of the current run. With current at 2, say, a late
  // clean-up for 1 answers false and changes nothing, while stop_run(2) ends the run.
  EXPECT_FALSE(manager->stop_run(current - 1)); // an older start's clean-up
  EXPECT_TRUE(manager->status().running);
  EXPECT_TRUE(fs::exists(pid_file()));
  EXPECT_TRUE(manager->stop_run(current));
  EXPECT_FALSE(manager->status().running);
  EXPECT_FALSE(fs::exists(pid_file()));
}

} // namespace
