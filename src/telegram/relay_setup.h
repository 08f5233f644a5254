#pragma once
// The relay's environment in the running application: its data folder, sealing and opener from the
// host's services, the engine's active proxy and the build-time WebSocket domain.
#include "framework/application.h"
#include "telegram/relay.h"

namespace zelvik::telegram {

// `upstream_port` 0 keeps Telegram's port 443; a dev host may name another for local stand-ins.
RelayEnvironment relay_environment(fw::Application& app, std::shared_ptr<core::CoreManager> core,
                                   std::uint16_t upstream_port = 0);

} // namespace zelvik::telegram
