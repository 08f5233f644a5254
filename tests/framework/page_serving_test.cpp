// The embedded page (test profile) and the addresses it is served under.
#include "framework/app_uri.h"
#include "framework/assets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace zelvik;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings as stored, which the byte comparison needs.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, EveryFileOfThePageBuildIsServedWithItsBytesAndType) {
  const fs::path dist = fs::path(ZELVIK_SOURCE_DIR) / "frontend" / "dist-test";
  if (!fs::exists(dist / "index.html"))
    GTEST_SKIP() << "no page build (the placeholder page is embedded)";
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file())
      continue;
    ++files;
    // generic_string() separates folders with forward slashes on every platform, the form request
    // paths have.
    std::string rel = fs::relative(e.path(), dist).generic_string();
    const fw::EmbeddedAsset* a = fw::find_asset("/" + rel);
    ASSERT_NE(a, nullptr) << rel;
    auto bytes = fw::inflate_asset(*a);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, read_file(e.path())) << rel;
    if (rel.ends_with(".js")) {
      EXPECT_EQ(a->mime, "text/javascript; charset=utf-8");
    }
  }
  // The loop shows that each file on disk is embedded; equal counts add the other direction, that
  // nothing is embedded beyond the files of the build folder.
  EXPECT_EQ(fw::embedded_assets().size(), files);
}

TEST(EmbeddedAssets, RequestPathsMapOntoPackedNamesOnly) {
  const fw::EmbeddedAsset* index = fw::find_asset("index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->mime, "text/html; charset=utf-8");
  // Comparing pointers shows that these reach the same entry, not just an equal one. An empty path
  // and a lone slash stand for index.html, and what follows ? or # does not count.
  for (const char* same : {"", "/", "/index.html", "index.html?x=1", "/index.html#top", "/?q"})
    EXPECT_EQ(fw::find_asset(same), index) << same;
  // Names are matched by case, dot segments are not resolved, and just one leading slash is
  // dropped, so //index.html finds nothing.
  for (const char* none : {"/missing.js", "../index.html", "/assets/../index.html", "//index.html",
                           "/etc/passwd", "INDEX.HTML", "index.html/", "/./index.html"})
    EXPECT_EQ(fw::find_asset(none), nullptr) << none;
}

TEST(EmbeddedAssets, DamagedDataIsAFailureNotACrash) {
  const std::uint8_t junk[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 0xff, 0xff, 0xff};
  fw::EmbeddedAsset bad{"bad.js", "text/javascript", junk};
  EXPECT_FALSE(fw::inflate_asset(bad));
  const fw::EmbeddedAsset* index = fw::find_asset("index.html");
  ASSERT_NE(index, nullptr);
  // The first half of a real asset starts out valid, so the failure has to come from the data
  // ending too soon.
  fw::EmbeddedAsset cut{"cut.html", "text/html", index->gzip.first(index->gzip.size() / 2)};
  EXPECT_FALSE(fw::inflate_asset(cut));
}

TEST(AppUri, OnlyTheApplicationsOriginIsItsOwn) {
  EXPECT_EQ(fw::app_uri("index.html"), "zelvik://app/index.html");
  EXPECT_EQ(fw::app_uri("/assets/a.js"), "zelvik://app/assets/a.js");
  for (const char* own : {"zelvik://app/", "zelvik://app/index.html", "zelvik://app/a/b?c#d"})
    EXPECT_TRUE(fw::is_app_uri(own)) << own;
  for (const char* other :
       {"zelvik://app", "zelvik://application/x", "zelvik://app.evil/x", "zelvik://evil/app/",
        "http://app/index.html", "about:blank", "", "file:///zelvik://app/", " zelvik://app/"})
    EXPECT_FALSE(fw::is_app_uri(other)) << other;
}

TEST(AppUri, ExternalLinksAreHttpHttpsAndTg) {
  // The scheme is compared without regard to case, and Tg:x shows that no slashes need follow it.
  for (const char* out : {"https://a.example/", "HTTP://x/", "tg://resolve?domain=a", "Tg:x"})
    EXPECT_TRUE(fw::is_external_link(out)) << out;
  for (const char* not_out : {"file:///etc/passwd", "javascript:alert(1)", "zelvik://app/",
                              "data:text/html,x", "mailto:a@b", "no-scheme", ""})
    EXPECT_FALSE(fw::is_external_link(not_out)) << not_out;
}

} // namespace
