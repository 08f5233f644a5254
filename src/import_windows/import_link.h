#pragma once
// Which links count as subscription imports: "<scheme>://add/https://<subscription host>/", then
// an optional "api/sub/", a token of ASCII letters, digits, "-" and "_", and an optional "/json";
// at most 4096 bytes in all.
#include "framework/app_config.h"

#include <string>
#include <string_view>

namespace zelvik::import_windows {

inline constexpr std::size_t kMaxImportLinkBytes = 4096;

// The prefix built from the configuration's deep-link scheme and subscription host.
std::string import_link_prefix(const fw::AppConfig& config);

// The prefix is compared byte for byte.
bool is_import_link(std::string_view text, std::string_view prefix);
bool is_import_link(std::string_view text, const fw::AppConfig& config);

} // namespace zelvik::import_windows
