#pragma once
// JSON text from the page, refused when it is nested too deep (see json_reader.h for why).
#include "framework/json_reader.h"
#include "util/result.h"

#include <string>
#include <string_view>

namespace zelvik::fw {

// "nested deeper than 256 levels": why such a text is refused.
std::string too_deep_reason();

// The value of a text from the page (a run configuration): a failure when it is not JSON or is
// nested deeper than kMaxPageJsonDepth.
Result<Json> parse_page_json(std::string_view text);

} // namespace zelvik::fw
