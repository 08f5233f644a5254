#include "compact/compact_commands.h"

#include "compact/compact_mode.h"
#include "compact/window_adapter.h"

namespace zelvik::compact {

using fw::Answer;
using fw::Body;
using fw::CommandInput;

void register_compact_commands(fw::CommandTable& table) {
  table.add(
      {"set_compact", fw::Mode::Sync, fw::failure(), [](const CommandInput& in) -> Result<Body> {
         ZV_TRY(const bool compact, in.boolean("compact"));
         ZV_TRY(auto state, in.state<Compact>("Compact"));
         auto window = in.app.window(in.window);
         return fw::sync_body([state, window, compact]() -> Answer {
           if (!window)
             return fw::failure();
           auto ops = window_ops(window);
           if (!set_compact(*state, *ops, compact))
             return fw::failure();
           return fw::ok();
         });
       }});
}

} // namespace zelvik::compact
