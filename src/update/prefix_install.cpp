/*
 * Replaces an installed program folder with the content of a .tar.gz package, and can undo that.
 * install_package_tree unpacks into a new sibling folder, checks it, and calls swap_trees, which
 * keeps the old tree under a hidden name. restore_old_tree uses the same swap in the other
 * direction, and remove_old_trees finds kept trees by the shared name prefix. Siblings are used
 * because a rename works only within one file system. Entry names and link targets are checked as
 * text first, then against what has already been unpacked.
 */
#include "update/prefix_install.h"

#include "util/random_text.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvik::update {

namespace fs = std::filesystem;

namespace {

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// "././a" becomes "a" and "./" becomes empty, while a lone "." stays; the caller therefore tests
// for both forms of the root.
std::string_view without_dot_slash(std::string_view path) {
  while (path.starts_with("./"))
    path.remove_prefix(2);
  return path;
}

// The components of a relative path; nothing when one is empty, "." or "..".
std::optional<std::vector<std::string_view>> components(std::string_view path) {
  std::vector<std::string_view> out;
  // Tar folder names usually end in a slash, so one is dropped: "a/" gives one component, while
  // "a//" still holds an empty one and is refused. The views returned point into the caller's
  // path.
  if (path.ends_with('/'))
    path.remove_suffix(1);
  if (path.empty())
    return std::nullopt;
  std::size_t at = 0;
  while (true) {
    auto slash = path.find('/', at);
    auto part = path.substr(at, slash == std::string_view::npos ? path.npos : slash - at);
    if (part.empty() || part == "." || part == "..")
      return std::nullopt;
    out.push_back(part);
    if (slash == std::string_view::npos)
      return out;
    at = slash + 1;
  }
}

// Whether a folder on the way from `root` to the entry `name` is a symbolic link (an entry behind
// one would be created wherever the link points).
bool behind_link(const fs::path& root, const std::vector<std::string_view>& name) {
  fs::path at = root;
  // The last component is left out because it is the entry itself. For "a/b/c" the loop looks at
  // "a" and "a/b"; lstat is needed to see a link rather than its target.
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    at /= std::string(name[i]);
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0)
      return false; // not there yet: made as a folder below
    if (S_ISLNK(st.st_mode))
      return true;
  }
  return false;
}

// O_EXCL makes a name that already exists an error, so a package holding the same file twice is
// refused and an earlier link is not written through. A failure leaves the partial file behind;
// install_package_tree removes the whole tree.
Status write_file(const fs::path& path, archive* a, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0)
    return fail("cannot create " + path.filename().string());
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
    // Blocks carry their own offset and may skip ranges in a sparse file, so the position is set
    // for each one.
    if (::lseek(fd, offset, SEEK_SET) < 0) {
      ::close(fd);
      return fail("seek failed");
    }
    const char* p = static_cast<const char*>(block);
    // write may take fewer bytes than asked, or be interrupted by a signal; the loop carries on
    // with the remainder.
    while (size > 0) {
      auto n = ::write(fd, p, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        ::close(fd);
        return fail("write failed");
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  // The loop also ends on warnings and errors, so only a clean end of data together with a
  // successful fsync counts as a whole file.
  if (rc != ARCHIVE_EOF || !synced)
    return fail("the package data is damaged");
  return {};
}

Status unpack(std::string_view package, const fs::path& into) {
  std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
  if (!a)
    return fail("no archive reader");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK)
    return fail("the package is not a .tar.gz");
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  // Anything but ARCHIVE_OK ends the loop, a warning included, and the check after it accepts only
  // the archive's regular end.
  while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw)
      return fail("an entry without a name");
    std::string_view name = without_dot_slash(raw);
    if (name.empty() || name == ".")
      continue; // the archive's own root
    if (!safe_entry_path(name))
      return fail("unsafe entry " + std::string(name));
    // Dereferencing the components is valid only because safe_entry_path has just accepted the
    // same name. The test runs per entry, since an earlier entry may have created the link.
    if (behind_link(into, *components(name)))
      return fail("an entry lies behind a link: " + std::string(name));
    // A hard link can carry the file type of a regular file, so it must be caught before the
    // switch.
    if (archive_entry_hardlink(entry))
      return fail("hard links are not accepted");
    const fs::path target = into / std::string(name);
    std::error_code ec;
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      fs::create_directories(target, ec);
      if (ec)
        return fail("cannot create a folder");
      break;
    case AE_IFREG: {
      fs::create_directories(target.parent_path(), ec);
      if (ec)
        return fail("cannot create a folder");
      // Group and others lose write permission, set-id bits are dropped, and the owner can always
      // read and write: 0777 becomes 0755 and 0444 becomes 0644. The umask may narrow this
      // further.
      const mode_t mode = (archive_entry_perm(entry) & 0755) | 0600;
      ZV_TRY_VOID(write_file(target, a.get(), mode));
      break;
    }
    case AE_IFLNK: {
      const char* link = archive_entry_symlink(entry);
      if (!link || !safe_link_target(name, link))
        return fail("a link leaves the package: " + std::string(name));
      fs::create_directories(target.parent_path(), ec);
      if (ec || ::symlink(link, target.c_str()) != 0)
        return fail("cannot create a link");
      break;
    }
    default:
      return fail("an entry of a kind the package may not hold: " + std::string(name));
    }
  }
  if (rc != ARCHIVE_EOF)
    return fail("the package is damaged");
  return {};
}

