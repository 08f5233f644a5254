// The way a report may leave, its body, and the POST against a local HTTPS server (204 only is
// accepted; no redirect and no plain HTTP).
#include "net/ca_store.h"
#include "presence/presence_report.h"
#include "support/scripted_http_server.h"
#include "support/test_ca.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::presence;
using core::CoreStatus;
using core::RelayRoute;

namespace {
CoreStatus running(std::string mode, std::uint16_t port = 0) {
  CoreStatus s;
  s.running = true;
  s.mode = std::move(mode);
  s.port = port;
  return s;
}
const PresenceWay kSkip{};
const PresenceWay kDirect{PresenceWay::Kind::Direct, 0};
PresenceWay via(std::uint16_t p) {
  return {PresenceWay::Kind::ViaCore, p};
}
} // namespace

TEST(PresenceReport, WayOutFollowsTheRouteAndTheCore) {
  CoreStatus stopped_core = running("proxy", 10808);
  stopped_core.running = false;
  struct Case {
    const char* name;
    RelayRoute route;
    CoreStatus core;
    PresenceWay way;
  };
  const std::vector<Case> cases = {
      {"direct, idle", RelayRoute::direct(), CoreStatus{}, kDirect},
      {"direct, zapret running", RelayRoute::direct(), running("dpi"), kDirect},
      {"direct, proxy running", RelayRoute::direct(), running("proxy", 10808), kSkip},
      {"direct, tun running", RelayRoute::direct(), running("tun", 10808), kSkip},
      {"via core on its port", RelayRoute::via_core(10808), running("proxy", 10808), via(10808)},
      {"via core, other port", RelayRoute::via_core(10808), running("proxy", 20808), kSkip},
      {"via core, no core", RelayRoute::via_core(10808), stopped_core, kSkip},
      {"paused", RelayRoute::paused(), running("proxy", 10808), kSkip},
      {"paused, idle", RelayRoute::paused(), CoreStatus{}, kSkip},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_way(c.route, c.core), c.way) << c.name;
}

TEST(PresenceReport, BodyBytesModeAndSession) {
  EXPECT_EQ(presence_body("00ff", "linux", "1.0.11", "tun", true),
            R"({"session":"00ff","platform":"linux","version":"1.0.11","mode":"tun","telegram":true})");
  EXPECT_EQ(presence_mode(running("proxy")), "proxy");
  EXPECT_EQ(presence_mode(running("dpi")), "dpi");
  EXPECT_EQ(presence_mode(running("socks")), "idle");
  CoreStatus stopped = running("tun");
  stopped.running = false;
  EXPECT_EQ(presence_mode(stopped), "idle");
  std::array<std::uint8_t, 16> bytes{};
  bytes[15] = 0x0a;
  EXPECT_EQ(session_id(bytes), "0000000000000000000000000000000a");
  bytes.fill(0xAB);
  EXPECT_EQ(session_id(bytes), "abababababababababababababababab");
#ifdef _WIN32
  EXPECT_EQ(kPresencePlatform, "windows");
#else
  EXPECT_EQ(kPresencePlatform, "linux");
#endif
}

TEST(PresenceReport, OnlyA204OverHttpsIsAccepted) {
  test::ScriptedHttpServer server;
  server.on("/ok/api/client-presence", test::Reply(204));
  server.on("/200/api/client-presence", test::Reply(200, {}, "fine"));
  server.on("/moved/api/client-presence",
            test::Reply(307, {{"Location", server.origin() + "/ok/api/client-presence"}}));
  PresenceTarget target;
  target.ca_file = test::TestCa::shared().ca_file();
  target.ca_stores = std::make_shared<net::CaStores>();
  auto send = [&](const std::string& url) {
    target.url = url;
    return send_presence(kDirect, R"({"a":1})", target, nullptr);
  };
  EXPECT_EQ(send(server.origin() + "/ok/api/client-presence"), PresenceOutcome::Ok);
  EXPECT_EQ(send(server.origin() + "/200/api/client-presence"), PresenceOutcome::Failed);
  EXPECT_EQ(send(server.origin() + "/moved/api/client-presence"), PresenceOutcome::Failed);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u); // the redirect was not followed
  EXPECT_EQ(target.ca_stores->loads(), 1u); // the bundle parsed once for the three
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].body, R"({"a":1})");

  test::ScriptedHttpServer plain(nullptr);
  plain.on("/api/client-presence", test::Reply(204));
  // A plain HTTP address is refused before anything is sent.
  EXPECT_EQ(send(plain.origin() + "/api/client-presence"), PresenceOutcome::Skipped);
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_EQ(send_presence(kSkip, "{}", target, nullptr), PresenceOutcome::Skipped);
}
