/*
 * Loads the sealing key from its file or creates it once. A new key is offered with a no-replace
 * write; if another process got there first, the fresh key is dropped and the stored one is loaded
 * and returned.
 */
#include "platform/linux/key_file.h"

#include "util/aes_gcm.h"
#include "util/atomic_file.h"
#include "util/private_dirs.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelvik::platform::linux_impl {

Result<std::optional<util::SecureBytes>> KeyFileStore::load() {
  int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      return std::optional<util::SecureBytes>();
    return fail("cannot open the key file " + file_.string() + ": " + util::sys_message(errno));
  }
  // One byte more than a key, so that an overlong file shows: with a 32-byte key, a 33-byte file
  // gives have = 33 and is refused, as is a short one.
  util::SecureBytes key(util::kAesKeySize + 1);
  std::size_t have = 0;
  while (have < key.size()) {
    ssize_t n = ::read(fd, key.data() + have, key.size() - have);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (have != util::kAesKeySize)
    return fail("the key file " + file_.string() + " is damaged");
  key.resize(have);
  return std::optional<util::SecureBytes>(std::move(key));
}

Result<util::SecureBytes> KeyFileStore::create() {
  ZV_TRY_VOID(util::create_private_dirs(file_.parent_path()));
  ZV_TRY(util::SecureBytes key, util::random_aes_key());
  ZV_TRY(util::Placed placed, util::write_file_no_replace(file_, key));
  if (placed == util::Placed::Written)
    return key;
  // Absence is an error here, since the write has just reported an existing file.
  ZV_TRY(auto existing, load());
  if (!existing)
    return fail("the key file " + file_.string() + " vanished");
  return std::move(*existing);
}

} // namespace zelvik::platform::linux_impl
