#pragma once
// The relay's environment in the running application: its data folder, sealing and opener from the
// host's services, the engine's active proxy and the build-time WebSocket domain.
#include "framework/application.h"
#include "telegram/relay.h"

namespace zelvik::telegram {

RelayEnvironment relay_environment(fw::Application& app, std::shared_ptr<core::CoreManager> core);

} // namespace zelvik::telegram
