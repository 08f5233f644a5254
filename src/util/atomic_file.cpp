#include "util/atomic_file.h"

#include "util/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zelvik::util {

namespace {

template <class T> SysResult<T> errno_failure() {
  return std::unexpected(errno);
}

// Names of temporary files only need to be unguessable, which the kernel's generator gives
// without initialising a crypto library in a process that may never use one otherwise.
std::string random_hex(std::size_t bytes) {
  std::uint8_t raw[32];
  if (bytes > sizeof raw)
    return {};
  for (std::size_t got = 0; got < bytes;) {
    const ssize_t n = ::getrandom(raw + got, bytes - got, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return {};
    got += static_cast<std::size_t>(n);
  }
  return hex_lower(std::span(raw, bytes));
}

class SystemFileOps final : public FileOps {};

} // namespace

SysResult<int> FileOps::create_exclusive(const fs::path& p) const {
  int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return errno_failure<int>();
  return fd;
}

SysResult<std::size_t> FileOps::write(int fd, std::span<const std::uint8_t> bytes) const {
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n < 0)
    return errno_failure<std::size_t>();
  return static_cast<std::size_t>(n);
}

SysResult<void> FileOps::sync(int fd) const {
  if (::fsync(fd) != 0)
    return errno_failure<void>();
  return {};
}

SysResult<void> FileOps::rename_replacing(const fs::path& from, const fs::path& to) const {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return errno_failure<void>();
  return {};
}

SysResult<void> FileOps::rename_no_replace(const fs::path& from, const fs::path& to) const {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  if (errno != EINVAL && errno != ENOSYS)
    return errno_failure<void>();
  // File systems without RENAME_NOREPLACE: link(2) refuses an existing name just as well.
  if (::link(from.c_str(), to.c_str()) != 0)
    return errno_failure<void>();
  ::unlink(from.c_str());
  return {};
}

SysResult<void> FileOps::sync_dir(const fs::path& dir) const {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return errno_failure<void>();
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0)
    return std::unexpected(err);
  return {};
}

void FileOps::remove(const fs::path& p) const {
  ::unlink(p.c_str());
}

void FileOps::close(int fd) const {
  ::close(fd);
}

std::optional<FileOwner> FileOps::owner_for(const fs::path& dir) const {
  if (::geteuid() != 0)
    return std::nullopt;
  const char* pk = std::getenv("PKEXEC_UID");
  auto uid = pk ? parse_u32(pk) : std::nullopt;
  return created_owner_in(dir, uid ? std::optional<unsigned>(*uid) : std::nullopt);
}

std::optional<FileOwner> created_owner_in(const fs::path& dir, std::optional<unsigned> acting_for) {
  struct stat st {};
  if (!acting_for || ::stat(dir.c_str(), &st) != 0 || st.st_uid != *acting_for)
    return std::nullopt;
  return FileOwner{st.st_uid, st.st_gid};
}

const FileOps& system_file_ops() {
  static const SystemFileOps ops;
  return ops;
}

std::string sys_message(int err) {
  return std::system_category().message(err);
}

Result<TempFile> TempFile::create_in(const fs::path& dir, const FileOps& ops) {
  // A clash of 128 random bits is not expected; the few retries cover a sweeper that deleted the
  // new file before it was locked.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto suffix = random_hex(16);
    if (suffix.empty())
      return fail("no random bytes for a temporary file name");
    fs::path p = dir / (std::string(kTempPrefix) + suffix);
    auto fd = ops.create_exclusive(p);
    if (!fd) {
      if (fd.error() == EEXIST)
        continue;
      return fail("cannot create a temporary file in " + dir.string() + ": " +
                  sys_message(fd.error()));
    }
    // The lock marks the file as live for sweepers. A sweeper that won the race has already
    // unlinked it, which the link count shows. A file that could not be locked (or checked) was
    // never marked live: it goes at once, since no sweeper could take it either.
    struct stat st {};
    if (::flock(*fd, LOCK_EX) != 0 || ::fstat(*fd, &st) != 0) {
      ops.close(*fd);
      ops.remove(p);
      continue;
    }
    if (st.st_nlink == 0) {
      ops.close(*fd);
      continue;
    }
    TempFile tmp(ops, std::move(p), *fd);
    if (auto owner = ops.owner_for(dir); owner && ::fchown(*fd, owner->uid, owner->gid) != 0) {
      const int err = errno;
      return fail("cannot hand " + tmp.path().string() +
                  " to its folder's owner: " + sys_message(err));
    }
    return tmp;
  }
  return fail("cannot create a temporary file in " + dir.string());
}

