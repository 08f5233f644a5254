/*
 * Checks how traffic counters are obtained from a core's metrics endpoint: summing the JSON
 * document, deriving the port, and complete readings over HTTP. MetricsServer runs a plain HTTP
 * server and describes a core whose port is five lower, so that metrics_port leads back to that
 * server. Readings go through a KeepAliveClient or a MetricsClient, and the server's connection
 * count shows that the connection is reused.
 */
#include "net/traffic.h"
#include "support/scripted_http_server.h"

#include <future>
#include <gtest/gtest.h>

namespace zelvik::net {
namespace {

using net::ActiveProxy;
using test::Reply;
using test::ScriptedHttpServer;
using namespace std::chrono_literals;

TEST(TrafficSums, Table) {
  // The outbounds direct, block and dns-out are left out of the sum. A counter that is not a
  // non-negative whole number counts as 0, so the second document yields 2 from "d" alone. A sum
  // past the 64-bit maximum stays at it instead of wrapping. An empty outbound object means zero
  // traffic, but a missing one or an array gives nullopt.
  const std::vector<std::pair<std::string, std::optional<Traffic>>> cases = {
      {R"({"stats":{"outbound":{"direct":{"uplink":5,"downlink":5},"block":{"uplink":5},
          "dns-out":{"downlink":5},"proxy":{"uplink":10,"downlink":20}}}})",
       Traffic{10, 20}},
      {R"({"stats":{"outbound":{"a":{"uplink":1.5,"downlink":-3},"b":{"uplink":"5","downlink":true},
          "c":7,"d":{"uplink":2}}}})",
       Traffic{2, 0}},
      {R"({"stats":{"outbound":{"a":{"uplink":18446744073709551615},"b":{"uplink":1}}}})",
       Traffic{18446744073709551615ull, 0}},
      {R"({"stats":{"outbound":{"a":{"uplink":18446744073709551616}}}})", Traffic{0, 0}},
      {R"({"stats":{"outbound":{}}})", Traffic{0, 0}},
      {R"({"stats":{"outbound":[]}})", std::nullopt},
      {R"({"stats":{}})", std::nullopt},
      {R"({"stats":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(sum_outbound_traffic(Json::parse(text)), want) << text;
}

TEST(TrafficPorts, Edges) {
  // The metrics port is the SOCKS port plus 5. 65530 still gives the last valid port, while 65531
  // would need 65536.
  EXPECT_EQ(metrics_port(10808), 10813);
  EXPECT_EQ(metrics_port(65530), 65535);
  EXPECT_FALSE(metrics_port(65531));
  EXPECT_FALSE(metrics_port(65535));
}

// The metrics endpoint of a core whose SOCKS port is `server.port() - 5`.
struct MetricsServer : ::testing::Test {
  ScriptedHttpServer server{nullptr};
  ActiveProxy core() const {
    // The subtraction yields an int, which the braces would refuse to narrow without the cast.
    return ActiveProxy{static_cast<std::uint16_t>(server.port() - 5), ActiveProxy::Kind::Other};
  }
  static KeepAliveClient make_client(std::size_t cap = 4u * 1024 * 1024) {
    RequestPolicy p;
    p.https_only = false;
    p.timeout = 800ms;
    p.max_body = cap;
    return KeepAliveClient(p);
  }
};

TEST_F(MetricsServer, AnswersAndNulls) {
  const std::string doc = R"({"stats":{"outbound":{"proxy":{"uplink":3,"downlink":4}}}})";
  KeepAliveClient client = make_client(1024);
  struct Case {
    Reply reply;
    std::optional<Traffic> want;
  };
  // A redirect is not followed and its own body is read, whereas 404 and 500 give nothing even
  // with a good document. The 2048 spaces are valid JSON whitespace, so only the cap of 1024 makes
  // that reading fail.
  const std::vector<Case> cases = {
      {Reply{200, {}, doc}, Traffic{3, 4}},
      {Reply{302, {{"Location", "/elsewhere"}}, doc}, Traffic{3, 4}},
      {Reply{404, {}, doc}, std::nullopt},
      {Reply{500, {}, doc}, std::nullopt},
      {Reply{200, {}, "not json"}, std::nullopt},
      {Reply{200, {}, std::string(2048, ' ') + doc}, std::nullopt}, // over the cap
      {Reply{200, {}, doc, 1500ms}, std::nullopt},                  // past the time-out
  };
  for (const auto& c : cases) {
    // Registering the path again replaces the previous reply.
    server.on("/debug/vars", c.reply);
    EXPECT_EQ(read_core_traffic(core(), client), c.want) << c.reply.status << c.reply.body.size();
  }
  EXPECT_FALSE(read_core_traffic(std::nullopt, client));
  EXPECT_FALSE(read_core_traffic(ActiveProxy{1, ActiveProxy::Kind::Proxy}, client)); // refused
}

TEST_F(MetricsServer, OneConnectionForManyReadings) {
  server.on("/debug/vars", Reply{200, {}, R"({"stats":{"outbound":{}}})"});
  KeepAliveClient client = make_client();
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(read_core_traffic(core(), client), (Traffic{0, 0}));
  EXPECT_EQ(server.connections(), 1u);
  EXPECT_EQ(to_json(Traffic{1, 2}).dump(), R"({"up":1,"down":2})");
  EXPECT_EQ(to_json(std::nullopt).dump(), "null");
}

// The application's metrics client: readings that overlap (core_traffic calls on the blocking
// pool) take turns on its one connection, and each client keeps the limits it was made with.
TEST_F(MetricsServer, TheApplicationClientServesOverlappingReadingsOnOneConnection) {
  const std::string doc = R"({"stats":{"outbound":{"proxy":{"uplink":3,"downlink":4}}}})";
  server.on("/debug/vars", Reply{200, {}, doc});
  MetricsClient client(NetLimits{});
  std::vector<std::future<int>> pollers;
  for (int i = 0; i < 8; ++i)
    pollers.push_back(std::async(std::launch::async, [&] {
      // Right answers are counted and checked on the main thread, since gtest's ASSERT macros
      // cannot be used in a function that returns a value.
      int right = 0;
      for (int j = 0; j < 10; ++j)
        right += client.read(core()) == Traffic{3, 4};
      return right;
    }));
  for (auto& p : pollers)
    EXPECT_EQ(p.get(), 10);
  // Counted before the capped client below opens a connection of its own.
  EXPECT_EQ(server.connections(), 1u);
  NetLimits small;
  // One byte less than the document, the smallest excess that must be refused.
  small.metrics_max_body = doc.size() - 1;
  MetricsClient capped(small);
  EXPECT_FALSE(capped.read(core()));
  EXPECT_EQ(client.read(core()), (Traffic{3, 4}));
}

} // namespace
} // namespace zelvik::net
