// Connectivity checks against local HTTPS servers (test CA), through a recording SOCKS5 server,
// and the direct check's address selection over scripted routes and resolver.
#include "fakes/engine_fakes.h"
#include "net/connectivity.h"
#include "net/ports.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::net;
using std::chrono::milliseconds;

namespace {

CheckOptions options() {
  CheckOptions o;
  o.limits.pace = milliseconds(100);
  o.limits.tun_lookup = milliseconds(200);
  o.seams.ca_file = test::TestCa::shared().ca_file();
  return o;
}

std::vector<std::string> endpoints(std::uint16_t a, std::uint16_t b) {
  return {"https://static.probe.test:" + std::to_string(a) + "/generate_204",
          "https://portal.probe.test:" + std::to_string(b) + "/generate_204"};
}

struct ProxyCase {
  const char* name;
  int first_status;  // 0: nobody listens
  int second_status; // 0: nobody listens
  bool expected;
};

TEST(CheckViaProxy, EndpointTable) {
  ProxyCase cases[] = {
      {"first answers 204, second refused", 204, 0, true},
      {"first refused, second 204", 0, 204, true},
      {"captive portal: 200 and 302", 200, 302, false},
      {"both refused", 0, 0, false},
  };
  for (const auto& c : cases) {
    test::ScriptedHttpServer a, b;
    a.on("/generate_204", {c.first_status, {{"Location", "https://portal.test/"}}, "", {}});
    b.on("/generate_204", {c.second_status, {{"Location", "https://portal.test/"}}, "", {}});
    test::Socks5Server socks;
    std::uint16_t closed = 1;
    socks.routes().map("static.probe.test", 443, c.first_status ? a.port() : closed);
    socks.routes().map("portal.probe.test", 443, c.second_status ? b.port() : closed);
    // A check that succeeds returns at its first 204; one that fails waits for its limit.
    const auto limit = c.expected ? milliseconds(15000) : milliseconds(1200);
    EXPECT_EQ(check_via_proxy(socks.port(), limit,
                              {"https://static.probe.test/generate_204",
                               "https://portal.probe.test/generate_204"},
                              options()),
              c.expected)
        << c.name;
    for (auto& t : socks.targets()) // names reach the proxy as names (socks5h)
      EXPECT_TRUE(t.starts_with("static.probe.test:") || t.starts_with("portal.probe.test:")) << t;
  }
}

TEST(CheckViaProxy, FastFailuresArePaced) {
  test::ScriptedHttpServer a;
  a.on("/generate_204", {200, {}, "", {}});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, a.port());
  EXPECT_FALSE(check_via_proxy(socks.port(), milliseconds(2000),
                               {"https://static.probe.test/generate_204"}, options()));
  EXPECT_LE(a.requests().size(), 2000u / 100u + 1u);
  EXPECT_GE(a.requests().size(), 2u);
}

TEST(CheckViaProxy, EnvironmentProxiesNeverBypassTheCore) {
  test::ScriptedHttpServer a;
  a.on("/generate_204", {204, {}, "", {}});
  test::ConnectProxy env_proxy;
  ::setenv("NO_PROXY", "*", 1);
  ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(env_proxy.port())).c_str(), 1);
  // No SOCKS listener: a direct (or environment-proxied) request would wrongly succeed.
  int closed = 0;
  for (int p = 40000; p < 40100 && !closed; ++p)
    if (is_port_free(p))
      closed = p;
  bool ok = check_via_proxy(std::uint16_t(closed), milliseconds(600),
                            {"https://127.0.0.1:" + std::to_string(a.port()) + "/generate_204"},
                            options());
  ::unsetenv("NO_PROXY");
  ::unsetenv("HTTPS_PROXY");
  EXPECT_FALSE(ok);
  EXPECT_TRUE(a.requests().empty());
  EXPECT_EQ(env_proxy.connections(), 0u);
}

TEST(CheckViaProxy, UntrustedCertificateNeverCounts) {
  test::TestCa other;
  test::ScriptedHttpServer a(&other);
  a.on("/generate_204", {204, {}, "", {}});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, a.port());
  EXPECT_FALSE(check_via_proxy(socks.port(), milliseconds(600),
                               {"https://static.probe.test/generate_204"}, options()));
}

// With the application's stores the checks' requests take the parsed bundle instead of parsing it
// each, and trust exactly what it trusts.
TEST(CheckViaProxy, RequestsTakeTheParsedBundleFromTheStores) {
  test::ScriptedHttpServer trusted;
  trusted.on("/generate_204", {204, {}, "", {}});
  test::TestCa other;
  test::ScriptedHttpServer stranger(&other);
  stranger.on("/generate_204", {204, {}, "", {}});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", 443, trusted.port());
  socks.routes().map("portal.probe.test", 443, stranger.port());
  auto o = options();
  o.ca_stores = std::make_shared<CaStores>();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(check_via_proxy(socks.port(), milliseconds(15000),
                                {"https://static.probe.test/generate_204"}, o));
  EXPECT_EQ(o.ca_stores->loads(), 1u);
  EXPECT_FALSE(check_via_proxy(socks.port(), milliseconds(600),
                               {"https://portal.probe.test/generate_204"}, o));
  EXPECT_GE(stranger.connections(), 1u); // reached, and refused for its certificate
  EXPECT_EQ(o.ca_stores->loads(), 1u);
}

