/*
 * Sends requests through http_request, http_request_all and KeepAliveClient to scripted local
 * servers and checks what a caller gets back: status, headers and body, or the kind of error. Each
 * test registers replies on a server of its own, sets up a RequestPolicy, usually a changed copy
 * of policy_for_tests, and sends what get builds. The servers and proxies record what reached
 * them, so a test can also prove that a request was not sent, not followed, or went through a
 * certain proxy.
 */
#include "net/http_client.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvik::net {
namespace {

using test::ConnectProxy;
using test::Reply;
using test::ScriptedHttpServer;
using test::Socks5Server;
using test::TestCa;
using namespace std::chrono_literals;

// The CA file is what makes the servers' certificates verify. The limit of 5000 ms is longer than
// the slowest reply used here (3000 ms), so a test that wants a time-out has to lower it.
RequestPolicy policy_for_tests() {
  RequestPolicy p;
  p.ca_file = TestCa::shared().ca_file();
  p.timeout = 5000ms;
  return p;
}

HttpRequest get(std::string url, HeaderList headers = {}) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  return r;
}

TEST(HttpClient, AnswersStatusHeadersAndBodyAndNeverFollowsRedirects) {
  ScriptedHttpServer server;
  server.on("/ok", Reply{200, {{"X-Kind", "plain"}}, "hello"});
  server.on("/moved", Reply{302, {{"Location", "/ok"}}, ""});
  auto ok = http_request(get(server.origin() + "/ok"), policy_for_tests());
  ASSERT_TRUE(ok) << ok.error().detail;
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "hello");
  // The pair is compared byte for byte, so the name has to come back in the case the server sent
  // it.
  EXPECT_NE(std::find(ok->headers.begin(), ok->headers.end(),
                      std::pair<std::string, std::string>{"X-Kind", "plain"}),
            ok->headers.end());
  EXPECT_FALSE(ok->location);

  auto moved = http_request(get(server.origin() + "/moved"), policy_for_tests());
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  // location keeps the header as it was sent, while redirect_url is resolved against the request's
  // URL: "/ok" becomes the origin plus "/ok".
  EXPECT_EQ(moved->location, "/ok");
  EXPECT_EQ(moved->redirect_url, server.origin() + "/ok");
  EXPECT_EQ(server.requests().size(), 2u); // the redirect was not followed
}

TEST(HttpClient, FailureKinds) {
  ScriptedHttpServer server;
  server.on("/slow", Reply{200, {}, "late", 3000ms});
  server.on("/ok", Reply{200, {}, "x"});
  // Made with nullptr instead of a CA, this server speaks plain HTTP, which policy_for_tests does
  // not allow.
  ScriptedHttpServer plain(nullptr);
  const TestCa stranger; // a CA that did not issue the server's certificate
  struct Case {
    const char* name;
    std::string url;
    RequestPolicy policy;
    HttpErrorKind kind;
  };
  // Each case changes one setting in a new copy of the working policy, so the expected error can
  // be put down to that setting alone.
  auto with = [](auto change) {
    RequestPolicy p = policy_for_tests();
    change(p);
    return p;
  };
  const std::vector<Case> cases = {
      {"time-out", server.origin() + "/slow", with([](auto& p) { p.timeout = 200ms; }),
       HttpErrorKind::Timeout},
      {"plain http refused", plain.origin() + "/ok", policy_for_tests(),
       HttpErrorKind::InvalidRequest},
      {"unknown CA", server.origin() + "/ok",
       with([&](auto& p) { p.ca_file = stranger.ca_file(); }), HttpErrorKind::Tls},
      {"refused port", "https://127.0.0.1:1/", policy_for_tests(), HttpErrorKind::Connect},
      {"proxy URL refused", server.origin() + "/ok",
       with([](auto& p) { p.proxy = "ftp://127.0.0.1:21"; }), HttpErrorKind::Proxy},
  };
  for (const auto& c : cases) {
    auto r = http_request(get(c.url), c.policy);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().detail;
    // An error's detail must not quote the address. The refused port case has it in its URL, so a
    // connect message that repeated the URL would fail here.
    EXPECT_EQ(r.error().detail.find("127.0.0.1"), std::string::npos) << c.name;
  }
}

