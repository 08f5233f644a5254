#include "net/ca_store.h"
#include "net/http_client.h"
#include "net/tls_reuse.h"
#include "support/proxy_servers.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>

namespace zelvik::net {
namespace {

using test::Reply;
using test::ScriptedHttpServer;
using test::Socks5Server;
using test::TestCa;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

RequestPolicy via(const Socks5Server& socks, std::string ca_file) {
  RequestPolicy p;
  p.proxy = "socks5h://127.0.0.1:" + std::to_string(socks.port());
  p.ca_file = std::move(ca_file);
  p.timeout = 5000ms;
  p.read_body = false;
  return p;
}

HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

TEST(CaStores, ParseABundleOnceAndAgainWhenTheFileChanges) {
  test::TempDir dir;
  const TestCa other;
  const auto bundle = (dir / "ca.pem").string();
  fs::copy_file(TestCa::shared().ca_file(), bundle);
  CaStores stores;
  const auto first = stores.get(bundle);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(stores.get(bundle), first);
  EXPECT_EQ(stores.loads(), 1u);
  // Replaced by another bundle (a new file moved over it): parsed again.
  fs::copy_file(other.ca_file(), dir / "next.pem");
  fs::rename(dir / "next.pem", bundle);
  const auto second = stores.get(bundle);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(stores.get(bundle), second);
  EXPECT_EQ(stores.loads(), 2u);
  // A bundle that cannot be read, or holds no certificate, gives no store; none is kept.
  test::write_file(dir / "empty.pem", "no certificates here\n");
  EXPECT_EQ(stores.get((dir / "missing.pem").string()), nullptr);
  EXPECT_EQ(stores.get((dir / "empty.pem").string()), nullptr);
  EXPECT_EQ(stores.get(bundle), second);
}

TEST(CaStores, ProbesStartingTogetherShareOneParse) {
  CaStores stores;
  std::vector<std::future<std::shared_ptr<const CaStore>>> gets;
  for (int i = 0; i < 8; ++i)
    gets.push_back(
        std::async(std::launch::async, [&] { return stores.get(TestCa::shared().ca_file()); }));
  const auto first = gets.front().get();
  ASSERT_NE(first, nullptr);
  for (std::size_t i = 1; i < gets.size(); ++i)
    EXPECT_EQ(gets[i].get(), first);
  EXPECT_EQ(stores.loads(), 1u);
}

// With a run's store, or one from the policy's stores, the checks answer exactly as when libcurl
// reads the bundle itself.
TEST(TlsReuse, CertificateChecksStayAsStrict) {
  ScriptedHttpServer server;
  server.on("/ok", Reply{204});
  Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  socks.routes().map("elsewhere.test", 443, server.port()); // a name the certificate lacks
  const TestCa stranger;
  struct Case {
    const char* name;
    std::string url, trusted;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"issued by the trusted CA", "https://static.probe.test/ok", TestCa::shared().ca_file(),
       true},
      {"issued by another CA", "https://static.probe.test/ok", stranger.ca_file(), false},
      {"host name not in the certificate", "https://elsewhere.test/ok", TestCa::shared().ca_file(),
       false},
      {"the system's roots (no bundle named)", "https://static.probe.test/ok", "", false},
  };
  for (const auto& c : cases) {
    const auto policy = via(socks, c.trusted);
    const auto plain = http_request(get(c.url), policy);
    const TlsReuse run(CaStore::load(c.trusted));
    const auto shared = http_request(get(c.url), policy, nullptr, &run);
    auto with_stores = policy;
    with_stores.ca_stores = std::make_shared<CaStores>();
    const auto from_stores = http_request(get(c.url), with_stores);
    EXPECT_EQ(plain.has_value(), c.passes) << c.name;
    EXPECT_EQ(shared.has_value(), c.passes) << c.name;
    EXPECT_EQ(from_stores.has_value(), c.passes) << c.name;
    EXPECT_EQ(with_stores.ca_stores->loads(), 1u) << c.name;
    if (!c.passes && !shared) {
      EXPECT_EQ(shared.error().kind, HttpErrorKind::Tls) << c.name;
    }
    if (!c.passes && !from_stores) {
      EXPECT_EQ(from_stores.error().kind, HttpErrorKind::Tls) << c.name;
    }
  }
  // A store made from another bundle than the request trusts is not used: the request reads its
  // own bundle, and fails or passes by that one.
  const TlsReuse mismatched(CaStore::load(stranger.ca_file()));
  EXPECT_TRUE(http_request(get("https://static.probe.test/ok"),
                           via(socks, TestCa::shared().ca_file()), nullptr, &mismatched));
  const TlsReuse trusting(CaStore::load(TestCa::shared().ca_file()));
  EXPECT_FALSE(http_request(get("https://static.probe.test/ok"), via(socks, stranger.ca_file()),
                            nullptr, &trusting));
}

// A policy that names the application's stores: its requests verify against the store parsed
// from the bundle as it is now. A store is never used once its file changed, and a bundle that
// gives no store fails the request as libcurl always failed it.
TEST(PolicyStores, RequestsTrustTheBundleAsItIsNow) {
  ScriptedHttpServer server; // certificate issued by the shared test CA
  server.on("/ok", Reply{204});
  test::TempDir dir;
  const TestCa stranger;
  const auto bundle = (dir / "ca.pem").string();
  auto replace_bundle = [&](const std::string& with) { // a new file moved over the old one
    fs::copy_file(with, dir / "next.pem", fs::copy_options::overwrite_existing);
    fs::rename(dir / "next.pem", bundle);
  };
  replace_bundle(TestCa::shared().ca_file());
  RequestPolicy policy;
  policy.ca_file = bundle;
  policy.read_body = false;
  policy.ca_stores = std::make_shared<CaStores>();
  const auto url = server.origin() + "/ok";
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(http_request(get(url), policy)) << i;
  EXPECT_EQ(policy.ca_stores->loads(), 1u); // parsed for the first request only
  replace_bundle(stranger.ca_file());
  const auto refused = http_request(get(url), policy);
  ASSERT_FALSE(refused); // the store of the old bundle would have let it through
  EXPECT_EQ(refused.error().kind, HttpErrorKind::Tls);
  EXPECT_EQ(policy.ca_stores->loads(), 2u);
  replace_bundle(TestCa::shared().ca_file());
  EXPECT_TRUE(http_request(get(url), policy));
  EXPECT_EQ(policy.ca_stores->loads(), 3u);
  // No store to be had: the same failure as without the stores.
  for (const auto& unusable : {(dir / "missing.pem").string(), (dir / "empty.pem").string()}) {
    test::write_file(dir / "empty.pem", "no certificates here\n");
    policy.ca_file = unusable;
    const auto with_stores = http_request(get(url), policy);
    auto plain_policy = policy;
    plain_policy.ca_stores = nullptr;
    const auto plain = http_request(get(url), plain_policy);
    ASSERT_FALSE(with_stores) << unusable;
    ASSERT_FALSE(plain) << unusable;
    EXPECT_EQ(with_stores.error().kind, plain.error().kind) << unusable;
    EXPECT_EQ(with_stores.error().detail, plain.error().detail) << unusable;
  }
}

TEST(TlsReuse, ARunResumesItsSessionsAndStillOpensEveryConnection) {
  ScriptedHttpServer server;
  server.on("/generate_204", Reply{204});
  Socks5Server socks;
  socks.routes().map("static.probe.test", 443, server.port());
  const auto policy = via(socks, TestCa::shared().ca_file());
  const auto url = std::string("https://static.probe.test/generate_204");
  {
    const TlsReuse run(CaStore::load(policy.ca_file));
    for (int i = 0; i < 4; ++i) {
      auto r = http_request(get(url), policy, nullptr, &run);
      ASSERT_TRUE(r) << i << " " << r.error().detail;
      EXPECT_EQ(r->status, 204);
    }
  }
  EXPECT_EQ(server.connections(), 4u); // one TCP connection (and SOCKS tunnel) per request
  EXPECT_EQ(socks.connections(), 4u);
  EXPECT_EQ(server.resumed_handshakes(), 3u); // all but the first resumed
  // The next run starts with a full handshake: no session passes between runs.
  {
    const TlsReuse next(CaStore::load(policy.ca_file));
    ASSERT_TRUE(http_request(get(url), policy, nullptr, &next));
  }
  EXPECT_EQ(server.connections(), 5u);
  EXPECT_EQ(server.resumed_handshakes(), 3u);
  // Without a run nothing is resumed.
  ASSERT_TRUE(http_request(get(url), policy));
  ASSERT_TRUE(http_request(get(url), policy));
  EXPECT_EQ(server.resumed_handshakes(), 3u);
}

} // namespace
} // namespace zelvik::net
