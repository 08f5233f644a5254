#pragma once
// Symbols generated at build time: the configuration text of the chosen profile and the embedded
// page. A program links exactly one configuration library and one assets library.
#include <string_view>

namespace zelvik::generated {
std::string_view app_config_json();
} // namespace zelvik::generated
