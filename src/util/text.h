#pragma once
// Exact text conversions and the small text rules shared by start-up, elevation and device
// identity: UTF-8 <-> UTF-16 with validity checks, ASCII-only case folding, Unicode white-space
// trimming and the unsigned decimal rule.
#include "util/utf8.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvik::util {

// Strict conversions: nullopt when the input is not valid text (for UTF-16, an unpaired surrogate).
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);
bool is_valid_utf16(std::u16string_view utf16);

// Lossy conversions: every invalid sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::u16string utf8_to_utf16_lossy(std::string_view bytes);

// Equal byte length and equal bytes after folding A-Z to a-z; no other case folding.
bool equal_ascii_fold(std::string_view a, std::string_view b);
// A-Z folded to a-z; every other byte as it is.
std::string ascii_lower(std::string_view s);

// Two lower-case hexadecimal digits a byte, high half first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Unicode White_Space: U+0009-000D, 0020, 0085, 00A0, 1680, 2000-200A, 2028, 2029, 202F, 205F,
// 3000.
bool is_unicode_white_space(char32_t c);
// Drops leading and trailing white space from valid UTF-8 text (invalid bytes are never trimmed).
std::string_view trim_white_space(std::string_view utf8);

// A 32-bit unsigned decimal: at most one leading "+", then one or more ASCII digits and nothing
// else, value at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

} // namespace zelvik::util
