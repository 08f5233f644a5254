#pragma once
// Installed copies on Linux: `cmake --install` lays the program out in one folder of the prefix
// (<prefix>/lib/zelvik-vpn: the client, the core slot, resources) and writes the marker file
// `install-kind` there. An update package is a .tar.gz of that folder's content. Installing it
// unpacks it beside the folder under entry checks, then swaps the two folders by rename, so a
// failure at any step leaves the old tree in place and working. The old tree is kept beside the
// new one until the new program runs: a restart that fails puts it back, and the new program
// removes it.
#include "util/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::update {

// The marker's name and the kind it names for a copy that may update itself.
inline constexpr const char* kInstallMarkerName = "install-kind";
#if defined(_WIN32)
inline constexpr const char* kSelfUpdatingInstallKind = "nsis";
#else
inline constexpr const char* kSelfUpdatingInstallKind = "prefix";
#endif

// The kind named by the marker beside `executable` (its first line), empty without one.
std::string installation_kind(const std::filesystem::path& executable);

// Whether an archive path may be unpacked: relative, no "..", "." or empty component after an
// optional leading "./".
bool safe_entry_path(std::string_view path);
// Whether a symbolic link at `entry` pointing at `target` stays inside the tree: a relative target
// whose ".." components all lead it and climb no higher than the tree's root. (A ".." after a
// name could climb out through a link of that name.) Entries are never created behind a link, so
// the link's own folder is where its path says.
bool safe_link_target(std::string_view entry, std::string_view target);

// Unpacks `package` into a new folder beside `app_dir`, requires `client_name` in it as an
// executable file, carries the old install marker over, and swaps the new tree in. Answers the
// folder beside `app_dir` where the old tree is kept.
Result<std::filesystem::path> install_package_tree(std::string_view package,
                                                   const std::filesystem::path& app_dir,
                                                   std::string_view client_name);
// Puts the old tree kept at `old_tree` back in place of `app_dir` and removes the one it replaces.
Status restore_old_tree(const std::filesystem::path& old_tree,
                        const std::filesystem::path& app_dir);
// Removes the old trees that installs kept beside `app_dir`: the work of the program that
// replaced them, once it runs.
void remove_old_trees(const std::filesystem::path& app_dir);

// Replaces this process with `program` and `args` (args[0] included); returns only on failure.
// Every descriptor above standard error is closed by the exec.
Status exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

} // namespace zelvik::update
