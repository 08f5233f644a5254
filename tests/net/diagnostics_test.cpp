#include "net/diagnostics.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvik::net {
namespace {

using net::ActiveProxy;
using test::ConnectProxy;
using test::Reply;
using test::ScriptedHttpServer;
using test::TestCa;
using namespace std::chrono_literals;

TEST(ServiceChecks, LocationRule) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"https://tg.test/", true},
      {"https://a.b.tg.test/x", true},
      {"HTTPS://TG.TEST/", true},
      {"https://eviltg.test/", false},
      {"http://tg.test/", false},
      {"/relative", false},
      {std::nullopt, false},
      {"https://tg.test/\x7f", false},
      {"https://tg.test/\xC3\xA9", false},
      {"https://tg.test/\x01", false},
      {"https://tg.test@evil.test/", false},
      {"https://tg.test.evil.test/", false},
  };
  for (const auto& [location, want] : cases)
    EXPECT_EQ(location_passes(location, "tg.test"), want) << location.value_or("(none)");
}

fw::ServiceHosts test_hosts() {
  return {"video.test", "chat.test",      "tg.test",      "x.test",
          "grok.test",  "instagram.test", "facebook.test"};
}

// One TLS server answers every service name (CONNECT_TO), each by its own path script.
struct ServiceServers : ::testing::Test {
  ScriptedHttpServer server{&TestCa::shared(), 8};
  RequestPolicy direct;
  void SetUp() override {
    direct.ca_file = TestCa::shared().ca_file();
    direct.timeout = 5000ms;
    for (const char* host : {"www.video.test", "chat.test", "web.tg.test", "x.test", "grok.test",
                             "www.instagram.test", "www.facebook.test"})
      direct.connect_to.push_back(std::string(host) +
                                  ":443:127.0.0.1:" + std::to_string(server.port()));
  }
};

TEST_F(ServiceServers, FlagsAndScores) {
  // Paths tell the services apart: video /generate_204, gateway /api/v10/gateway, pages "/" (all
  // five pages share the root, so they answer alike here).
  struct Case {
    Reply video, gateway, page;
    std::array<bool, 7> flags;
    int score;
  };
  const Reply ok200{200, {}, "body"};
  const std::vector<Case> cases = {
      {Reply{204}, ok200, ok200, {true, true, true, true, true, true, true}, 17},
      {Reply{200},
       Reply{302, {{"Location", "https://chat.test/"}}},
       Reply{403},
       {false, false, false, false, false, false, false},
       0},
      {Reply{204}, Reply{204}, Reply{451}, {true, true, false, false, false, false, false}, 12},
      {Reply{404}, ok200, Reply{204}, {false, true, true, true, true, true, true}, 11},
  };
  for (const auto& c : cases) {
    server.on("/generate_204", c.video);
    server.on("/api/v10/gateway", c.gateway);
    server.on("/", c.page);
    const auto flags = check_services(test_hosts(), direct);
    EXPECT_EQ(flags, c.flags) << c.score;
    EXPECT_EQ(service_score(flags), c.score);
  }
  // A page redirecting within its domain passes; to a look-alike it fails.
  server.on("/", Reply{302, {{"Location", "https://web.tg.test/k/"}}});
  EXPECT_TRUE(check_services(test_hosts(), direct)[2]);
  server.on("/", Reply{302, {{"Location", "https://eviltg.test/"}}});
  EXPECT_FALSE(check_services(test_hosts(), direct)[2]);
}

TEST_F(ServiceServers, DiagnosticsRoutes) {
  server.on("/generate_204", Reply{204});
  server.on("/api/v10/gateway", Reply{200, {}, "{}"});
  server.on("/", Reply{200});
  ConnectProxy http_inbound;
  for (const char* host : {"www.video.test", "chat.test", "web.tg.test"})
    http_inbound.routes().map(host, 443, server.port());
  const auto socks_below = static_cast<std::uint16_t>(http_inbound.port() - 1);

  // Kind Proxy: every request goes through the core's HTTP inbound at SOCKS + 1.
  auto proxied = diagnostics_policy(ActiveProxy{socks_below, ActiveProxy::Kind::Proxy}, 5000ms);
  ASSERT_TRUE(proxied);
  proxied->ca_file = TestCa::shared().ca_file();
  auto d = run_diagnostics(test_hosts(), proxied);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->youtube && d->discord && d->telegram);
  auto targets = http_inbound.targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets,
            (std::vector<std::string>{"chat.test:443", "web.tg.test:443", "www.video.test:443"}));

  // The inbound does not answer: three false flags, not null.
  auto dead = diagnostics_policy(ActiveProxy{0, ActiveProxy::Kind::Proxy}, 5000ms);
  ASSERT_TRUE(dead);
  EXPECT_EQ(to_json(run_diagnostics(test_hosts(), dead)).dump(),
            R"({"youtube":false,"discord":false,"telegram":false})");

  EXPECT_FALSE(diagnostics_policy(ActiveProxy{65535, ActiveProxy::Kind::Proxy}, 5000ms));
  EXPECT_EQ(to_json(run_diagnostics(test_hosts(), std::nullopt)).dump(), "null");

  // Kind Other or no core: direct, even with a proxy in the environment.
  ConnectProxy env_proxy;
  ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(env_proxy.port())).c_str(), 1);
  for (auto active :
       {std::optional<ActiveProxy>{},
        std::optional<ActiveProxy>{ActiveProxy{socks_below, ActiveProxy::Kind::Other}}}) {
    auto p = diagnostics_policy(active, 5000ms);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->proxy.empty());
    p->ca_file = direct.ca_file;
    p->connect_to = direct.connect_to;
    auto flags = run_diagnostics(test_hosts(), p);
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->youtube && flags->discord && flags->telegram);
  }
  ::unsetenv("HTTPS_PROXY");
  EXPECT_TRUE(env_proxy.targets().empty());
}

TEST_F(ServiceServers, AStalledCheckIsFalseWithoutHoldingBackTheOthers) {
  server.on("/generate_204", Reply{204});
  server.on("/api/v10/gateway", Reply{200, {}, "", 4000ms});
  server.on("/", Reply{200});
  // The others must answer within the limit even on a busy machine; only the stalled one is
  // about the limit.
  RequestPolicy shrunk = direct;
  shrunk.timeout = 1500ms;
  const auto flags = check_services(test_hosts(), shrunk);
  EXPECT_EQ(flags, (std::array<bool, 7>{true, false, true, true, true, true, true}));
}

} // namespace
} // namespace zelvik::net
