#pragma once
#include "util/atomic_file.h"
#include "util/result.h"

#include <filesystem>

namespace zelvik::util {

// Creates a folder and its missing parents, each new one with mode 0700 (folders that exist keep
// their mode) and given to ops.owner_for(its parent). Fails with the system's message.
Status create_private_dirs(const std::filesystem::path& dir,
                           const FileOps& ops = system_file_ops());

} // namespace zelvik::util
