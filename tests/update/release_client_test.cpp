// The feed check and the package download against local HTTPS servers (test CA): HTTPS only for
// the feed, the package and every redirect; the package verified before it is answered and
// refused past its announced length or the size cap.
#include "support/minisign_signer.h"
#include "support/scripted_http_server.h"
#include "framework/json.h"
#include "update/release_client.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::update;
using namespace std::chrono_literals;

namespace {

// Drives check_feed and download_package against real sockets. A Rig holds one HTTPS and one plain
// HTTP server. A test registers replies by path, builds a ReleaseSource that trusts the test CA
// and the signer's key, and judges both the result and the requests that the servers recorded. The
// signer is one shared static, so the key in the source matches the signatures put into the
// releases. An empty request log on the plain server shows that a refusal came before anything was
// sent to it.
const test::MinisignSigner& signer() {
  static const test::MinisignSigner s;
  return s;
}

// Builds a feed with one entry, under kPlatformKey, so that check_feed finds the platform it looks
// for. The signature is passed through as given: the feed check does not verify it, so a
// placeholder will do there.
std::string feed_json(const std::string& version, const std::string& url,
                      const std::string& signature) {
  zelvik::OJson doc = {{"version", version},
               {"notes", "n"},
               {"platforms", {{kPlatformKey, {{"url", url}, {"signature", signature}}}}}};
  return doc.dump();
}

// The package is 300003 bytes long, which puts it well above the 100000-byte cap of the size test.
// Signatures are computed from this member when release() runs, so it must not change afterwards.
struct Rig {
  test::ScriptedHttpServer https;
  test::ScriptedHttpServer http{nullptr};
  std::string package = std::string(300000, 'p') + "end";

  // Without ca_file the client would have no reason to accept the certificate of the local server.
  ReleaseSource source(const std::string& feed_url) const {
    ReleaseSource s;
    s.endpoints = {feed_url};
    s.pubkey = signer().pubkey_base64();
    s.policy.ca_file = test::TestCa::shared().ca_file();
    return s;
  }
  // Signs the intact package whatever the URL serves. A URL with other bytes therefore fails on
  // its content, while the signed version token agrees with the release.
  Release release(const std::string& url, const std::string& version = "1.0.12") const {
    return Release{version, "1.0.11", url, signer().sign(package, "version:" + version), ""};
  }
};

} // namespace

TEST(ReleaseClient, FeedOverHttpsIsReadAndOverHttpRefused) {
  Rig rig;
  const auto body = feed_json("1.0.12", rig.https.origin() + "/p.tar.gz", "c2ln");
  rig.https.on("/releases/latest.json", test::reply(200, body, {}));
  rig.http.on("/releases/latest.json", test::reply(200, body, {}));

  auto found = check_feed(rig.source(rig.https.origin() + "/releases/latest.json"), {"1.0.11"});
  ASSERT_TRUE(found) << found.error();
  // Two levels are checked: the outer result says whether the check worked, the inner optional
  // whether a release is offered.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "1.0.12");

  // The plain server holds the same valid feed, so the scheme alone decides this refusal.
  EXPECT_FALSE(check_feed(rig.source(rig.http.origin() + "/releases/latest.json"), {"1.0.11"}));
  EXPECT_TRUE(rig.http.requests().empty()); // not even sent

  // A redirect to http is not followed; one to https is.
  rig.https.on("/to-http", test::reply(302, "", {{"Location", rig.http.origin() + "/releases/latest.json"}}));
  // A relative Location resolves against the HTTPS origin and so keeps its scheme.
  rig.https.on("/to-https", test::reply(302, "", {{"Location", "/releases/latest.json"}}));
  EXPECT_FALSE(check_feed(rig.source(rig.https.origin() + "/to-http"), {"1.0.11"}));
  EXPECT_TRUE(rig.http.requests().empty());
  EXPECT_TRUE(check_feed(rig.source(rig.https.origin() + "/to-https"), {"1.0.11"}));
}

TEST(ReleaseClient, FeedErrors) {
  Rig rig;
  rig.https.on("/bad", test::reply(200, "{not json", {}));
  rig.https.on("/gone", test::reply(404, "", {}));
  rig.https.on("/slow", test::reply(200, feed_json("1.0.12", "https://h/p", "c2ln"), {}, 2000ms));
  EXPECT_FALSE(check_feed(rig.source(rig.https.origin() + "/bad"), {"1.0.11"}));
  EXPECT_FALSE(check_feed(rig.source(rig.https.origin() + "/gone"), {"1.0.11"}));
  // The reply is held back for 2000 ms, far beyond the 300 ms allowed here.
  EXPECT_FALSE(check_feed(rig.source(rig.https.origin() + "/slow"), {"1.0.11", 300ms}));
  auto no_key = rig.source(rig.https.origin() + "/bad");
  no_key.pubkey = "";
  EXPECT_FALSE(check_feed(no_key, {"1.0.11"}));
  // The three are /bad, /gone and /slow. A fourth would mean that the key was looked at after the
  // request.
  EXPECT_TRUE(rig.https.requests().size() == 3u); // an unusable key sends nothing
}

