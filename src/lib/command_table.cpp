#include "lib/command_table.h"

#include "lib/device_info.h"
#include "lib/state_store.h"

namespace zelvik::lib {

// Each module registers its own commands; the order here is the order of the table.
CommandTable build_command_table() {
  CommandTable table;
  register_state_commands(table);
  register_device_commands(table);
  return table;
}

} // namespace zelvik::lib
