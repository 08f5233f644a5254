#pragma once
#include "framework/commands.h"

namespace zelvik::lib {

// The table of every page command this build answers. A command whose module is not built is
// simply absent, and its name answers "not found".
fw::CommandTable build_command_table();

} // namespace zelvik::lib