TEST(ReleaseClient, DownloadVerifiesAndRefusesWhatDoesNotMatch) {
  Rig rig;
  rig.https.on("/p.tar.gz", test::reply(200, rig.package, {}));
  std::string tampered = rig.package;
  // One byte changes and the length stays, so no length check can catch this; the signature has
  // to.
  tampered[1000] = 'q';
  rig.https.on("/tampered.tar.gz", test::reply(200, tampered, {}));
  // More bytes on the wire than announced: the body is cut at its Content-Length and refused.
  auto longer = test::reply(200, rig.package + "extra");
  // Announces 299993 bytes while 300008 are put on the wire.
  longer.declared_length = rig.package.size() - 10;
  rig.https.on("/longer.tar.gz", longer);
  rig.https.on("/to-http.tar.gz", test::reply(302, "", {{"Location", rig.http.origin() + "/p.tar.gz"}}));
  rig.http.on("/p.tar.gz", test::reply(200, rig.package, {}));
  // A redirect's own body is no part of the package, nor of its progress.
  rig.https.on("/moved.tar.gz",
               test::reply(302, std::string(150, 'm'), {{"Location", "/p.tar.gz"}}));
  const auto source = rig.source(rig.https.origin() + "/releases/latest.json");

  std::uint64_t seen = 0;
  std::optional<std::uint64_t> total;
  auto hook = [&](std::size_t n, std::optional<std::uint64_t> t) {
    seen += n;
    total = t;
  };
  auto ok = download_package(source, rig.release(rig.https.origin() + "/moved.tar.gz"), hook, {});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, rig.package);
  // Counting the redirect's 150-byte body would give 300153 instead of 300003.
  EXPECT_EQ(seen, rig.package.size());
  EXPECT_EQ(total, rig.package.size());
  // The last request is the one made after the redirect, so the header must survive the hop.
  EXPECT_EQ(rig.https.requests().back().header("Accept"), "application/octet-stream");

  auto legacy = rig.release(rig.https.origin() + "/p.tar.gz");
  // The last argument asks for the legacy signature form, which must be accepted as well.
  legacy.signature = signer().sign(rig.package, "version:1.0.12", true);
  EXPECT_TRUE(download_package(source, legacy, {}, {}));

  EXPECT_FALSE(download_package(source, rig.release(rig.https.origin() + "/tampered.tar.gz"), {}, {}));
  EXPECT_FALSE(download_package(source, rig.release(rig.https.origin() + "/longer.tar.gz"), {}, {}));
  EXPECT_FALSE(download_package(source, rig.release(rig.https.origin() + "/to-http.tar.gz"), {}, {}));
  EXPECT_FALSE(download_package(source, rig.release(rig.http.origin() + "/p.tar.gz"), {}, {}));
  // Covers both the redirect to HTTP and the release that names an HTTP URL directly.
  EXPECT_TRUE(rig.http.requests().empty());
  // The release names 1.0.12; the signature was made for 1.0.13.
  auto other = rig.release(rig.https.origin() + "/p.tar.gz");
  other.signature = signer().sign(rig.package, "version:1.0.13");
  EXPECT_FALSE(download_package(source, other, {}, {}));
}

TEST(ReleaseClient, SizeCapEndsTheTransferInItsCourse) {
  Rig rig;
  auto chunked = test::reply(200, rig.package);
  chunked.chunked = true; // no Content-Length: the cap is found while reading
  rig.https.on("/chunked.tar.gz", chunked);
  rig.https.on("/plain.tar.gz", test::reply(200, rig.package, {}));
  auto source = rig.source(rig.https.origin() + "/releases/latest.json");
  source.max_package = 100000;
  std::uint64_t seen = 0;
  auto hook = [&](std::size_t n, std::optional<std::uint64_t>) { seen += n; };
  EXPECT_FALSE(download_package(source, rig.release(rig.https.origin() + "/chunked.tar.gz"), hook, {}));
  // The hook must not be told of bytes past the cap, even though the transfer had already begun.
  EXPECT_LE(seen, source.max_package);
  seen = 0;
  EXPECT_FALSE(download_package(source, rig.release(rig.https.origin() + "/plain.tar.gz"), hook, {}));
  EXPECT_EQ(seen, 0u); // refused from its Content-Length before any data
}
