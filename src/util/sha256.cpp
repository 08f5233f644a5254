#include "util/sha256.h"

#include "util/text.h"

#include <openssl/evp.h>
#include <span>

namespace zelvik::util {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    return {};
  return hex_lower(std::span(digest, len));
}

} // namespace zelvik::util
