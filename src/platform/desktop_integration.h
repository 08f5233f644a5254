#pragma once
// The desktop's view of the application: the handler of its link scheme and the start at login.
// On Linux both are .desktop files: <identifier>.desktop in $XDG_DATA_HOME/applications (the
// scheme handler, also named the default handler in $XDG_CONFIG_HOME/mimeapps.list) and
// <identifier>.desktop in $XDG_CONFIG_HOME/autostart.
#include "util/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::platform {

class DesktopIntegration {
public:
  virtual ~DesktopIntegration() = default;
  // Makes this program the current user's handler of `scheme` links.
  virtual Status register_scheme(const std::string& scheme) = 0;
  virtual Result<bool> autostart_enabled() = 0;
  virtual Status enable_autostart() = 0;
  virtual Status disable_autostart() = 0;
};

// One argument of a desktop entry's Exec line: always inside double quotes with '"', '`', '$'
// and '\' escaped, '%' doubled. The caller still applies the string-value escaping below.
std::string desktop_exec_arg(std::string_view arg);
// A desktop entry string value: '\' doubled; the other escapes (\n, \t, \r) for control text.
std::string desktop_string_value(std::string_view text);

struct DesktopEntryInput {
  std::string name;
  std::string executable;        // absolute
  std::vector<std::string> args; // after the program, quoted each
  std::string field_code;        // e.g. "%u", written as an argument of its own; may be empty
  std::string mime_type;         // e.g. "x-scheme-handler/rirezudiz"; may be empty
  bool hidden_from_menus = false;
};

// The text of the desktop entry; fails when a value holds a line break or other control text
// that no desktop entry can carry safely.
Result<std::string> desktop_entry_text(const DesktopEntryInput& in);

struct XdgDirs {
  std::filesystem::path data_home;   // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config_home; // $XDG_CONFIG_HOME, else ~/.config
};

// The folders of the running process's user (XDG variables that are not absolute are ignored).
Result<XdgDirs> user_xdg_dirs();

std::shared_ptr<DesktopIntegration> make_desktop_integration(std::string identifier,
                                                             std::string product_name,
                                                             std::string executable, XdgDirs dirs,
                                                             std::vector<std::string> login_args);

} // namespace zelvik::platform
