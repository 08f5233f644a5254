#pragma once
// The bytes a JSON string carries as they are, read or written: ASCII from U+0020 up, except the
// quotation mark and the backslash. Everything else (control characters, escapes, the closing
// quote, bytes of multi-byte UTF-8) needs a look of its own in both directions.
#include <cstdint>
#include <cstring>

namespace zelvik::fw {

constexpr bool is_plain_json_byte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The first byte in [p, end) that is not plain, or end. Eight bytes are checked at a time.
inline const char* skip_plain_json_bytes(const char* p, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t backslash = w ^ (ones * '\\');
    // A byte's high bit ends up set when it is zero after the xor (quote, backslash), below 0x20,
    // or has its own high bit set; a borrow may mark more bytes, never fewer.
    const std::uint64_t marked = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                  ((w - ones * 0x20) & ~w) | w) &
                                 highs;
    if (marked != 0) {
      for (int i = 0; i < 8; ++i)
        if (!is_plain_json_byte(static_cast<unsigned char>(p[i])))
          return p + i;
    }
    p += 8;
  }
  while (p < end && is_plain_json_byte(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

} // namespace zelvik::fw