// The hidden name beside `app_dir` of an install's new tree ("new") or of the old tree it keeps
// ("old"); a random tail follows it.
std::string sibling_tree_name(const fs::path& app_dir, std::string_view kind) {
  // For a folder "app" and the kind "old" this gives ".app.old-". remove_old_trees searches for
  // this same prefix, so both must keep using this function. The path must not end in a slash, or
  // filename() would be empty.
  return "." + app_dir.filename().string() + "." + std::string(kind) + "-";
}

fs::path new_sibling_tree(const fs::path& app_dir, std::string_view kind) {
  return app_dir.parent_path() / (sibling_tree_name(app_dir, kind) + util::random_alnum(12));
}

fs::path new_old_tree_path(const fs::path& app_dir) {
  return new_sibling_tree(app_dir, "old");
}

// Puts `fresh` in place of `current`: the two folders exchanged in one step where the file system
// can, else two renames with the first undone when the second fails. Answers where the tree that
// was `current` now lies: `aside`, or `fresh` when the move after an exchange failed.
Result<fs::path> swap_trees(const fs::path& fresh, const fs::path& current, const fs::path& aside) {
  // After the exchange the old tree lies at the path of the fresh one, hence the rename from there
  // to aside. If that rename fails the swap has still succeeded, and the caller is told the path
  // where the old tree stayed.
  if (::syscall(SYS_renameat2, AT_FDCWD, fresh.c_str(), AT_FDCWD, current.c_str(),
                RENAME_EXCHANGE) == 0)
    return ::rename(fresh.c_str(), aside.c_str()) == 0 ? aside : fresh;
  // Without an exchange there is a short moment between the two renames when nothing lies at the
  // installed path.
  if (::rename(current.c_str(), aside.c_str()) != 0)
    return fail("cannot move the installed tree aside");
  if (::rename(fresh.c_str(), current.c_str()) != 0) {
    (void)::rename(aside.c_str(), current.c_str());
    return fail("cannot move the new tree in");
  }
  return aside;
}

} // namespace

std::string installation_kind(const fs::path& executable) {
  std::ifstream in(executable.parent_path() / kInstallMarkerName);
  std::string line;
  if (!in || !std::getline(in, line))
    return {};
  return line;
}

