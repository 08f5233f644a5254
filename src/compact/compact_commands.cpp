#include "compact/compact_commands.h"

#include "compact/compact_mode.h"
#include "compact/window_adapter.h"

namespace zelvik::compact {

using lib::Answer;
using lib::Body;
using lib::CommandInput;

void register_compact_commands(lib::CommandTable& table) {
  table.add(
      {"set_compact", lib::Mode::Sync, lib::failure(), [](const CommandInput& in) -> Result<Body> {
         ZV_TRY(const bool compact, in.boolean("compact"));
         ZV_TRY(auto state, in.state<Compact>("Compact"));
         auto window = in.app.window(in.window);
         return lib::sync_body([state, window, compact]() -> Answer {
           if (!window)
             return lib::failure();
           auto ops = window_ops(window);
           if (!set_compact(*state, *ops, compact))
             return lib::failure();
           return lib::ok();
         });
       }});
}

} // namespace zelvik::compact
