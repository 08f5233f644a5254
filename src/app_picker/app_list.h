#pragma once
// The running-application list: executable file names of running processes, without the own
// process, the core, names that are not ".exe" or hold a path separator; exact duplicates once;
// ordered by the Unicode lower-case form compared as UTF-8 bytes, ties in byte order.
#include "platform/process_tools.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::app_picker {

// Full Unicode lower-case mapping of the root locale (İ -> i̇, final sigma included).
std::string unicode_lower(std::string_view utf8);

// Fails when the walk did not reach its end.
Result<std::vector<std::string>> running_application_names(const platform::ProcessSnapshot& snap,
                                                           std::uint32_t own_pid);

} // namespace zelvik::app_picker
