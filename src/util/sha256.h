#pragma once
// SHA-256 of a byte string, as the 64 lower-case hex digits that configurations and manifests
// carry. Empty when the digest cannot be computed.
#include <string>
#include <string_view>

namespace zelvik::util {

std::string sha256_hex(std::string_view bytes);

} // namespace zelvik::util
