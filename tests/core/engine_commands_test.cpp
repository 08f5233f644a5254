// The engine's commands through the dispatcher: answer forms, the relay route published around
// each change, the Zapret refusal, a stop queued behind a running start, and a stop that never
// queues behind slow subscription requests.
#include "core/engine_commands.h"
#include "core/network_transition.h"
#include "core/network_commands.h"
#include "support/engine_rig.h"
#include "support/eventually.h"
#include "support/loopback_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>
#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::core;
using R = RelayRoute;

namespace {

// A server that takes connections and never says a word, as a stalled subscription host does,
// until `release` is set: then it closes each connection.
test::LoopbackServer silent_server(std::shared_ptr<std::atomic<bool>> release) {
  return test::LoopbackServer([release](test::tcp::socket) -> boost::asio::awaitable<void> {
    while (!*release)
      co_await test::sleep_for(std::chrono::milliseconds(20));
  });
}

class EngineCommands : public ::testing::Test {
protected:
  EngineCommands() : runtime(2, 2), app(config(), fw::AppPaths{}, runtime) {
    manager = std::make_shared<CoreManager>(rig.environment());
    manager->set_relay_sink(sink);
    app.manage(manager);
    app.manage(std::make_shared<core::NetworkTransition>());
    register_engine_commands(table);
    core::register_netsvc_commands(table);
  }
  fw::AppConfig config() const {
    fw::AppConfig c;
    c.subscription_host = "127.0.0.1:" + std::to_string(silent.port());
    return c;
  }
  ~EngineCommands() override { runtime.shutdown(); }

  std::future<std::pair<bool, OJson>> call(const std::string& name, Json args) {
    auto p = std::make_shared<std::promise<std::pair<bool, OJson>>>();
    fw::Call c;
    c.name = name;
    c.args = std::move(args);
    c.reply = std::make_shared<fw::ReplyChannel>([p](bool ok, const OJson& v) {
      p->set_value({ok, v});
    });
    EXPECT_TRUE(table.dispatch(app, c));
    return p->get_future();
  }
  Json start_args(const Json& fake = Json::object(), std::string mode = "proxy") {
    return {{"config", rig.config(port, fake)},
            {"socksPort", port},
            {"mode", mode},
            {"systemProxy", false},
            {"skipCheck", false}};
  }

  test::EngineRig rig;
  std::uint16_t port = test::free_port_block();
  std::shared_ptr<std::atomic<bool>> release_silent = std::make_shared<std::atomic<bool>>(false);
  test::LoopbackServer silent = silent_server(release_silent); // the subscription host
  fw::Runtime runtime;
  fw::Application app;
  fw::CommandTable table;
  std::shared_ptr<fakes::RecordingRelaySink> sink = std::make_shared<fakes::RecordingRelaySink>();
  std::shared_ptr<CoreManager> manager;
};

TEST_F(EngineCommands, RouteSequencesAroundStartsAndStops) {
  auto ok = call("core_start", start_args()).get();
  ASSERT_TRUE(ok.first) << ok.second.dump();
  EXPECT_EQ(ok.second["running"], true);
  EXPECT_EQ(sink->published(), (std::vector<R>{R::paused(), R::via_core(port)}));

  auto status = call("core_status", Json::object()).get();
  EXPECT_EQ(status.second.dump(),
            R"({"running":true,"mode":"proxy","startedAt":1700000000000,"warning":null})");

  auto stop = call("core_stop", {{"reconnecting", true}}).get();
  EXPECT_TRUE(stop.first);
  EXPECT_EQ(stop.second, nullptr);
  EXPECT_EQ(sink->published().back(), R::paused());

  auto failed = call("core_start", start_args({{"exitNow", true}})).get();
  EXPECT_FALSE(failed.first);
  EXPECT_EQ(failed.second.dump(), to_json(errors::core_failed()).dump());
  EXPECT_EQ(sink->published().back(), R::paused()); // a failed start leaves it Paused

  call("core_stop", {{"reconnecting", false}}).get();
  auto log = sink->published();
  EXPECT_EQ(std::vector<R>(log.end() - 2, log.end()), (std::vector<R>{R::paused(), R::direct()}));
}

TEST_F(EngineCommands, ZapretRunRefusesWithoutTouchingTheRoute) {
  // A Zapret run as its start registers it: mode dpi, port 0, generation kept.
  auto child = std::make_unique<fakes::FakeChild>();
  ASSERT_TRUE(manager->register_run(std::move(child), "dpi", 0, manager->generation(), false, 1));
  auto r = call("core_start", start_args()).get();
  EXPECT_FALSE(r.first);
  EXPECT_EQ(r.second.dump(), R"({"code":"mode_busy","message":"Сначала отключите Zapret."})");
  EXPECT_TRUE(sink->published().empty());
}

TEST_F(EngineCommands, StopQueuedBehindAStartStopsTheNewCore) {
  auto start = call("core_start", start_args({{"listenDelayMs", 300}}));
  ASSERT_TRUE(test::eventually([&] { return app.state<core::NetworkTransition>().locked(); }))
      << "the start never took the transition lock";
  auto stop = call("core_stop", {{"reconnecting", false}});
  auto s = start.get();
  EXPECT_TRUE(s.first) << s.second.dump();
  EXPECT_TRUE(stop.get().first);
  EXPECT_FALSE(manager->status().running);
  EXPECT_EQ(sink->published().back(), R::direct());
}

TEST_F(EngineCommands, StopAnswersWhileSlowRequestsFillTheBlockingPool) {
  std::vector<std::future<std::pair<bool, OJson>>> fetches;
  for (int i = 0; i < 8; ++i)
    fetches.push_back(call("fetch_subscription",
                           {{"url", "https://127.0.0.1:" + std::to_string(silent.port()) + "/s"},
                            {"headers", Json::object()}}));
  // Every thread of the blocking pool (two here) now waits on the silent server.
  ASSERT_TRUE(test::eventually([&] { return silent.connections() == 2; }));

  auto stop = call("core_stop", {{"reconnecting", false}});
  ASSERT_EQ(stop.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(stop.get().first);
  for (auto& f : fetches) // the stop did not wait for any of them
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(sink->published().back(), R::direct());

  *release_silent = true; // the held requests now fail at once
  for (auto& f : fetches)
    EXPECT_FALSE(f.get().first);
}

TEST_F(EngineCommands, StartRefusesAnyOtherModeBeforeStartingAnything) {
  const std::string modes[] = {"", "80", "Proxy", "proxy ", std::string("proxy\0x", 7),
                               std::string(900 * 1024, 'p')};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.substr(0, 12));
    auto r = call("core_start", start_args({}, mode)).get();
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, "invalid args `mode` for command `core_start`: expected proxy, tun or dpi");
    EXPECT_FALSE(manager->status().running);
    EXPECT_TRUE(sink->published().empty()); // refused before the start began
  }
}

TEST_F(EngineCommands, TunCommands) {
  rig.elevated = false;
  EXPECT_EQ(call("tun_support", Json::object()).get().second.dump(),
            R"({"supported":true,"ready":false,"action":"relaunch_admin"})");
  rig.elevated = true;
  EXPECT_EQ(call("tun_support", Json::object()).get().second["action"], "none");
  auto grant = call("grant_tun_capability", Json::object()).get();
  EXPECT_FALSE(grant.first);
  EXPECT_EQ(grant.second, kNoCapabilityGrant);
}

} // namespace
