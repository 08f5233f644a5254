#pragma once
#include <string_view>

namespace zelvik::util {

// Strict UTF-8: shortest forms only, no surrogate code points, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

} // namespace zelvik::util
