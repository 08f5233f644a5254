// Sealing for the current user, whatever does it (DPAPI, the AES-GCM key file): what it seals it
// opens again, and damaged or foreign bytes are refused, never opened into something else.
#include "contract/contract_rig.h"

#include <gtest/gtest.h>

namespace zelvik::contract {
namespace {

TEST(ProtectedDataContract, SealsAndOpensAgain) {
  TempDir dir;
  auto sealing = contract::sealing(dir.path());
  for (std::string plain : {std::string(), std::string("{\"servers\":[]}"),
                            std::string(70000, '\x5a'), std::string("\0\xff\x01", 3)}) {
    auto blob = sealing->seal(util::as_bytes(plain));
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(std::string(util::as_text(*blob)).find(plain.empty() ? "\x01\x02" : plain),
              std::string::npos)
        << "the sealed bytes hold the plain text";
    auto opened = sealing->unseal(*blob);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(util::as_text(*opened), plain);
    // The helper the state file goes through answers the same.
    auto again = platform::dpapi_crypt(*sealing, *blob, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(util::as_text(*again), plain);
  }
}

TEST(ProtectedDataContract, DamagedBlobsAreRefused) {
  TempDir dir;
  auto sealing = contract::sealing(dir.path());
  auto blob = sealing->seal(util::as_bytes("a secret state"));
  ASSERT_TRUE(blob);
  ASSERT_GE(blob->size(), 16u);
  const std::vector<std::uint8_t> empty, junk(64, 0x41);
  EXPECT_FALSE(sealing->unseal(empty));
  EXPECT_FALSE(sealing->unseal(junk));
  EXPECT_FALSE(sealing->unseal({blob->data(), blob->size() / 2})) << "cut short";
  EXPECT_FALSE(sealing->unseal({blob->data(), blob->size() - 1})) << "last byte missing";
  // The sealed text and its check, the last bytes of either form, count byte for byte.
  ASSERT_GE(blob->size(), 30u);
  for (std::size_t i = blob->size() - 30; i < blob->size(); ++i) {
    auto damaged = *blob;
    damaged[i] ^= 0x80;
    EXPECT_FALSE(sealing->unseal(damaged)) << "byte " << i << " of " << blob->size();
  }
}

TEST(ProtectedDataContract, EveryByteCounts) {
  if (!wine_version().empty())
    GTEST_SKIP() << "Wine " << wine_version()
                 << " opens DPAPI blobs whose master key identifier or algorithm fields were "
                    "changed; Windows refuses them";
  TempDir dir;
  auto sealing = contract::sealing(dir.path());
  auto blob = sealing->seal(util::as_bytes("a secret state"));
  ASSERT_TRUE(blob);
  for (std::size_t i = 0; i < blob->size(); ++i) {
    auto damaged = *blob;
    damaged[i] ^= 0x80;
    EXPECT_FALSE(sealing->unseal(damaged)) << "byte " << i << " of " << blob->size();
  }
}

} // namespace
} // namespace zelvik::contract
