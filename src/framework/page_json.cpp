/*
 * Parses page text and turns malformed or too deeply nested input into failures.
 */
#include "framework/page_json.h"

namespace zelvik::fw {

std::string too_deep_reason() {
  return "nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels";
}

Result<Json> parse_page_json(std::string_view text) {
  auto parsed = parse_bounded(text);
  // Tested first, so text both malformed and too deep reports "not JSON".
  if (parsed.value.is_discarded())
    return fail("not JSON");
  if (parsed.too_deep)
    return fail(too_deep_reason());
  return std::move(parsed.value);
}

} // namespace zelvik::fw
