#include "lib/command_table.h"

namespace zelvik::lib {

// Each module registers its own commands; the order here is the order of the table.
CommandTable build_command_table() {
  CommandTable table;
  return table;
}

} // namespace zelvik::lib
