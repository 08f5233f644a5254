#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelvik::util {

// The length (1 to 4) of the strict UTF-8 sequence that `bytes` starts with, or 0 when it starts
// with none (or is empty). Strict: shortest forms only, no surrogate code points, nothing above
// U+10FFFF.
inline std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty())
    return 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::uint8_t b = p[0];
  if (b < 0x80)
    return 1;
  std::size_t extra;
  std::uint8_t lo = 0x80, hi = 0xBF; // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    if (b == 0xE0)
      lo = 0xA0; // no overlong three-byte forms
    else if (b == 0xED)
      hi = 0x9F; // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    if (b == 0xF0)
      lo = 0x90; // no overlong four-byte forms
    else if (b == 0xF4)
      hi = 0x8F; // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() <= extra || p[1] < lo || p[1] > hi)
    return 0;
  for (std::size_t i = 2; i <= extra; ++i)
    if ((p[i] & 0xC0) != 0x80)
      return 0;
  return extra + 1;
}

// Strict UTF-8 (see utf8_sequence_length) from start to end.
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t c);

} // namespace zelvik::util
