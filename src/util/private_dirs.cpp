#include "util/private_dirs.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zelvik::util {

Status create_private_dirs(const std::filesystem::path& dir, const FileOps& ops) {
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
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue; // made by someone else meanwhile: theirs
      return fail("cannot create " + it->string() + ": " + std::system_category().message(errno));
    }
    // lchown: should the new name have been swapped for a link meanwhile, only the link changes.
    if (auto owner = ops.owner_for(it->parent_path());
        owner && ::lchown(it->c_str(), owner->uid, owner->gid) != 0) {
      const int err = errno;
      return fail("cannot hand " + it->string() + " to its folder's owner: " + sys_message(err));
    }
  }
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail(dir.string() + " is not a folder");
  return {};
}

} // namespace zelvik::util
