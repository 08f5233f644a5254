#include "platform/linux/session_bus.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace zelvik::platform {

namespace {

constexpr const char* kAddressVar = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kNoBus = "disabled:";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v)
    return std::nullopt;
  return std::string(v);
}

bool socket_at(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

SessionBusChoice choose_session_bus(const std::optional<std::string>& address,
                                    const std::optional<std::string>& runtime_dir,
                                    const std::function<bool(const std::string&)>& is_socket) {
  if (address && !address->empty())
    return {*address != kNoBus, std::nullopt};
  if (runtime_dir && runtime_dir->starts_with("/")) {
    const std::string bus = *runtime_dir + "/bus";
    if (is_socket(bus))
      return {true, "unix:path=" + bus};
  }
  return {false, std::string(kNoBus)};
}

bool settle_session_bus(const char* program) {
  const auto choice = choose_session_bus(env(kAddressVar), env("XDG_RUNTIME_DIR"), socket_at);
  if (choice.address)
    ::setenv(kAddressVar, choice.address->c_str(), 1);
  if (!choice.available)
    std::fprintf(stderr,
                 "%s: no D-Bus session bus; going on without the key store, tray menu, "
                 "notifications and desktop proxy settings that need one\n",
                 program);
  return choice.available;
}

} // namespace zelvik::platform
