#include "util/random_text.h"

#include <openssl/rand.h>
#include <string_view>

namespace zelvik::util {

std::string random_alnum(std::size_t n) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(n);
  unsigned char buf[64];
  while (out.size() < n) {
    if (RAND_bytes(buf, sizeof buf) != 1)
      continue;
    for (unsigned char b : buf) {
      // 248 = 4 * 62: bytes at or above it are dropped so that every character is equally likely.
      if (b < 248 && out.size() < n)
        out.push_back(kAlphabet[b % kAlphabet.size()]);
    }
  }
  return out;
}

} // namespace zelvik::util
