#pragma once
// The folders of the application: per-user data (the role of the roaming folder on Windows),
// per-user cache, the shipped resources and the own executable.
//
// The rule itself is pure (resolve_app_locations takes the environment and the look-ups as input);
// system_app_locations feeds it from the running process.
#include "util/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelvik::platform {

struct AppLocations {
  std::filesystem::path data;
  std::filesystem::path cache;
  std::filesystem::path resources;
  std::filesystem::path executable;
};

struct PathInputs {
  std::string identifier;
  std::function<std::optional<std::string>(const std::string&)> env;
  // Home folder of a user id from the passwd database.
  std::function<std::optional<std::string>(unsigned uid)> home_of;
  unsigned own_uid = 0;
  std::filesystem::path executable;
  std::function<bool(const std::filesystem::path&)> is_dir;
};

// data  = $XDG_CONFIG_HOME (else <home>/.config) / identifier
// cache = $XDG_CACHE_HOME (else <home>/.cache) / identifier
// home  = the invoking user's home when started through pkexec (PKEXEC_UID), else $HOME, else the
//         passwd entry of the own user. XDG variables that are not absolute paths are ignored.
// resources = <exe dir>/../share/zelvik-vpn when that folder exists (installed), else <exe dir>.
Result<AppLocations> resolve_app_locations(const PathInputs& in);

// The locations of the running process (/proc/self/exe, the real environment and passwd).
// Nothing is created here; each user of a folder creates it (mode 0700) when it needs it. A copy
// started through pkexec hands what it creates in the invoking user's folders to that user
// (util::FileOps::owner_for).
Result<AppLocations> system_app_locations(const std::string& identifier);

} // namespace zelvik::platform
