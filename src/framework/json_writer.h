#pragma once
// Compact JSON text of answers and events for the page, byte for byte what the JSON library's
// dump(-1, ' ', false, error_handler_t::replace) writes: keys in the value's own order, UTF-8
// kept as it is, control characters, quotes and backslashes escaped, and invalid UTF-8 in a
// string replaced with U+FFFD as the library replaces it. Long strings are copied in runs rather
// than a character at a time.
#include "framework/json.h"

#include <string>
#include <string_view>

namespace zelvik::fw {

// Appends `value` as JSON text.
void append_json(std::string& out, const OJson& value);

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

} // namespace zelvik::fw