bool safe_entry_path(std::string_view path) {
  // A leading "./" is not stripped here and would be refused as a "." component; unpack strips it
  // beforehand.
  if (path.starts_with('/'))
    return false;
  return components(path).has_value();
}

bool safe_link_target(std::string_view entry, std::string_view target) {
  if (target.empty() || target.starts_with('/'))
    return false;
  auto where = components(without_dot_slash(entry));
  if (!where)
    return false;
  // The link's folder depth; the target's leading ".." may climb that far, and no ".." may follow
  // a name.
  long depth = static_cast<long>(where->size()) - 1;
  bool named = false;
  std::size_t at = 0;
  while (at <= target.size()) {
    auto slash = target.find('/', at);
    auto part = target.substr(at, slash == std::string_view::npos ? target.npos : slash - at);
    if (part == "..") {
      if (named || --depth < 0)
        return false;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    if (slash == std::string_view::npos)
      break;
    at = slash + 1;
  }
  return true;
}

Result<fs::path> install_package_tree(std::string_view package, const fs::path& app_dir,
                                      std::string_view client_name) {
  const fs::path fresh = new_sibling_tree(app_dir, "new");
  std::error_code ec;
  // create_directory answers false without an error when the folder already exists, so both
  // results are tested and a leftover tree is not unpacked into.
  if (!fs::create_directory(fresh, ec) || ec)
    return fail("cannot create the new tree");
  fs::permissions(fresh, fs::perms(0755), fs::perm_options::replace, ec);
  auto cleanup = [&] {
    std::error_code ignored;
    fs::remove_all(fresh, ignored);
  };
  if (auto unpacked = unpack(package, fresh); !unpacked) {
    cleanup();
    return std::unexpected(unpacked.error());
  }
  const fs::path client = fresh / std::string(client_name);
  struct stat st{};
  // lstat refuses a symbolic link under the client's name, even one that points at a program
  // inside the package.
  if (::lstat(client.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
    cleanup();
    return fail("the package holds no client program");
  }
  // The installed marker overwrites one from the package, so installation_kind answers the same
  // after the update as before.
  fs::copy_file(app_dir / kInstallMarkerName, fresh / kInstallMarkerName,
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    cleanup();
    return fail("cannot carry the install marker over");
  }
  // Cleanup is right only on failure. After a successful swap the fresh path may be where the old
  // tree lies, and removing it would destroy the way back.
  auto old_tree = swap_trees(fresh, app_dir, new_old_tree_path(app_dir));
  if (!old_tree)
    cleanup();
  return old_tree;
}

Status restore_old_tree(const fs::path& old_tree, const fs::path& app_dir) {
  // The kept tree now plays the fresh one. The replaced tree gets an "old" name before its
  // removal, so if deleting stops halfway, remove_old_trees can still find the rest.
  ZV_TRY(const fs::path replaced, swap_trees(old_tree, app_dir, new_old_tree_path(app_dir)));
  std::error_code ec;
  fs::remove_all(replaced, ec);
  return {};
}

void remove_old_trees(const fs::path& app_dir) {
  const std::string prefix = sibling_tree_name(app_dir, "old");
  // Paths are collected first and removed afterwards, so the folder is not changed while it is
  // being iterated.
  std::vector<fs::path> old_trees;
  std::error_code ec;
  for (fs::directory_iterator it(app_dir.parent_path(), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().starts_with(prefix))
      old_trees.push_back(it->path());
  for (const auto& tree : old_trees)
    fs::remove_all(tree, ec);
}

Status exec_program(const fs::path& program, const std::vector<std::string>& args) {
  // The pointers borrow from args, which stays alive until the exec; execv needs the closing null
  // pointer to find the end.
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Listening sockets, lock files and pipes of this process must not reach the new program.
  (void)::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), argv.data());
  // Reached only when execv fails. The descriptors were marked close-on-exec rather than closed,
  // so this process can still use them.
  return fail("cannot start the new program");
}

} // namespace zelvik::update
