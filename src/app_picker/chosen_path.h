#pragma once
// The checks on a path picked in the file dialog, on the Windows form of paths: an existing
// ".exe" file (not a folder), resolved to its final path, the "\\?\" prefix dropped, a drive
// letter required (network paths refused), ".exe" again, "\" written as "/".
#include "util/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::app_picker {

struct PathQueries {
  // True when the path names an existing file that is not a folder.
  std::function<bool(const std::string&)> is_existing_file;
  // The canonical final path, or a failure.
  std::function<Result<std::string>(const std::string&)> final_path;
};

Result<std::string> finish_chosen_path(std::string_view picked, const PathQueries& q);

// The queries of this system's file system (std::filesystem).
PathQueries system_path_queries();

} // namespace zelvik::app_picker
