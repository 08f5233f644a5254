#pragma once
// The real file system with one chosen stage of an atomic write made to fail, and writes that can
// be interrupted or cut short.
#include "util/atomic_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstddef>
#include <limits>

namespace zelvik::fakes {

// `Lock`: the new temporary file is created, but its descriptor cannot be locked (as on a file
// system without locks).
enum class FsStage { None, Create, Lock, Write, Flush, Rename };

class FailingFileOps final : public util::FileOps {
public:
  explicit FailingFileOps(FsStage stage = FsStage::None) : fail_at(stage) {}

  util::SysResult<int> create_exclusive(const std::filesystem::path& p) const override {
    if (fail_at == FsStage::Create)
      return std::unexpected(EACCES);
    auto fd = FileOps::create_exclusive(p);
    if (fd && fail_at == FsStage::Lock) {
      ::close(*fd);
      return ::open(p.c_str(), O_PATH | O_CLOEXEC); // flock() refuses a path-only descriptor
    }
    return fd;
  }
  util::SysResult<std::size_t> write(int fd, std::span<const std::uint8_t> bytes) const override {
    if (interrupted_writes > 0) {
      --interrupted_writes;
      return std::unexpected(EINTR);
    }
    if (fail_at == FsStage::Write)
      return std::unexpected(ENOSPC);
    return FileOps::write(fd, bytes.first(std::min(bytes.size(), max_write)));
  }
  util::SysResult<void> sync(int fd) const override {
    if (fail_at == FsStage::Flush)
      return std::unexpected(EIO);
    return FileOps::sync(fd);
  }
  util::SysResult<void> rename_replacing(const std::filesystem::path& from,
                                         const std::filesystem::path& to) const override {
    if (fail_at == FsStage::Rename)
      return std::unexpected(EXDEV);
    return FileOps::rename_replacing(from, to);
  }
  util::SysResult<void> rename_no_replace(const std::filesystem::path& from,
                                          const std::filesystem::path& to) const override {
    if (fail_at == FsStage::Rename)
      return std::unexpected(EXDEV);
    return FileOps::rename_no_replace(from, to);
  }

  FsStage fail_at;
  mutable int interrupted_writes = 0;
  std::size_t max_write = std::numeric_limits<std::size_t>::max();
};

} // namespace zelvik::fakes
