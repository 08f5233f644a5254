#include "platform/flag_file.h"
#include "util/atomic_file.h"
#include "util/private_dirs.h"

#include <cerrno>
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
    // Through the file helpers, so that a copy running for another user hands both to that user.
    ZV_TRY_VOID(util::create_private_dirs(p.parent_path()));
    ZV_TRY(util::Placed placed, util::write_file_no_replace(p, {}));
    (void)placed; // an existing one counts as created
    return {};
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
