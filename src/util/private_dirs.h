#pragma once
#include "util/result.h"

#include <filesystem>

namespace zelvik::util {

// Creates a folder and its missing parents, each new one with mode 0700 (folders that exist keep
// their mode). Fails with the system's message.
Status create_private_dirs(const std::filesystem::path& dir);

} // namespace zelvik::util
