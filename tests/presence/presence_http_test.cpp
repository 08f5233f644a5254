// The whole road: set_presence through the dispatcher, the task started by the real seams, and
// reports observed by a local HTTPS server, directly and through a SOCKS5 server that stands for
// the core.
#include "core/core_manager.h"
#include "fakes/engine_fakes.h"
#include "presence/presence.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "telegram/relay.h"
#include "telegram/route_watch.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvik;
using namespace std::chrono_literals;
using core::RelayRoute;

namespace {

fw::AppConfig config_for(const test::ScriptedHttpServer& server) {
  fw::AppConfig c;
  c.version = "1.0.11";
  c.presence_host = "127.0.0.1:" + std::to_string(server.port());
  return c;
}

fw::AppPaths paths_in(const test::TempDir& dir) {
  fw::AppPaths p;
  p.data = dir.path();
  p.ca_file = test::TestCa::shared().ca_file();
  return p;
}

class PresenceRoad : public ::testing::Test {
protected:
  PresenceRoad()
      : runtime(2, 2), app(config_for(server), paths_in(data), runtime),
        manager(std::make_shared<core::CoreManager>(core::CoreEnvironment{})) {
    server.on("/api/client-presence", test::Reply(204));
    manager->set_relay_sink(routes);
    app.manage(manager);
    presence::PresenceLinks links;
    links.subscribe = [routes = routes] {
      return std::make_shared<presence::RelayRouteSource>(routes);
    };
    links.relay_in_use = []() -> fw::Task<bool> { co_return true; };
    app.manage(presence::make_presence(app, std::move(links)));
    presence::register_presence_commands(table);
  }
  ~PresenceRoad() override {
    call({{"enabled", false}});
    manager->stop();
    runtime.shutdown();
  }

  std::pair<bool, OJson> call(Json args) {
    std::promise<std::pair<bool, OJson>> p;
    fw::Call c;
    c.name = "set_presence";
    c.args = std::move(args);
    c.reply = std::make_shared<fw::ReplyChannel>([&p](bool ok, const OJson& v) {
      p.set_value({ok, v});
    });
    EXPECT_TRUE(table.dispatch(app, c));
    return p.get_future().get();
  }
  std::vector<test::SeenRequest> wait_requests(std::size_t n) {
    for (int i = 0; i < 200 && server.requests().size() < n; ++i)
      std::this_thread::sleep_for(50ms);
    return server.requests();
  }
  void run_core(std::uint16_t port) {
    auto run = manager->register_run(std::make_unique<fakes::FakeChild>(), "proxy", port,
                                     manager->generation(), true, 1);
    ASSERT_TRUE(run.has_value());
    routes->publish(RelayRoute::via_core(port));
  }

  test::TempDir data{"zelvik-presence-road"};
  test::ScriptedHttpServer server;
  fw::Runtime runtime;
  fw::Application app;
  std::shared_ptr<core::CoreManager> manager;
  std::shared_ptr<telegram::RouteWatch> routes = std::make_shared<telegram::RouteWatch>();
  fw::CommandTable table;
};

void expect_body(const test::SeenRequest& r, std::string_view mode) {
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/client-presence");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  const auto body = Json::parse(r.body);
  const std::string session = body["session"];
  EXPECT_EQ(session.size(), 32u);
  EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(r.body, R"({"session":")" + session +
                        R"(","platform":"linux","version":"1.0.11","mode":")" + std::string(mode) +
                        R"(","telegram":true})");
}

} // namespace

TEST_F(PresenceRoad, NoConsentNoReport) {
  EXPECT_EQ(call(Json::object()), std::make_pair(true, OJson(false)));
  EXPECT_EQ(call({{"enabled", nullptr}}), std::make_pair(true, OJson(false)));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PresenceRoad, ReportsDirectlyWhileNoCoreRuns) {
  EXPECT_EQ(call({{"enabled", true}}), std::make_pair(true, OJson(true)));
  const auto seen = wait_requests(1);
  ASSERT_EQ(seen.size(), 1u);
  expect_body(seen[0], "idle");
  // Withdrawn: the next round never comes.
  EXPECT_EQ(call({{"enabled", false}}), std::make_pair(true, OJson(false)));
  EXPECT_FALSE(std::filesystem::exists(data / "online.consent"));
}

TEST_F(PresenceRoad, ReportsThroughTheCoresSocksPort) {
  test::Socks5Server socks;
  run_core(socks.port());
  test::write_file(data / "online.consent", "online-v1"); // given earlier; read at start
  EXPECT_EQ(call({{"enabled", nullptr}}), std::make_pair(true, OJson(true)));
  const auto seen = wait_requests(1);
  ASSERT_EQ(seen.size(), 1u);
  expect_body(seen[0], "proxy");
  EXPECT_EQ(socks.targets(),
            std::vector<std::string>{"127.0.0.1:" + std::to_string(server.port())});
}

TEST_F(PresenceRoad, NeverAroundARunningTunnel) {
  test::Socks5Server socks;
  run_core(socks.port());
  routes->publish(RelayRoute::direct()); // the route says direct while a proxy core runs
  EXPECT_EQ(call({{"enabled", true}}), std::make_pair(true, OJson(true)));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(socks.targets().empty());
}

TEST(PresenceWithTheRelay, FollowsTheRelaysRouteAndReportsItUnused) {
  test::TempDir data{"zelvik-presence-relay"};
  test::ScriptedHttpServer server;
  server.on("/api/client-presence", test::Reply(204));
  fw::Runtime runtime(2, 2);
  fw::Application app(config_for(server), paths_in(data), runtime);
  auto manager = std::make_shared<core::CoreManager>(core::CoreEnvironment{});
  auto relay = std::make_shared<telegram::Relay>(runtime, telegram::RelayEnvironment{});
  manager->set_relay_sink(relay->route());
  app.manage(manager);
  auto presence = presence::make_presence(app); // the links of the registered Relay
  app.manage(presence);
  app.manage(relay);
  relay->route()->publish(RelayRoute::paused());
  ASSERT_EQ(presence->set(true, data.path()), true);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(server.requests().empty()); // paused: skipped
  presence->set(false, data.path());

  relay->route()->publish(RelayRoute::direct());
  ASSERT_EQ(presence->set(true, data.path()), true);
  for (int i = 0; i < 200 && server.requests().empty(); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(server.requests().size(), 1u);
  // No relay listens: "telegram" is false.
  EXPECT_NE(server.requests()[0].body.find(R"("mode":"idle","telegram":false})"),
            std::string::npos);
  presence->set(false, data.path());
  runtime.shutdown();
}
