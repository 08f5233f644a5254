#pragma once
// Files that must never be seen half-written. The content goes to a new temporary file in the
// target's folder (created exclusively, mode 0600, name = fixed prefix + random hex), is flushed to
// disk, and the finished file is renamed over the target, so a reader sees the old file or the new
// one, never a mixture. A crash between creation and rename leaves a temporary file behind; the
// next successful persist in that folder sweeps such leftovers (a live temporary file holds an
// exclusive lock on itself, so a writer in another thread or process never loses its own).
//
// Every system call goes through FileOps so that tests can make any stage fail.
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace zelvik::util {

namespace fs = std::filesystem;

// Names of temporary files start with this prefix.
inline constexpr std::string_view kTempPrefix = ".zelvik-tmp-";

// A system call's failure is its errno value.
template <class T> using SysResult = Result<T, int>;

struct FileOwner {
  unsigned uid = 0;
  unsigned gid = 0;
};

// The owner a file or folder newly created in `dir` is given: the folder's own owner when that
// is `acting_for`, else none (the creator keeps it). A copy running as root for a user (pkexec)
// thereby leaves that user's folders readable and replaceable by the user's later normal starts,
// and gives away nothing it creates anywhere else.
std::optional<FileOwner> created_owner_in(const fs::path& dir, std::optional<unsigned> acting_for);

class FileOps {
public:
  virtual ~FileOps() = default;
  // open(O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600); answers the descriptor.
  virtual SysResult<int> create_exclusive(const fs::path& p) const;
  // One write(2); may write fewer bytes or fail with EINTR.
  virtual SysResult<std::size_t> write(int fd, std::span<const std::uint8_t> bytes) const;
  virtual SysResult<void> sync(int fd) const;
  virtual SysResult<void> rename_replacing(const fs::path& from, const fs::path& to) const;
  // Fails with EEXIST when `to` exists (renameat2 RENAME_NOREPLACE, else link + unlink).
  virtual SysResult<void> rename_no_replace(const fs::path& from, const fs::path& to) const;
  virtual SysResult<void> sync_dir(const fs::path& dir) const;
  virtual void remove(const fs::path& p) const;
  virtual void close(int fd) const;
  // Who gets what is created in `dir` (files here and folders in create_private_dirs). The
  // system's answer: created_owner_in(dir, the pkexec invoking user) when running as root,
  // else none.
  virtual std::optional<FileOwner> owner_for(const fs::path& dir) const;
};

// The real system calls.
const FileOps& system_file_ops();

std::string sys_message(int err);

struct PersistError;
enum class Placed { Written, AlreadyExisted };

// A temporary file beside its target. Move-only; unless persisted, the destructor closes and
// deletes it.
class TempFile {
public:
  static Result<TempFile> create_in(const fs::path& dir, const FileOps& ops = system_file_ops());

  TempFile(TempFile&& o) noexcept;
  TempFile& operator=(TempFile&& o) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // Writes all bytes, repeating short and interrupted writes.
  Status write_all(std::span<const std::uint8_t> bytes);
  // fsync of the file.
  Status flush();
  // Closes and deletes the file.
  void discard();

  const fs::path& path() const { return path_; }

private:
  TempFile(const FileOps& ops, fs::path path, int fd)
      : ops_(&ops), path_(std::move(path)), fd_(fd) {}
  void close_fd();
  // After the rename: the file is the target now; sync the folder and sweep leftovers.
  void settle_at(const fs::path& target);
  friend Result<void, PersistError> persist_replacing(TempFile tmp, const fs::path& target);
  friend Result<Placed, PersistError> persist_no_replace(TempFile tmp, const fs::path& target);

  const FileOps* ops_;
  fs::path path_;
  int fd_ = -1;
  bool persisted_ = false;
};

// A failed persist: the system's message and the temporary file, which the caller discards.
struct PersistError {
  std::string message;
  TempFile file;
};

// Moves a flushed temporary file over the target, then syncs the folder (best effort: after the
// rename the new content is in place, and a lost folder sync can only bring back the old file).
Result<void, PersistError> persist_replacing(TempFile tmp, const fs::path& target);

// Moves a flushed temporary file to the target only when no file of that name exists; when one
// does, the temporary file is deleted and the answer is AlreadyExisted (the existing file wins).
Result<Placed, PersistError> persist_no_replace(TempFile tmp, const fs::path& target);

// The whole road for a given content: temporary file, write, flush, persist.
Status write_file_replacing(const fs::path& target, std::span<const std::uint8_t> bytes,
                            const FileOps& ops = system_file_ops());
Result<Placed> write_file_no_replace(const fs::path& target, std::span<const std::uint8_t> bytes,
                                     const FileOps& ops = system_file_ops());

// Deletes leftover temporary files in a folder that no live writer holds. Best effort.
void sweep_temp_files(const fs::path& dir, const FileOps& ops = system_file_ops());

} // namespace zelvik::util
