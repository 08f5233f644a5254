#pragma once
// Modal information messages as GTK dialogs. Needs gtk_init; the console form
// (make_console_dialogs) serves where there is no display.
#include "platform/dialogs.h"

#include <memory>

namespace zelvik::platform {

std::unique_ptr<Dialogs> make_gtk_dialogs();

} // namespace zelvik::platform
