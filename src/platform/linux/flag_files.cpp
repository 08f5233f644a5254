#include "platform/flag_file.h"
#include "util/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zelvik::platform {

namespace {

class SystemFlagFiles final : public FlagFiles {
public:
  Result<bool> exists(const std::filesystem::path& p) override {
    struct stat st;
    if (::stat(p.c_str(), &st) == 0)
      return true;
    if (errno == ENOENT || errno == ENOTDIR)
      return false;
    return fail(util::sys_message(errno));
  }

  Status create(const std::filesystem::path& p) override {
    if (!p.has_parent_path())
      return fail("Missing application state directory");
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    if (ec)
      return fail(ec.message());
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return {};
    }
    if (errno == EEXIST)
      return {};
    return fail(util::sys_message(errno));
  }

  Status remove(const std::filesystem::path& p) override {
    if (::unlink(p.c_str()) == 0 || errno == ENOENT)
      return {};
    return fail(util::sys_message(errno));
  }
};

} // namespace

std::shared_ptr<FlagFiles> make_system_flag_files() {
  return std::make_shared<SystemFlagFiles>();
}

} // namespace zelvik::platform
