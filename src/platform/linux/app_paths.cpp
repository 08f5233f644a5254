#include "platform/app_paths.h"

#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zelvik::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> absolute_var(const PathInputs& in, const std::string& name) {
  auto v = in.env(name);
  if (!v || v->empty() || (*v)[0] != '/')
    return std::nullopt;
  return v;
}

Result<std::string> user_home(const PathInputs& in) {
  if (auto pk = in.env("PKEXEC_UID")) {
    unsigned uid = 0;
    auto [end, ec] = std::from_chars(pk->data(), pk->data() + pk->size(), uid);
    if (ec != std::errc() || end != pk->data() + pk->size() || pk->empty())
      return fail("PKEXEC_UID is not a user id: " + *pk);
    auto home = in.home_of(uid);
    if (!home || home->empty() || (*home)[0] != '/')
      return fail("no home folder for user " + *pk);
    return *home;
  }
  if (auto home = absolute_var(in, "HOME"))
    return *home;
  auto home = in.home_of(in.own_uid);
  if (!home || home->empty() || (*home)[0] != '/')
    return fail("cannot determine the home folder");
  return *home;
}

} // namespace

Result<AppLocations> resolve_app_locations(const PathInputs& in) {
  if (in.identifier.empty() || in.identifier.find('/') != std::string::npos ||
      in.identifier == "." || in.identifier == "..")
    return fail("the application identifier is not a folder name");
  ZV_TRY(std::string home, user_home(in));
  auto base = [&](const char* var, const char* fallback) {
    if (auto v = absolute_var(in, var))
      return fs::path(*v);
    return fs::path(home) / fallback;
  };
  AppLocations out;
  out.data = base("XDG_CONFIG_HOME", ".config") / in.identifier;
  out.cache = base("XDG_CACHE_HOME", ".cache") / in.identifier;
  out.executable = in.executable;
  auto exe_dir = in.executable.parent_path();
  auto installed = (exe_dir.parent_path() / "share" / "zelvik-vpn").lexically_normal();
  out.resources = in.is_dir(installed) ? installed : exe_dir;
  return out;
}

Result<AppLocations> system_app_locations(const std::string& identifier) {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    return fail("cannot read the own executable path: " + ec.message());
  PathInputs in;
  in.identifier = identifier;
  in.env = [](const std::string& name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name.c_str()))
      return std::string(v);
    return std::nullopt;
  };
  in.home_of = [](unsigned uid) -> std::optional<std::string> {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
        !pw.pw_dir)
      return std::nullopt;
    return std::string(pw.pw_dir);
  };
  in.own_uid = static_cast<unsigned>(::getuid());
  in.executable = exe;
  in.is_dir = [](const fs::path& p) {
    std::error_code e;
    return fs::is_directory(p, e);
  };
  return resolve_app_locations(in);
}

} // namespace zelvik::platform
