#pragma once
// Folders for unpacked code that only the privileged owner may read or change: on Windows under
// the system's Temp folder with a protected DACL for Administrators and SYSTEM only; on Linux a
// mode 0700 folder owned by the effective user, made fresh by mkdir and checked with lstat. A
// folder is always new: a name that exists is never adopted, whoever made it.
#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::platform {

enum class MakeDir { Created, Exists };

class ProtectedDirs {
public:
  virtual ~ProtectedDirs() = default;
  // The folder new protected folders are made in.
  virtual Result<std::filesystem::path> base() = 0;
  // Makes `base()/name` as a new protected folder; Exists when the name is taken (nothing
  // changed), a failure for any other error.
  virtual Result<MakeDir> create(const std::string& name) = 0;
  // Deletes folders named `prefix`... in base() that an earlier run of this user left behind
  // (folders of other owners and anything that is not a plain folder are left alone). Best
  // effort.
  virtual void remove_stale(std::string_view prefix) = 0;
};

// The system's protected folders. `base` replaces the system location (tests).
std::shared_ptr<ProtectedDirs>
make_system_protected_dirs(std::optional<std::filesystem::path> base = std::nullopt);

// What every system's ProtectedDirs shares: the base folder (the one given, else the system's)
// and the sweep of left-over folders by name. Each system says where its folders live, how one
// is made, and which left-over it may take for its own.
class SystemProtectedDirs : public ProtectedDirs {
public:
  explicit SystemProtectedDirs(std::optional<std::filesystem::path> base)
      : base_(std::move(base)) {}

  Result<std::filesystem::path> base() final;
  void remove_stale(std::string_view prefix) final;

protected:
  // Where protected folders go when no base was given.
  virtual Result<std::filesystem::path> system_base() = 0;
  // Whether an entry of base() whose name has the prefix is a folder an earlier run of this user
  // left behind, safe to delete with all it holds.
  virtual bool is_own_left_over(const std::filesystem::directory_entry& entry) = 0;

private:
  std::optional<std::filesystem::path> base_;
};

// A protected folder this object owns: deleted with all its contents when the object ends,
// unless it was released to a new owner.
class ProtectedFolder {
public:
  ProtectedFolder() = default;
  explicit ProtectedFolder(std::filesystem::path p) : path_(std::move(p)) {}
  ProtectedFolder(ProtectedFolder&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  ProtectedFolder& operator=(ProtectedFolder&& o) noexcept;
  ProtectedFolder(const ProtectedFolder&) = delete;
  ProtectedFolder& operator=(const ProtectedFolder&) = delete;
  ~ProtectedFolder() { remove(); }

  const std::filesystem::path& path() const { return path_; }
  bool empty() const { return path_.empty(); }
  // Hands the folder to the caller, who deletes it from now on.
  std::filesystem::path release() { return std::exchange(path_, {}); }
  // Deletes the folder now (errors dropped).
  void remove();

private:
  std::filesystem::path path_;
};

inline constexpr std::size_t kMaxFolderNames = 65536;

// Makes `prefix` + draw() in dirs.base(), drawing a new name whenever one is taken, up to
// kMaxFolderNames names; any other error fails at once.
Result<ProtectedFolder> create_protected_folder(ProtectedDirs& dirs, std::string_view prefix,
                                                const std::function<std::string()>& draw);

} // namespace zelvik::platform
