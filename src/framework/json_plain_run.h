#pragma once
// The bytes a JSON string carries as they are, read or written: ASCII from U+0020 up, except the
// quotation mark and the backslash. Everything else (control characters, escapes, the closing
// quote, bytes of multi-byte UTF-8) needs a look of its own in both directions.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvik::fw {

constexpr bool is_plain_json_byte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// The first byte in [p, end) that is not plain, or end. Where SSE2 is there (every x86-64), 16
// bytes are checked at a time.
inline const char* skip_plain_json_bytes(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // As signed bytes, everything from 0x80 up is below 0x20 too.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    if (const int mask = _mm_movemask_epi8(special); mask != 0)
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && is_plain_json_byte(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

} // namespace zelvik::fw
