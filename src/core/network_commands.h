#pragma once
// The page commands of the network services: fetch_subscription, probe_config, probe_current,
// probe_tcp, core_traffic and diagnostic_checks. All are asynchronous; the network work runs on
// the runtime's blocking pool.
#include "framework/commands.h"

namespace zelvik::core {

void register_netsvc_commands(fw::CommandTable& table);

} // namespace zelvik::core
