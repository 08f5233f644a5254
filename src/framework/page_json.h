#pragma once
// JSON text from the page, parsed with a bound on its nesting. The JSON library copies, prints and
// compares values recursively, so a value nested some hundred thousand levels deep runs any of
// those out of stack; no real message or run configuration comes near the bound.
#include "framework/json.h"
#include "util/result.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvik::fw {

// Arrays and objects inside one another, the outermost one counted as the first level.
inline constexpr int kMaxPageJsonDepth = 256;

struct BoundedJson {
  Json value;             // discarded when the text is not JSON
  bool too_deep = false;  // then `value` lacks everything nested deeper than the bound
  // Where the first part beyond the bound sits: the object keys leading to it, outermost first
  // (an array's element shows as an empty key).
  std::vector<std::string> deep_path;
};

// "nested deeper than 256 levels": why such a text is refused.
std::string too_deep_reason();

// Parses text without ever building a value nested deeper than `max_depth`.
BoundedJson parse_bounded(std::string_view text, int max_depth = kMaxPageJsonDepth);

// The value of a text from the page (a run configuration): a failure when it is not JSON or is
// nested deeper than kMaxPageJsonDepth.
Result<Json> parse_page_json(std::string_view text);

} // namespace zelvik::fw