// The cap is inclusive: a body of 1000 bytes passes whole with a cap of 1000 and fails with 999,
// and it is never handed over cut short. A chunked reply announces no total length, so there the
// limit can only be noticed while the data arrives.
TEST(HttpClient, BodyCapIsAnErrorForDeclaredAndStreamedLengths) {
  ScriptedHttpServer server;
  const std::string body(1000, 'a');
  server.on("/fixed", Reply{200, {}, body});
  server.on("/chunked", Reply{200, {}, body, 0ms, true});
  for (const char* path : {"/fixed", "/chunked"}) {
    for (std::size_t cap : {std::size_t{1000}, std::size_t{999}}) {
      RequestPolicy p = policy_for_tests();
      p.max_body = cap;
      auto r = http_request(get(server.origin() + path), p);
      if (cap == body.size()) {
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->body, body);
      } else {
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().kind, HttpErrorKind::BodyTooLarge) << path;
      }
    }
  }
}

TEST(HttpClient, HeadersAreCheckedAndEmptyValuesAreSent) {
  ScriptedHttpServer server;
  server.on("/h", Reply{204});
  // The explicit length 3 keeps the NUL byte in the value. Built from the literal alone, the
  // string would end before it and be the valid value "a".
  const std::vector<std::pair<HeaderList, bool>> cases = {
      {{{"X-Empty", ""}, {"User-Agent", "zv/1"}}, true},
      {{{"X-Bad", "a\r\nInjected: 1"}}, false},
      {{{"X-Bad", "a\nb"}}, false},
      {{{"X-Bad", std::string("a\0b", 3)}}, false},
      {{{"X Bad", "a"}}, false},
      {{{"", "a"}}, false},
      {{{"X-Bad\r\n", "a"}}, false},
  };
  // The failure message reads headers[0], so each list needs at least one header.
  for (const auto& [headers, valid] : cases) {
    auto r = http_request(get(server.origin() + "/h", headers), policy_for_tests());
    EXPECT_EQ(bool(r), valid) << headers[0].first;
    if (!valid) {
      EXPECT_EQ(r.error().kind, HttpErrorKind::InvalidRequest);
    }
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u); // invalid requests sent nothing
  // libcurl takes "Name:" with nothing after it as an order to leave the header out, so an empty
  // value has to be passed in its special form "Name;" to arrive here.
  EXPECT_EQ(seen[0].header("x-empty"), "");
  EXPECT_EQ(seen[0].header("user-agent"), "zv/1");
  EXPECT_FALSE(seen[0].header("injected"));
}

TEST(HttpClient, ProxiesGetHostNamesAndDirectRequestsIgnoreTheEnvironment) {
  ScriptedHttpServer server;
  server.on("/p", Reply{204});
  Socks5Server socks;
  socks.routes().map("sub.zelvik.test", 443, server.port());
  ConnectProxy connect;
  connect.routes().map("sub.zelvik.test", 443, server.port());
  // Has no route and must stay unused: the environment names it as the proxy for all three
  // requests, and even the direct one has to pass it by.
  ConnectProxy env_proxy;
  ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(env_proxy.port())).c_str(), 1);
  ::setenv("ALL_PROXY", ("http://127.0.0.1:" + std::to_string(env_proxy.port())).c_str(), 1);

  RequestPolicy via_socks = policy_for_tests();
  // With socks5h the proxy resolves the host name; with plain socks5 the client would do so first,
  // and names under .test have no public DNS entry.
  via_socks.proxy = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  RequestPolicy via_connect = policy_for_tests();
  via_connect.proxy = "http://127.0.0.1:" + std::to_string(connect.port());
  RequestPolicy direct = policy_for_tests();
  // Only the TCP connection is redirected to the local port. The URL keeps its host name, which is
  // still the one checked against the certificate.
  direct.connect_to = {"sub.zelvik.test:443:127.0.0.1:" + std::to_string(server.port())};

  for (const auto* p : {&via_socks, &via_connect, &direct}) {
    auto r = http_request(get("https://sub.zelvik.test/p"), *p);
    ASSERT_TRUE(r) << r.error().detail;
    EXPECT_EQ(r->status, 204);
  }
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(socks.targets(), std::vector<std::string>{"sub.zelvik.test:443"});
  EXPECT_EQ(connect.targets(), std::vector<std::string>{"sub.zelvik.test:443"});
  EXPECT_TRUE(env_proxy.targets().empty());
}

