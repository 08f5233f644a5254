#include "lib/assembly.h"

#include "core/engine_commands.h"
#include "lib/command_table.h"
#include "lib/shared_state.h"

#include <memory>

namespace zelvik::lib {

void assemble(fw::Application& app, const AssemblyOptions& options) {
  // Managed state, registered once each in this order; each area fills its own slot.
  app.manage(core::make_core_manager(app));          // 1.
  app.manage(std::make_shared<NetworkTransition>()); // 2.
  app.manage(std::make_shared<Flags>());             // 3.
  // 4. Presence: registered here when the presence report lands.
  // 5. Relay: registered here when the Telegram relay lands.
  // 6. Compact: registered here when the compact window mode lands.
  auto table = std::make_shared<CommandTable>(build_command_table());
  app.bridge().set_dispatcher([&app, table](fw::Call& call) { return table->dispatch(app, call); });
}

} // namespace zelvik::lib
