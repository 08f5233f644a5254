#pragma once
// Elevation on Linux: the effective user id 0, and a launch through pkexec. pkexec clears the
// environment, so the display and session variables a window needs are passed through
// `pkexec env NAME=value ... /abs/exe args...`; nothing else of the environment is forwarded. The
// argument vector goes to posix_spawn; no shell ever parses it.
#include "platform/elevation.h"

#include <functional>
#include <optional>

namespace zelvik::platform::linux_impl {

struct PkexecOptions {
  std::string pkexec = "/usr/bin/pkexec";
  std::string env = "/usr/bin/env";
  std::vector<std::string> forwarded = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                        "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"};
  // Reads a variable of the own environment; the process environment when unset.
  std::function<std::optional<std::string>(const std::string&)> getenv;
};

class PkexecElevation : public Elevation {
public:
  explicit PkexecElevation(PkexecOptions options = {});
  bool is_elevated() override;
  // pkexec does not return when the program starts: it becomes it. The launch counts as started
  // when the child's command name turns into the program's, or when the child ends with a status
  // other than pkexec's own 126 (dismissed) and 127 (not authorised or failed).
  Status launch_elevated(const std::string& exe, const std::vector<std::string>& args) override;

  // The argument vector handed to posix_spawn, or a failure for an unusable exe path.
  Result<std::vector<std::string>> command_line(const std::string& exe,
                                                const std::vector<std::string>& args) const;

private:
  PkexecOptions options_;
};

} // namespace zelvik::platform::linux_impl
