#pragma once
// JSON text from the page, read with a bound on its nesting. The JSON library copies, prints and
// compares values recursively, so a value nested some hundred thousand levels deep runs any of
// those out of stack; no real message or run configuration comes near the bound.
//
// The reader accepts exactly the texts the JSON library's own parser accepts (RFC 8259, strict
// UTF-8, an optional byte order mark at the start, the text ending at the end or at a NUL byte)
// and builds the same values: number kinds as the library picks them, the last of duplicate keys,
// and what the library's parse callback leaves of a text nested too deep. It reads long strings
// several bytes at a time, which the library's character-by-character lexer does not.
#include "framework/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvik::fw {

// Arrays and objects inside one another, the outermost one counted as the first level.
inline constexpr int kMaxPageJsonDepth = 256;

struct BoundedJson {
  Json value;            // discarded when the text is not JSON
  bool too_deep = false; // then `value` lacks everything nested deeper than the bound
  // Where the first part beyond the bound sits: the object keys leading to it, outermost first
  // (an array's element shows as an empty key).
  std::vector<std::string> deep_path;
};

// Parses text without ever building a value nested deeper than `max_depth`. Once a container
// beyond the bound is met, no later container is kept either (only scalars are): an object key
// whose value was a container that was not kept holds a discarded value, or is gone, exactly as
// the JSON library's parse callback leaves it.
BoundedJson parse_bounded(std::string_view text, int max_depth = kMaxPageJsonDepth);

} // namespace zelvik::fw
