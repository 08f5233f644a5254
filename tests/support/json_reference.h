#pragma once
// The JSON library's own reading and writing of the page's messages: what the bridge's reader and
// writer must match exactly (the tests' and the fuzz target's reference).
#include "framework/json_reader.h"

#include <string>
#include <string_view>

namespace zelvik::test {

// The library's parser with a parse callback that keeps nothing nested deeper than `max_depth`.
fw::BoundedJson reference_parse_bounded(std::string_view text, int max_depth);

// The library's compact text of `value`, invalid UTF-8 replaced.
std::string reference_dump(const OJson& value);

// Same kinds (unsigned, signed and double numbers told apart, discarded values included), same
// values, same keys; doubles compared bit for bit.
bool same_json(const Json& a, const Json& b);

// Both results alike: the value, whether the text was too deep and where.
bool same_bounded(const fw::BoundedJson& a, const fw::BoundedJson& b);

} // namespace zelvik::test
