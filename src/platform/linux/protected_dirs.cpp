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

class LinuxProtectedDirs final : public ProtectedDirs {
public:
  explicit LinuxProtectedDirs(std::optional<fs::path> base) : base_(std::move(base)) {}

  Result<fs::path> base() override {
    if (base_)
      return *base_;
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
    bool good = ::fchmod(fd, 0700) == 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
                st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
    ::close(fd);
    if (!good) {
      ::rmdir(p.c_str());
      return fail("the new folder is not private");
    }
    return MakeDir::Created;
  }

  void remove_stale(std::string_view prefix) override {
    auto dir = base();
    if (!dir)
      return;
    std::error_code ec;
    for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (!p.filename().string().starts_with(prefix))
        continue;
      struct stat st {};
      if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
          (st.st_mode & 07777) != 0700)
        continue;
      std::error_code rm;
      fs::remove_all(p, rm);
    }
  }

private:
  std::optional<fs::path> base_;
};

} // namespace

std::shared_ptr<ProtectedDirs> make_system_protected_dirs(std::optional<fs::path> base) {
  return std::make_shared<LinuxProtectedDirs>(std::move(base));
}

} // namespace zelvik::platform
