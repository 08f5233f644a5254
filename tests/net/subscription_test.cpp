/*
 * Checks the subscription download in two stages: first the helpers that judge URLs, headers,
 * redirects and body text, then download_subscription as a whole against a local TLS server. The
 * fixture SubscriptionServers holds that server, a SOCKS5 proxy and the SubscriptionContext, and
 * its fetch turns a path into a request for kHost. The optional ActiveProxy picks the route:
 * without one the answer reports "system", with one the request goes through that local SOCKS5
 * port and reports "core". Tests adjust the context before they fetch, and gtest builds a new
 * fixture for each test.
 */
#include "net/ca_store.h"
#include "net/subscription.h"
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
using test::Socks5Server;
using test::TestCa;

// The test certificate has to cover this name, because TLS still checks it when the connection
// really goes to a loopback port.
constexpr const char* kHost = "sub.zelvik.test";

TEST(SubscriptionUrl, Table) {
  // Fills the URL to exactly 4096 bytes: the prefix takes 24, which leaves 4072 for the path. That
  // length is accepted, and one more "a" is refused.
  const std::string long_path(4096 - std::string("https://sub.zelvik.test/").size(), 'a');
  // An accepted URL comes back normalised: scheme and host in lower case, :443 removed, dot
  // segments resolved (/a/../b/./key gives /b/key). nullopt means refused. The host has to match
  // as a whole, so names that merely end or begin with the expected one are refused, as is a path
  // made of slashes only.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://sub.zelvik.test/x", "https://sub.zelvik.test/x"},
      {"https://sub.zelvik.test:443/x", "https://sub.zelvik.test/x"},
      {"HTTPS://SUB.ZELVIK.TEST/x", "https://sub.zelvik.test/x"},
      {"https://sub.zelvik.test/a/../b/./key", "https://sub.zelvik.test/b/key"},
      {"https://sub.zelvik.test/" + long_path, "https://sub.zelvik.test/" + long_path},
      {"https://sub.zelvik.test/" + long_path + "a", std::nullopt},
      {"https://sub.zelvik.test/", std::nullopt},
      {"https://sub.zelvik.test///", std::nullopt},
      {"https://sub.zelvik.test", std::nullopt},
      {"https://sub.zelvik.test:8443/x", std::nullopt},
      {"https://user@sub.zelvik.test/x", std::nullopt},
      {"https://user:pw@sub.zelvik.test/x", std::nullopt},
      {"http://sub.zelvik.test/x", std::nullopt},
      {"https://a.sub.zelvik.test/x", std::nullopt},
      {"https://sub.zelvik.test.evil.test/x", std::nullopt},
      {"https://evil.test/x", std::nullopt},
      {"sub.zelvik.test/x", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, want] : cases)
    EXPECT_EQ(validate_subscription_url(url, kHost), want) << url;
  // A host setting with a port (a test profile) requires exactly that port.
  EXPECT_EQ(validate_subscription_url("https://127.0.0.1:8443/k", "127.0.0.1:8443"),
            "https://127.0.0.1:8443/k");
  // A URL without a port means 443, which is not the 8443 of the setting.
  EXPECT_FALSE(validate_subscription_url("https://127.0.0.1/k", "127.0.0.1:8443"));
  EXPECT_FALSE(validate_subscription_url("https://127.0.0.1:9/k", "127.0.0.1:8443"));
  // A malformed port in the setting accepts no URL (and throws nothing).
  for (const char* setting : {"127.0.0.1:abc", "127.0.0.1:", "127.0.0.1:8443x", "127.0.0.1:+8443",
                              "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:99999999999"})
    EXPECT_FALSE(validate_subscription_url("https://127.0.0.1:8443/k", setting)) << setting;
}

TEST(SubscriptionHeaders, LetThroughAndValidity) {
  // Names are matched without regard to case, but kept headers retain their spelling, their order
  // and even an empty value. A line break in the value of a header that is let through fails the
  // whole call, not just that header.
  auto kept = filter_request_headers({{"User-Agent", "zv"},
                                      {"X-HWID", "abc"},
                                      {"accept", ""},
                                      {"Cookie", "s=1"},
                                      {"Authorization", "Bearer t"}});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (HeaderList{{"User-Agent", "zv"}, {"X-HWID", "abc"}, {"accept", ""}}));
  EXPECT_FALSE(filter_request_headers({{"x-hwid", "a\r\nX-Evil: 1"}}));
  EXPECT_FALSE(filter_request_headers({{"user-agent", "a\nb"}}));
  // A dropped header is never looked at.
  EXPECT_TRUE(filter_request_headers({{"cookie", "a\r\nb"}}));
}

