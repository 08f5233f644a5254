#include "lib/assembly.h"

#include "lib/command_table.h"

#include <memory>

namespace zelvik::lib {

void assemble(fw::Application& app, const AssemblyOptions& options) {
  // Managed state, in order, is registered here as each area lands.
  auto table = std::make_shared<CommandTable>(build_command_table());
  app.bridge().set_dispatcher(
      [&app, table](fw::Call& call) { return table->dispatch(app, call); });
}

} // namespace zelvik::lib
