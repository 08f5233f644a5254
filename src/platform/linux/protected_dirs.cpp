// Protected folders on Linux: mkdir with mode 0700 in the system's temporary folder (never an
// existing name), then the new folder opened without following links, set to exactly 0700 (the
// umask may have taken bits away) and checked to be a folder of the effective user.
#include "platform/protected_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvik::platform {

namespace {

namespace fs = std::filesystem;

std::string sys_error(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A folder of the effective user that no one else may enter: what create() makes.
bool is_private_folder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

class LinuxProtectedDirs final : public SystemProtectedDirs {
public:
  using SystemProtectedDirs::SystemProtectedDirs;

  Result<fs::path> system_base() override {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec)
      return fail("no temporary folder: " + ec.message());
    return p;
  }

  Result<MakeDir> create(const std::string& name) override {
    ZV_TRY(fs::path dir, base());
    fs::path p = dir / name;
    if (::mkdir(p.c_str(), 0700) != 0) {
      if (errno == EEXIST)
        return MakeDir::Exists;
      return fail(sys_error("mkdir"));
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      auto e = sys_error("open");
      ::rmdir(p.c_str());
      return fail(e);
    }
    struct stat st {};
    bool good = ::fchmod(fd, 0700) == 0 && ::fstat(fd, &st) == 0 && is_private_folder(st);
    ::close(fd);
    if (!good) {
      ::rmdir(p.c_str());
      return fail("the new folder is not private");
    }
    return MakeDir::Created;
  }

  // A private folder itself, not a link to one.
  bool is_own_left_over(const fs::directory_entry& entry) override {
    struct stat st {};
    return ::lstat(entry.path().c_str(), &st) == 0 && is_private_folder(st);
  }
};

} // namespace

std::shared_ptr<ProtectedDirs> make_system_protected_dirs(std::optional<fs::path> base) {
  return std::make_shared<LinuxProtectedDirs>(std::move(base));
}

} // namespace zelvik::platform
