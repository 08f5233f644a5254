#pragma once
// Strict standard Base64 (RFC 4648 alphabet with "+" and "/", padded): the decoder refuses white
// space, a missing or misplaced "=", and trailing bits that are not zero, so that one text has
// exactly one meaning.
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::util {

std::optional<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

} // namespace zelvik::util
