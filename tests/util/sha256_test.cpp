#include "util/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string>

namespace zelvik::util {
namespace {

std::string openssl_sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr), 1);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sha256_hex(c.input), c.digest) << c.input.size() << " bytes";
}

// Every length around the block and padding boundaries, bytes of every value including NUL.
TEST(Sha256, MatchesOpenSslOnEveryLengthUpToThreeBlocks) {
  std::string input;
  for (int n = 0; n <= 192; ++n) {
    EXPECT_EQ(sha256_hex(input), openssl_sha256_hex(input)) << n << " bytes";
    input += static_cast<char>((n * 37) & 0xff);
  }
}

} // namespace
} // namespace zelvik::util