TEST(SubscriptionRedirects, Policy) {
  const std::string first = "https://sub.zelvik.test/k";
  struct Case {
    std::string target;
    // The number of URLs requested so far, the first one included. At 5 another hop is allowed and
    // at 6 it is not, so a chain has at most five redirects.
    std::size_t visited;
    bool follow;
  };
  // The target has to be absolute, so a relative Location must be resolved before it gets here. An
  // explicit :443 is still the same origin, while another scheme, host or port, or a user name, is
  // not.
  const std::vector<Case> cases = {
      {"https://sub.zelvik.test/other", 1, true},  {"https://sub.zelvik.test:443/other", 5, true},
      {"https://sub.zelvik.test/other", 6, false}, {"https://evil.test/k", 1, false},
      {"http://sub.zelvik.test/k", 1, false},      {"https://sub.zelvik.test:8443/k", 1, false},
      {"https://u:p@sub.zelvik.test/k", 1, false}, {"/relative", 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redirect_allowed(first, c.target, c.visited), c.follow) << c.target << c.visited;
}

TEST(SubscriptionResponse, PrintableHeadersAndBodyDecoding) {
  // Names are folded to lower case, so Profile-Title and profile-title share one key and the later
  // value "b" wins. A value with a control or non-ASCII byte is dropped along with its name; a tab
  // is allowed.
  const auto headers = collect_printable_headers({{"Profile-Title", "a"},
                                                  {"X-Bin", "caf\xC3\xA9"},
                                                  {"X-Ctl", "a\x01"},
                                                  {"X-Tab", "a\tb"},
                                                  {"profile-title", "b"}});
  EXPECT_EQ(headers.dump(), R"({"profile-title":"b","x-tab":"a\tb"})");
  // Both leading byte order marks are removed, not just the first.
  EXPECT_EQ(decode_body_lossy("\xEF\xBB\xBF\xEF\xBB\xBFvless://x"), "vless://x");
  // The invalid byte becomes U+FFFD, the bytes EF BF BD. The literals are split because a hex
  // escape takes in every hex digit that follows, and "b" is one.
  EXPECT_EQ(decode_body_lossy("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// A local TLS server standing in for the subscription host, reached directly (through CONNECT_TO)
// or through a SOCKS5 proxy standing in for the core.
struct SubscriptionServers : ::testing::Test {
  ScriptedHttpServer server{&TestCa::shared(), 4};
  Socks5Server socks;
  SubscriptionContext context;

  // Gives kHost:443 two ways to the same local server: the SOCKS route for requests through a
  // core, and connect_to for direct ones.
  void SetUp() override {
    socks.routes().map(kHost, 443, server.port());
    context.subscription_host = kHost;
    context.ca_file = TestCa::shared().ca_file();
    context.ca_stores = std::make_shared<CaStores>(); // as the command passes the application's
    context.settings.connect_to = {std::string(kHost) +
                                   ":443:127.0.0.1:" + std::to_string(server.port())};
    // An empty answer keeps the proxy settings of the machine running the tests out of them.
    context.settings.system_proxy = [] { return SystemProxy{}; };
  }
  Result<OJson> fetch(const std::string& path, std::optional<ActiveProxy> active = std::nullopt,
                      std::map<std::string, std::string> headers = {}) {
    return download_subscription(std::string("https://") + kHost + path, headers, active, context);
  }
};

TEST_F(SubscriptionServers, DirectAndThroughTheCore) {
  server.on("/k", Reply{200, {{"Subscription-Userinfo", "upload=1"}}, "\xEF\xBB\xBFvless://a"});
  auto direct = fetch("/k", std::nullopt,
                      {{"User-Agent", "zv/1"}, {"X-Empty", "dropped"}, {"x-device-os", ""}});
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(direct->dump(), R"({"status":200,"headers":{"subscription-userinfo":"upload=1",)"
                            R"("content-length":"12"},"body":"vless://a","via":"system"})");
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("user-agent"), "zv/1");
  EXPECT_EQ(seen[0].header("x-device-os"), "");
  // Missing because its name is not among those let through. An empty value is no reason to drop a
  // header, as x-device-os shows.
  EXPECT_FALSE(seen[0].header("x-empty"));
  EXPECT_TRUE(socks.targets().empty());

  // The kind does not affect the route: both values go through the given port, which accounts for
  // the two SOCKS targets expected below.
  for (auto kind : {ActiveProxy::Kind::Proxy, ActiveProxy::Kind::Other}) {
    auto via_core = fetch("/k", ActiveProxy{socks.port(), kind});
    ASSERT_TRUE(via_core) << via_core.error();
    EXPECT_EQ((*via_core)["via"], "core");
    EXPECT_EQ((*via_core)["body"], "vless://a");
  }
  EXPECT_EQ(context.ca_stores->loads(), 1u); // the bundle parsed once, direct and through the core
  // The proxy was asked for the name, so it resolved it (socks5h).
  EXPECT_EQ(socks.targets(),
            (std::vector<std::string>{"sub.zelvik.test:443", "sub.zelvik.test:443"}));
}

TEST_F(SubscriptionServers, SystemRouteUsesTheSystemProxy) {
  server.on("/k", Reply{200, {}, "x"});
  ConnectProxy proxy;
  proxy.routes().map(kHost, 443, server.port());
  ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  context.settings.system_proxy = environment_proxy;
  auto r = fetch("/k");
  ::unsetenv("HTTPS_PROXY");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["via"], "system");
  // connect_to is still set by the fixture, yet the proxy must be asked for the name and port 443,
  // not for the loopback address.
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"sub.zelvik.test:443"});
}

TEST_F(SubscriptionServers, RedirectsStayOnTheFirstOrigin) {
  for (int i = 1; i <= 6; ++i)
    server.on("/r" + std::to_string(i), Reply{302, {{"Location", "/r" + std::to_string(i + 1)}}});
  server.on("/r7", Reply{200, {}, "end"});
  server.on("/away", Reply{301, {{"Location", "https://evil.test/k"}}});
  server.on("/five", Reply{302, {{"Location", "/r3"}}}); // /five -> r3 -> r4 -> r5 -> r6 -> r7

  // /r1 to /r6 make six requests, the most allowed, so /r7 is named in the answer but never
  // fetched.
  auto six = fetch("/r1"); // the sixth redirect answer is itself the answer
  ASSERT_TRUE(six) << six.error();
  EXPECT_EQ((*six)["status"], 302);
  EXPECT_EQ((*six)["headers"]["location"], "/r7");

  auto five = fetch("/five");
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ((*five)["status"], 200);
  EXPECT_EQ((*five)["body"], "end");

  // A redirect that may not be followed is no error: the caller gets the 301 itself, with its
  // Location.
  auto away = fetch("/away");
  ASSERT_TRUE(away) << away.error();
  EXPECT_EQ((*away)["status"], 301);
  EXPECT_EQ((*away)["headers"]["location"], "https://evil.test/k");
  for (const auto& r : server.requests())
    EXPECT_EQ(r.header("host"), std::string(kHost));
}

TEST_F(SubscriptionServers, FailureTexts) {
  using namespace std::chrono_literals;
  // Exactly the largest body accepted, 4 MiB. One byte more is refused, whether the length is
  // declared or the body comes in chunks.
  const std::string max_body(4u * 1024 * 1024, 'a');
  server.on("/max", Reply{200, {}, max_body});
  server.on("/max-chunked", Reply{200, {}, max_body, 0ms, true});
  server.on("/over", Reply{200, {}, max_body + "a"});
  server.on("/over-chunked", Reply{200, {}, max_body + "a", 0ms, true});
  // Announces 5 MiB but carries five bytes, so the refusal has to come from the declared length
  // alone.
  server.on("/declared", Reply{200, {}, "short", 0ms, false, 5u * 1024 * 1024});
  server.on("/slow", Reply{200, {}, "late", 3000ms});
  server.on("/404", Reply{404, {}, "gone"});

  for (const char* path : {"/max", "/max-chunked"}) {
    auto r = fetch(path);
    ASSERT_TRUE(r) << path << r.error();
    EXPECT_EQ((*r)["body"].get<std::string>().size(), max_body.size());
  }
  auto gone = fetch("/404");
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["status"], 404);
  EXPECT_EQ((*gone)["body"], "gone");

  struct Case {
    std::string url;
    std::chrono::milliseconds overall, request;
    std::string text;
  };
  const std::string base = std::string("https://") + kHost;
  // /slow answers after 3000 ms, so whichever limit is set to 300 ms runs out first and decides
  // which of the two time-out texts is returned.
  const std::vector<Case> cases = {
      {base + "/over", 25000ms, 25000ms, kSubscriptionTooLarge},
      {base + "/over-chunked", 25000ms, 25000ms, kSubscriptionTooLarge},
      {base + "/declared", 25000ms, 25000ms, kSubscriptionTooLarge},
      {base + "/slow", 25000ms, 300ms, kSubscriptionTimeout},
      {base + "/slow", 300ms, 25000ms, kSubscriptionOverallTimeout},
      {"https://evil.test/k", 25000ms, 25000ms, kSubscriptionUrlRefused},
      {"https://127.0.0.1:" + std::to_string(server.port()) + "/k", 25000ms, 25000ms,
       kSubscriptionUrlRefused},
  };
  for (const auto& c : cases) {
    // Both limits are set for each case because the context is shared; a 300 ms limit would
    // otherwise carry over to the next one.
    context.settings.limits.subscription_overall = c.overall;
    context.settings.limits.subscription_request = c.request;
    auto r = download_subscription(c.url, {}, std::nullopt, context);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error(), c.text) << c.url;
  }
  const auto before = server.requests().size();
  // A header value that cannot be sent is reported with the same text as a failed connection.
  auto invalid = fetch("/max", std::nullopt, {{"X-HWID", "a\r\nb"}});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), kSubscriptionConnectFailed);
  EXPECT_EQ(server.requests().size(), before); // nothing sent

  // Nothing is expected to listen on port 1. The download must fail rather than fall back to the
  // direct route, which connect_to would let succeed in connecting.
  auto unreachable = fetch("/k", ActiveProxy{1, ActiveProxy::Kind::Proxy});
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error(), kSubscriptionConnectFailed);
}

} // namespace
} // namespace zelvik::net