TEST(HttpClient, PinsResolveNamesToTheGivenAddresses) {
  ScriptedHttpServer server;
  server.on("/p", Reply{204});
  RequestPolicy p = policy_for_tests();
  // A pin applies to a name together with a port, so the URL below has to carry the same server
  // port.
  p.pins = {{"www.video.test", server.port(), {"127.0.0.1"}}};
  auto r = http_request(get("https://www.video.test:" + std::to_string(server.port()) + "/p"), p);
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 204);
}

TEST(HttpClient, CancelAbortsAndHeadersOnlyModeSkipsTheBody) {
  ScriptedHttpServer server;
  server.on("/slow", Reply{200, {}, "late", 3000ms});
  server.on("/big", Reply{200, {}, std::string(1 << 20, 'b')});
  // The flag is set before the request starts. Without it the reply would arrive after 3000 ms,
  // within the 5000 ms limit, and the request would succeed.
  std::atomic<bool> cancel{true};
  auto cancelled = http_request(get(server.origin() + "/slow"), policy_for_tests(), &cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, HttpErrorKind::Cancelled);

  RequestPolicy heads = policy_for_tests();
  heads.read_body = false;
  // With the body skipped the cap must not matter: 1 MiB against a cap of 10 bytes would otherwise
  // end as BodyTooLarge.
  heads.max_body = 10;
  auto r = http_request(get(server.origin() + "/big"), heads);
  ASSERT_TRUE(r) << r.error().detail;
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->body.empty());
}

TEST(HttpClient, ConcurrentRequestsAnswerInOrder) {
  ScriptedHttpServer server(&TestCa::shared(), 4);
  server.on("/a", Reply{200, {}, "a", 300ms});
  server.on("/b", Reply{204});
  server.on("/c", Reply{404, {}, "c"});
  RequestPolicy p = policy_for_tests();
  // /a answers 300 ms late, so results stored in order of arrival would not have it first. The
  // last request fails by itself and must neither disturb the others nor lose its place.
  auto out = http_request_all({get(server.origin() + "/a"), get(server.origin() + "/b"),
                               get(server.origin() + "/c"), get("http://127.0.0.1:1/")},
                              p);
  ASSERT_EQ(out.size(), 4u);
  // The 404 counts as a success here, because any HTTP status is an answer and not an error.
  ASSERT_TRUE(out[0] && out[1] && out[2]);
  EXPECT_EQ(out[0]->body, "a");
  EXPECT_EQ(out[1]->status, 204);
  EXPECT_EQ(out[2]->status, 404);
  EXPECT_FALSE(out[3]);
}

TEST(HttpClient, KeepAliveClientReusesOneConnection) {
  ScriptedHttpServer server(nullptr);
  server.on("/debug/vars", Reply{200, {}, "{}"});
  RequestPolicy p;
  // The server speaks plain HTTP, which has to be allowed explicitly.
  p.https_only = false;
  p.timeout = 800ms;
  KeepAliveClient client(p);
  for (int i = 0; i < 5; ++i) {
    auto r = client.request(get(server.origin() + "/debug/vars"));
    ASSERT_TRUE(r) << r.error().detail;
    EXPECT_EQ(r->body, "{}");
  }
  EXPECT_EQ(server.connections(), 1u);
}

} // namespace
} // namespace zelvik::net
