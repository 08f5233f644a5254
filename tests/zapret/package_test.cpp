// Obtaining the package: exact size and digest, the stored copy, the download over HTTPS with a
// test CA (limits, redirects, statuses), and the once-per-run cell.
#include "framework/json.h"
#include "support/scripted_http_server.h"
#include "support/temp_dir.h"
#include "zapret/package.h"
#include "zapret_package_fixture.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace zelvik;
using namespace zelvik::zapret;
using namespace std::chrono_literals;
using test::Reply;
using test::ScriptedHttpServer;
namespace fs = std::filesystem;

namespace {

const std::string& package() {
  static const std::string bytes = test::make_tar_gz(test::package_entries());
  return bytes;
}

TEST(ZapretPackage, VerifiesExactSizeAndDigest) {
  auto spec = test::spec_for(package());
  EXPECT_EQ(spec.sha256_hex.size(), 64u);
  EXPECT_TRUE(verify_package(package(), spec));
  std::string changed = package();
  changed[changed.size() / 2] ^= 1;
  EXPECT_FALSE(verify_package(changed, spec));
  EXPECT_FALSE(verify_package(package() + "x", spec));
  EXPECT_FALSE(verify_package(package(), PackageSpec{"", package().size(), ""}));
  EXPECT_EQ(util::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ZapretPackage, BuildSettingsDescribeTheRelease) {
  // The production profile's values (the test profile keeps the same size and URL shape).
  auto text = test::read_file(std::string(ZELVIK_SOURCE_DIR) + "/config/default.json");
  auto j = Json::parse(text);
  const auto& z = j.at("zapret");
  EXPECT_EQ(z.at("size").get<std::uint64_t>(), 1766465u);
  std::string digest = z.at("sha256").get<std::string>();
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string url = z.at("url").get<std::string>();
  EXPECT_TRUE(url.starts_with("https://"));
  EXPECT_TRUE(url.ends_with("/zapret-discord-youtube-2.0.0.tar.gz"));
}

struct Download : ::testing::Test {
  ScriptedHttpServer server;
  DownloadPolicy policy{test::TestCa::shared().ca_file()};
  PackageSpec spec = test::spec_for(package(), server.origin() + "/zapret.tar.gz");
};

TEST_F(Download, GoodBodyVerifies) {
  server.on("/zapret.tar.gz", test::reply(200, package()));
  auto r = download_package(spec, policy);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, package());
}

TEST_F(Download, ConnectToLeadsTheConfiguredAddressToALocalServer) {
  // The dev host's --connect-to: the URL keeps the configured name and port.
  server.on("/zapret.tar.gz", test::reply(200, package()));
  spec.url = "https://127.0.0.1/zapret.tar.gz";
  policy.connect_to = {"127.0.0.1:443:127.0.0.1:" + std::to_string(server.port())};
  auto r = download_package(spec, policy);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, package());
}

TEST_F(Download, TakesTheParsedBundleFromTheStores) {
  server.on("/zapret.tar.gz", test::reply(200, package()));
  policy.ca_stores = std::make_shared<net::CaStores>();
  for (int i = 0; i < 2; ++i) {
    auto r = download_package(spec, policy);
    ASSERT_TRUE(r) << r.error();
  }
  EXPECT_EQ(policy.ca_stores->loads(), 1u);
}

TEST_F(Download, FollowsHttpsRedirects) {
  server.on("/a", test::reply(302, "", {{"Location", "/zapret.tar.gz"}}));
  server.on("/zapret.tar.gz", test::reply(200, package()));
  spec.url = server.origin() + "/a";
  EXPECT_TRUE(download_package(spec, policy));
  policy.max_redirects = 0;
  EXPECT_FALSE(download_package(spec, policy));
}

