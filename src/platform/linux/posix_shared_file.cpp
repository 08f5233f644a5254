// Reading shares nothing on Linux: an open descriptor never stops others from writing or deleting.
#include "platform/shared_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvik::platform {

namespace {

FileReadError from_errno(int err) {
  return err == ENOENT || err == ENOTDIR ? FileReadError::NotFound : FileReadError::Other;
}

class PosixReadFile final : public SharedReadFile {
public:
  explicit PosixReadFile(int fd) : fd_(fd) {}
  ~PosixReadFile() override { ::close(fd_); }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::expected<std::uint64_t, FileReadError> size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
      return std::unexpected(from_errno(errno));
    if (!S_ISREG(st.st_mode))
      return std::unexpected(FileReadError::Other);
    return static_cast<std::uint64_t>(st.st_size);
  }

  std::expected<std::size_t, FileReadError> read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0)
        return static_cast<std::size_t>(n);
      if (errno != EINTR)
        return std::unexpected(from_errno(errno));
    }
  }

private:
  int fd_;
};

} // namespace

std::expected<std::unique_ptr<SharedReadFile>, FileReadError>
open_shared_for_reading(const std::filesystem::path& path) {
  // Opened without waiting (a FIFO with no writer would hold open() for ever); only a regular file
  // is read, and then in blocking mode.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return std::unexpected(from_errno(errno));
  auto file = std::make_unique<PosixReadFile>(fd);
  struct stat st{};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(FileReadError::Other);
  return file;
}

} // namespace zelvik::platform
