#pragma once
// The framework's own page commands that work on windows and on the application itself:
//   "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
//   "plugin:window|hide", "plugin:window|show", "plugin:window|start_dragging",
//   "plugin:window|set_focus"                   -> null
//   "plugin:window|is_visible"                  -> boolean: shown and not minimised
//   "plugin:app|version"                        -> the product version text
// Each window command acts on the calling window (Call::window); a call from a window the
// application does not know fails. Host-neutral: the GTK client and the dev host both use it.
#include "framework/application.h"

namespace zelvik::fw {

void register_window_commands(Application& app);

} // namespace zelvik::fw
