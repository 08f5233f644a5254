#include "util/text.h"

namespace zelvik::util {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point of valid UTF-8 at s[i]; answers nullopt (and advances by one byte) when
// the sequence there is not valid.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i) {
  const std::size_t len = utf8_sequence_length(s.substr(i));
  if (len == 0) {
    ++i;
    return std::nullopt;
  }
  const auto b = static_cast<unsigned char>(s[i]);
  char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return c;
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

bool is_high(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Decodes one code point of UTF-16 at s[i]; nullopt for an unpaired surrogate.
std::optional<char32_t> decode_utf16(std::u16string_view s, std::size_t& i) {
  char16_t u = s[i++];
  if (is_high(u) && i < s.size() && is_low(s[i]))
    return 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (s[i++] - 0xDC00));
  if (is_high(u) || is_low(u))
    return std::nullopt;
  return u;
}

} // namespace

std::optional<std::u16string> utf8_to_utf16(std::string_view utf8) {
  if (!is_valid_utf8(utf8))
    return std::nullopt;
  return utf8_to_utf16_lossy(utf8);
}

std::u16string utf8_to_utf16_lossy(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();)
    append_utf16(out, decode_utf8(bytes, i).value_or(kReplacement));
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();)
    append_utf8(out, decode_utf8(bytes, i).value_or(kReplacement));
  return out;
}

bool is_valid_utf16(std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size();)
    if (!decode_utf16(utf16, i))
      return false;
  return true;
}

std::optional<std::string> utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    auto c = decode_utf16(utf16, i);
    if (!c)
      return std::nullopt;
    append_utf8(out, *c);
  }
  return out;
}

namespace {
char ascii_fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool equal_ascii_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_fold(a[i]) != ascii_fold(b[i]))
      return false;
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = ascii_fold(c);
  return out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view utf8) {
  // Leading: decode forwards while the code points are white space.
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    auto c = decode_utf8(utf8, next);
    if (!c || !is_unicode_white_space(*c))
      break;
    begin = next;
  }
  // Trailing: white-space code points are at most three bytes long; try each length.
  std::size_t end = utf8.size();
  while (end > begin) {
    bool trimmed = false;
    for (std::size_t len = 1; len <= 3 && len <= end - begin; ++len) {
      std::size_t at = end - len;
      std::size_t next = at;
      auto c = decode_utf8(utf8, next);
      if (c && next == end && is_unicode_white_space(*c)) {
        end = at;
        trimmed = true;
        break;
      }
    }
    if (!trimmed)
      break;
  }
  return utf8.substr(begin, end - begin);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace zelvik::util
