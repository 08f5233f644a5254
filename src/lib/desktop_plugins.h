#pragma once
// The framework's desktop plug-in commands:
//   "plugin:autostart|is_enabled" -> bool; "plugin:autostart|enable" / "|disable" -> null
//   "plugin:notification|is_permission_granted" -> true
//   "plugin:notification|request_permission" -> "granted"
//   "plugin:notification|notify" {title, body} -> null
// They act through the shell's desktop pieces; where there are none (dev host) they fail with a
// short text.
#include "framework/application.h"

namespace zelvik::lib {

void register_desktop_plugin_commands(fw::Application& app);

} // namespace zelvik::lib
