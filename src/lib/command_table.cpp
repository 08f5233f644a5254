#include "lib/command_table.h"

#include "lib/device_info.h"

namespace zelvik::lib {

// Each module registers its own commands; the order here is the order of the table.
CommandTable build_command_table() {
  CommandTable table;
  register_device_commands(table);
  return table;
}

} // namespace zelvik::lib