TEST_F(Download, RefusedAnswers) {
  std::string changed = package();
  changed[100] ^= 1;
  ScriptedHttpServer plain(nullptr);
  plain.on("/zapret.tar.gz", test::reply(200, package()));
  struct Case {
    const char* what;
    Reply reply;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"one byte too many", test::reply(200, package() + "x"), ""},
      {"one byte too many, chunked", [] { auto r = test::reply(200, package() + "x"); r.chunked = true; return r; }(), ""},
      {"one byte missing", test::reply(200, package().substr(1)), ""},
      {"one byte changed", test::reply(200, changed), ""},
      {"not found", test::reply(404, package()), ""},
      {"server error", test::reply(500, package()), ""},
      {"redirect to http", test::reply(302, "", {{"Location", plain.origin() + "/zapret.tar.gz"}}), ""},
      {"plain http url", test::reply(200, package()), plain.origin() + "/zapret.tar.gz"},
  };
  for (const auto& c : cases) {
    server.on("/zapret.tar.gz", c.reply);
    PackageSpec s = spec;
    if (!c.url.empty())
      s.url = c.url;
    EXPECT_FALSE(download_package(s, policy)) << c.what;
  }
  EXPECT_TRUE(plain.requests().empty()); // nothing was ever asked over plain HTTP
}

TEST_F(Download, TimeLimitCoversTheWholeExchange) {
  server.on("/zapret.tar.gz", test::reply(200, package(), {}, 3000ms));
  policy.total = 300ms;
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(download_package(spec, policy));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms);
}

TEST(ZapretPackage, StoredCopyIsUsedOnlyWhenItVerifies) {
  auto spec = test::spec_for(package());
  test::TempDir cache;
  fs::path copy = cache / std::string(kStoredCopyName);
  EXPECT_FALSE(read_stored_copy(copy, spec));
  test::write_file(copy, package());
  EXPECT_EQ(read_stored_copy(copy, spec).value_or(""), package());
  std::string changed = package();
  changed[10] ^= 1;
  test::write_file(copy, changed);
  EXPECT_FALSE(read_stored_copy(copy, spec));
  test::write_file(copy, package() + "x");
  EXPECT_FALSE(read_stored_copy(copy, spec));
}

TEST(ZapretPackage, CellFetchesOncePerRun) {
  auto spec = test::spec_for(package());
  test::TempDir cache;
  PackageCell cell;
  int downloads = 0;
  auto failing = [&]() -> Result<std::string> {
    ++downloads;
    return fail("offline");
  };
  EXPECT_FALSE(package_bytes(cell, spec, cache.path(), failing));
  EXPECT_FALSE(cell.filled());
  auto good = [&]() -> Result<std::string> {
    ++downloads;
    return package();
  };
  auto first = package_bytes(cell, spec, cache.path(), good);
  ASSERT_TRUE(first);
  EXPECT_EQ(downloads, 2); // the failure left the cell empty, so the next start tried again
  // Later starts use memory: no download, and a stored copy is not even looked at.
  test::write_file(cache / std::string(kStoredCopyName), "garbage");
  auto second = package_bytes(cell, spec, cache.path(), good);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get(), first->get());
  EXPECT_EQ(downloads, 2);
}

TEST(ZapretPackage, CellPrefersAGoodStoredCopyAndFallsThroughABadOne) {
  auto spec = test::spec_for(package());
  int downloads = 0;
  auto good = [&]() -> Result<std::string> {
    ++downloads;
    return package();
  };
  test::TempDir cache;
  test::write_file(cache / std::string(kStoredCopyName), package());
  PackageCell stored;
  ASSERT_TRUE(package_bytes(stored, spec, cache.path(), good));
  EXPECT_EQ(downloads, 0);
  std::string changed = package();
  changed[10] ^= 1;
  test::write_file(cache / std::string(kStoredCopyName), changed);
  PackageCell bad;
  ASSERT_TRUE(package_bytes(bad, spec, cache.path(), good));
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(test::read_file(cache / std::string(kStoredCopyName)), changed); // never written
  PackageCell none;
  ASSERT_TRUE(package_bytes(none, spec, std::nullopt, good));
  EXPECT_EQ(downloads, 2);
}

TEST(ZapretPackage, ConcurrentCallersShareOneDownload) {
  auto spec = test::spec_for(package());
  PackageCell cell;
  std::atomic<int> downloads{0};
  auto slow = [&]() -> Result<std::string> {
    ++downloads;
    std::this_thread::sleep_for(100ms);
    return package();
  };
  std::vector<std::thread> callers;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      if (package_bytes(cell, spec, std::nullopt, slow))
        ++good;
    });
  for (auto& t : callers)
    t.join();
  EXPECT_EQ(good.load(), 4);
  EXPECT_EQ(downloads.load(), 1);
}

} // namespace
