#pragma once
// Unpacking the verified package into a protected folder: only regular files under the top
// folder, only the engine, list and script folders and the top-level profile batch files, every
// path checked component by component (split on both "/" and "\") before anything of it is
// written; links, devices and other entry types are never created. After the archive, the three
// user lists are written where the package brings none.
#include "util/result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelvik::zapret {

enum class EntryVerdict { Admit, Skip, Unsafe };

struct EntryPlan {
  EntryVerdict verdict = EntryVerdict::Skip;
  std::string rest; // the path below the top folder, with "/" separators (Admit only)
};

// What to do with a regular-file entry's path. Unsafe: not UTF-8, a root or drive prefix, an
// empty, ".", ".." or otherwise unusable component (":" or NUL anywhere, a trailing dot or space,
// a device name). Skip: outside the top folder or not one of the admitted places.
EntryPlan plan_entry(std::string_view path, std::string_view top_folder);

// The default user lists, in writing order: (file name in lists/, content).
struct UserList {
  std::string_view name;
  std::string_view content;
};
const std::array<UserList, 3>& default_user_lists();

// Unpacks `archive` (gzip + tar) into `folder`. Any unsafe path, unreadable archive or write
// error fails the whole extraction; the caller removes the folder.
Status extract_package(std::string_view archive, const std::filesystem::path& folder,
                       std::string_view top_folder);

} // namespace zelvik::zapret
