#pragma once
// The Zapret profiles the client supports: each is a batch file `<name>.bat` of the package, and
// the automatic name asks for the selection by service checks instead.
#include "framework/json.h"

#include <array>
#include <string_view>

namespace zelvik::zapret {

inline constexpr std::string_view kAutoProfile = "zelvik-auto";

// In table order; names compare byte for byte.
const std::array<std::string_view, 24>& profile_names();
bool is_profile(std::string_view name);

// The answer of `zapret_profiles`: the automatic name, then the table.
OJson profiles_answer();

} // namespace zelvik::zapret
