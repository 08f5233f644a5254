#include "platform/protected_folder.h"

namespace zelvik::platform {

ProtectedFolder& ProtectedFolder::operator=(ProtectedFolder&& o) noexcept {
  if (this != &o) {
    remove();
    path_ = std::exchange(o.path_, {});
  }
  return *this;
}

void ProtectedFolder::remove() {
  if (path_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec); // best effort: a folder that cannot go stays behind
  path_.clear();
}

Result<std::filesystem::path> SystemProtectedDirs::base() {
  if (base_)
    return *base_;
  return system_base();
}

void SystemProtectedDirs::remove_stale(std::string_view prefix) {
  auto dir = base();
  if (!dir)
    return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix) || !is_own_left_over(*it))
      continue;
    std::error_code rm;
    std::filesystem::remove_all(it->path(), rm);
  }
}

Result<ProtectedFolder> create_protected_folder(ProtectedDirs& dirs, std::string_view prefix,
                                                const std::function<std::string()>& draw) {
  ZV_TRY(auto base, dirs.base());
  for (std::size_t i = 0; i < kMaxFolderNames; ++i) {
    std::string name = std::string(prefix) + draw();
    ZV_TRY(MakeDir made, dirs.create(name));
    if (made == MakeDir::Created)
      return ProtectedFolder(base / name);
  }
  return fail("no free folder name");
}

} // namespace zelvik::platform