TEST(SelectTunAddresses, Table) {
  fakes::ScriptedRoutes routes;
  routes.routes = {{"10.0.0.1", 42}, {"10.0.0.2", 1}, {"10.0.0.3", 42}, {"10.0.0.9", 42}};
  auto ips = [](std::vector<std::string> t) {
    std::vector<platform::IpAddress> out;
    for (auto& s : t)
      out.push_back(*platform::IpAddress::parse(s));
    return out;
  };
  using L = Result<std::vector<platform::IpAddress>>;
  struct Case {
    const char* name;
    L lookup;
    std::vector<std::string> fallback;
    Result<std::vector<platform::IpAddress>> expected;
  } cases[] = {
      {"routed subset in order",
       ips({"10.0.0.3", "10.0.0.2", "10.0.0.1"}),
       {"10.0.0.9"},
       ips({"10.0.0.3", "10.0.0.1"})},
      {"nothing routed: fallback", ips({"10.0.0.2"}), {"10.0.0.2", "10.0.0.9"}, ips({"10.0.0.9"})},
      {"lookup failed: fallback", L(fail("timed out")), {"10.0.0.9"}, ips({"10.0.0.9"})},
      {"route query fails: skipped", ips({"10.0.0.77", "10.0.0.1"}), {}, ips({"10.0.0.1"})},
      {"nothing selected", ips({"10.0.0.2"}), {"10.0.0.77"}, fail(kNoTunRoute)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(select_tun_addresses(c.lookup, ips(c.fallback), routes, 42), c.expected) << c.name;
}

TEST(CheckViaTun, BothBranchesRunToTheirEnd) {
  test::ScriptedHttpServer a;
  a.on("/generate_204", {204, {}, "", {}});
  test::Socks5Server socks;
  socks.routes().map("static.probe.test", a.port(), a.port());
  socks.routes().map("portal.probe.test", a.port(), a.port());
  auto eps = endpoints(a.port(), a.port());
  struct Case {
    const char* name;
    bool socks_up;
    std::uint32_t route_of_loopback; // 42 is the TUN
    bool fallback_only;
    TunCheck expected;
  } cases[] = {
      {"both reach", true, 42, false, {true, true}},
      {"direct leaves outside the tun", true, 1, false, {true, false}},
      {"lookup fails, check-host map used", true, 42, true, {true, true}},
      {"proxy down, direct ok", false, 42, false, {false, true}},
  };
  for (const auto& c : cases) {
    fakes::ScriptedRoutes routes;
    routes.routes["127.0.0.1"] = c.route_of_loopback;
    fakes::CannedResolver resolver;
    CheckHostMap map;
    if (c.fallback_only) {
      map["static.probe.test"] = {*platform::IpAddress::parse("127.0.0.1")};
    } else {
      resolver.answers["static.probe.test"] = {"127.0.0.1"};
      resolver.answers["portal.probe.test"] = {"127.0.0.1"};
    }
    std::uint16_t socks_port = c.socks_up ? socks.port() : std::uint16_t(1);
    // Both branches succeed: the check ends at once; one fails: it waits for the limit, which the
    // other branch must beat.
    const bool all_ok = c.expected.proxy_ok && c.expected.tunnel_ok;
    const auto limit = all_ok ? milliseconds(15000) : milliseconds(3000);
    EXPECT_EQ(check_via_tun(socks_port, limit, eps, 42, map, routes, resolver, options()),
        c.expected)
        << c.name;
  }
}

struct PortCase {
  int port;
  bool free;
};

// Binds `fd` to an ephemeral port on 127.0.0.1 and, when bound, sets `a` to the address it got.
// Answers bind's result.
int bind_loopback(int fd, sockaddr_in& a) {
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (bound == 0) {
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  }
  return bound;
}

TEST(Ports, WideArithmeticAndListenersCount) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  ASSERT_EQ(bind_loopback(listener, a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  int busy = ntohs(a.sin_port);
  EXPECT_FALSE(is_port_free(busy));
  EXPECT_TRUE(can_connect(busy, milliseconds(200)));
  ::close(listener);
  EXPECT_TRUE(is_port_free(busy));
  EXPECT_FALSE(can_connect(busy, milliseconds(200)));
  for (auto c : {PortCase{0, false}, PortCase{65536, false}, PortCase{65535 + 5, false},
                 PortCase{-1, false}})
    EXPECT_EQ(is_port_free(c.port), c.free) << c.port;
}

TEST(Ports, AConnectionToItselfIsNoOpenPort) {
  // Bound to the port it connects to, a socket meets itself: the state a random source port
  // can reach by chance while a core's inbound is not open yet.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a;
  ASSERT_EQ(bind_loopback(fd, a), 0);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_TRUE(connected_to_itself(fd));
  ::close(fd);

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(bind_loopback(listener, a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_FALSE(connected_to_itself(client));
  ::close(client);
  ::close(listener);
}

TEST(Ports, PortInTimeWaitAfterTrafficIsStillFree) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a;
  bind_loopback(listener, a);
  ::listen(listener, 1);
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int server = ::accept(listener, nullptr, nullptr);
  ::close(server); // the server side closes first: its socket stays in TIME_WAIT
  char c;
  (void)::read(client, &c, 1);
  ::close(client);
  ::close(listener);
  EXPECT_TRUE(is_port_free(ntohs(a.sin_port)));
}

} // namespace
