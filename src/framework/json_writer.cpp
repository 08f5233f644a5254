/*
 * Writes a JSON value by walking it recursively and appending straight to the caller's string,
 * with no temporary text on the common path. Strings, both values and object keys, pass through
 * one routine that copies stretches needing no escape whole. Doubles, values of the remaining
 * kinds and strings with invalid UTF-8 go to the library's own dump, so its formatting and
 * replacement rules are not duplicated here.
 */
#include "framework/json_writer.h"

#include "framework/json_plain_run.h"
#include "util/utf8.h"

#include <charconv>

namespace zelvik::fw {
namespace {

template <class Int> void append_integer(std::string& out, Int v) {
  // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20 characters,
  // so to_chars has room for either and its error code needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, end);
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
  case '"':
    out += "\\\"";
    return;
  case '\\':
    out += "\\\\";
    return;
  case '\b':
    out += "\\b";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\f':
    out += "\\f";
    return;
  case '\r':
    out += "\\r";
    return;
  default: {
    constexpr char hex[] = "0123456789abcdef";
    const char u[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
    out.append(u, sizeof u);
    return;
  }
  }
}

// The library's own compact text: for what this writer leaves to it.
std::string library_text(const OJson& value) {
  return value.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

} // namespace

void append_json_string(std::string& out, std::string_view text) {
  // Marks where this call's output begins, so that invalid UTF-8 found midway can be rolled back
  // without touching earlier text.
  const std::size_t start = out.size();
  out.reserve(out.size() + text.size() + 16);
  out += '"';
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (;;) {
    p = skip_plain_json_bytes(p, end);
    if (p == end)
      break;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      const std::size_t n = util::utf8_sequence_length({p, std::size_t(end - p)});
      if (n == 0) {
        // Invalid UTF-8: where and how the library puts its replacement characters is its own.
        out.resize(start);
        out += library_text(OJson(std::string(text)));
        return;
      }
      // A valid multi-byte character stays in the pending run and is copied with its neighbours.
      p += n;
      continue;
    }
    // For a"b this copies a, appends \" and restarts the run at b.
    out.append(run, p);
    append_escape(out, c);
    run = ++p;
  }
  out.append(run, end);
  out += '"';
}

void append_json(std::string& out, const OJson& value) {
  switch (value.type()) {
  case OJson::value_t::null:
    out += "null";
    return;
  case OJson::value_t::boolean:
    out += value.get<bool>() ? "true" : "false";
    return;
  case OJson::value_t::number_integer:
    append_integer(out, value.get<std::int64_t>());
    return;
  case OJson::value_t::number_unsigned:
    append_integer(out, value.get<std::uint64_t>());
    return;
  case OJson::value_t::string:
    append_json_string(out, value.get_ref<const std::string&>());
    return;
  case OJson::value_t::array: {
    out += '[';
    bool first = true;
    for (const auto& element : value.get_ref<const OJson::array_t&>()) {
      if (!first)
        out += ',';
      first = false;
      append_json(out, element);
    }
    out += ']';
    return;
  }
  case OJson::value_t::object: {
    out += '{';
    bool first = true;
    for (const auto& [key, element] : value.get_ref<const OJson::object_t&>()) {
      if (!first)
        out += ',';
      first = false;
      append_json_string(out, key);
      out += ':';
      append_json(out, element);
    }
    out += '}';
    return;
  }
  default:
    // Doubles (the library's shortest round-trip form), binary and discarded values.
    out += library_text(value);
    return;
  }
}

} // namespace zelvik::fw
