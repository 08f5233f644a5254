#pragma once
// set_compact{compact}: the page's Mini/Restore toggle. Answers null; every failure answers null as
// its error value (the page shows its own text).
#include "framework/commands.h"

namespace zelvik::compact {

void register_compact_commands(fw::CommandTable& table);

} // namespace zelvik::compact
