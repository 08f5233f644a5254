#pragma once
// set_compact{compact}: the page's Mini/Restore toggle. Answers null; every failure answers null as
// its error value (the page shows its own text).
#include "lib/dispatcher.h"

namespace zelvik::compact {

void register_compact_commands(lib::CommandTable& table);

} // namespace zelvik::compact
