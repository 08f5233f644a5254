#include "util/private_dirs.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace zelvik::util {

Status create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty())
    return fail("no folder given");
  std::vector<std::filesystem::path> missing;
  struct stat st {};
  for (auto p = dir; !p.empty(); p = p.parent_path()) {
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        return fail(p.string() + " is not a folder");
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path())
      break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return fail("cannot create " + it->string() + ": " + std::system_category().message(errno));
  }
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(dir.string() + " is not a folder");
  return {};
}

} // namespace zelvik::util
