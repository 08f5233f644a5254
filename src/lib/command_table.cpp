#include "lib/command_table.h"

#include "compact/compact_commands.h"
#include "core/engine_commands.h"
#include "health/local_health.h"
#include "lib/device_info.h"
#include "lib/shell_commands.h"
#include "lib/state_store.h"
#include "core/network_commands.h"
#include "presence/presence.h"
#include "telegram/relay_commands.h"
#include "update/update_commands.h"
#include "zapret/zapret_commands.h"

namespace zelvik::lib {

// Each module registers its own commands; the order here is the order of the table.
fw::CommandTable build_command_table(std::shared_ptr<platform::Device> device) {
  fw::CommandTable table;
  register_state_commands(table);
  register_device_commands(table, std::move(device));
  core::register_engine_commands(table);
  core::register_netsvc_commands(table);
  register_shell_commands(table);
  telegram::register_telegram_commands(table);
  compact::register_compact_commands(table);
  update::register_update_commands(table);
  health::register_health_commands(table);
  presence::register_presence_commands(table);
  zapret::register_zapret_commands(table);
  return table;
}

} // namespace zelvik::lib
