#include "devhost/bridge_token.h"

#include <array>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace zelvik::devhost {

Result<std::string> random_token() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    return fail("the random generator gave no bytes for the bridge token");
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xf];
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

bool token_matches(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty())
    return false;
  return CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

} // namespace zelvik::devhost
