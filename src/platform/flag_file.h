#pragma once
// Files whose existence is the whole value (the admin-at-launch flag).
#include "util/result.h"

#include <filesystem>
#include <memory>

namespace zelvik::platform {

class FlagFiles {
public:
  virtual ~FlagFiles() = default;
  // True when something of that name exists (a folder too); false when it or a parent is missing;
  // a failure for anything else (access denied, ...), with the system's text.
  virtual Result<bool> exists(const std::filesystem::path& p) = 0;
  // Creates the parent folders and the file exclusively; an existing file counts as success.
  virtual Status create(const std::filesystem::path& p) = 0;
  // Deletes it; a missing file counts as success.
  virtual Status remove(const std::filesystem::path& p) = 0;
};

std::shared_ptr<FlagFiles> make_system_flag_files();

} // namespace zelvik::platform