TempFile::TempFile(TempFile&& o) noexcept
    : ops_(o.ops_), path_(std::move(o.path_)), fd_(o.fd_), persisted_(o.persisted_) {
  o.fd_ = -1;
  o.persisted_ = true;
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
  if (this != &o) {
    discard();
    ops_ = o.ops_;
    path_ = std::move(o.path_);
    fd_ = o.fd_;
    persisted_ = o.persisted_;
    o.fd_ = -1;
    o.persisted_ = true;
  }
  return *this;
}

TempFile::~TempFile() {
  discard();
}

void TempFile::close_fd() {
  if (fd_ >= 0)
    ops_->close(fd_);
  fd_ = -1;
}

void TempFile::discard() {
  close_fd();
  if (!persisted_)
    ops_->remove(path_);
  persisted_ = true;
}

Status TempFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto n = ops_->write(fd_, bytes);
    if (!n) {
      if (n.error() == EINTR)
        continue;
      return fail("cannot write " + path_.string() + ": " + sys_message(n.error()));
    }
    if (*n == 0)
      return fail("cannot write " + path_.string() + ": no progress");
    bytes = bytes.subspan(std::min(*n, bytes.size()));
  }
  return {};
}

Status TempFile::flush() {
  if (auto r = ops_->sync(fd_); !r)
    return fail("cannot flush " + path_.string() + ": " + sys_message(r.error()));
  return {};
}

void TempFile::settle_at(const fs::path& target) {
  persisted_ = true;
  close_fd();
  auto dir = target.parent_path();
  (void)ops_->sync_dir(dir); // best effort, see the header
  sweep_temp_files(dir, *ops_);
}

Result<void, PersistError> persist_replacing(TempFile tmp, const fs::path& target) {
  if (auto r = tmp.ops_->rename_replacing(tmp.path_, target); !r)
    return std::unexpected(PersistError{
        "cannot replace " + target.string() + ": " + sys_message(r.error()), std::move(tmp)});
  tmp.settle_at(target);
  return {};
}

Result<Placed, PersistError> persist_no_replace(TempFile tmp, const fs::path& target) {
  if (auto r = tmp.ops_->rename_no_replace(tmp.path_, target); !r) {
    if (r.error() == EEXIST) {
      tmp.discard();
      return Placed::AlreadyExisted;
    }
    return std::unexpected(PersistError{
        "cannot create " + target.string() + ": " + sys_message(r.error()), std::move(tmp)});
  }
  tmp.settle_at(target);
  return Placed::Written;
}

namespace {

Result<TempFile> written_temp(const fs::path& target, std::span<const std::uint8_t> bytes,
                              const FileOps& ops) {
  ZV_TRY(TempFile tmp, TempFile::create_in(target.parent_path(), ops));
  ZV_TRY_VOID(tmp.write_all(bytes));
  ZV_TRY_VOID(tmp.flush());
  return tmp;
}

} // namespace

Status write_file_replacing(const fs::path& target, std::span<const std::uint8_t> bytes,
                            const FileOps& ops) {
  ZV_TRY(TempFile tmp, written_temp(target, bytes, ops));
  if (auto r = persist_replacing(std::move(tmp), target); !r)
    return fail(std::move(r.error().message));
  return {};
}

Result<Placed> write_file_no_replace(const fs::path& target, std::span<const std::uint8_t> bytes,
                                     const FileOps& ops) {
  ZV_TRY(TempFile tmp, written_temp(target, bytes, ops));
  auto r = persist_no_replace(std::move(tmp), target);
  if (!r)
    return fail(std::move(r.error().message));
  return *r;
}

void sweep_temp_files(const fs::path& dir, const FileOps& ops) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!name.starts_with(kTempPrefix))
      continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ops.remove(it->path());
    ::close(fd);
  }
}

} // namespace zelvik::util
