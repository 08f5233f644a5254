#pragma once
// The engine's page commands: core_start, core_stop, core_status, tun_support and
// grant_tun_capability; and the construction of the CoreManager record for this system.
#include "core/core_manager.h"
#include "framework/application.h"
#include "framework/commands.h"

#include <memory>
#include <optional>

namespace zelvik::core {

void register_engine_commands(fw::CommandTable& table);

// The CoreManager of this process, wired to the system's launcher, proxy store, route queries,
// resolver and elevation check, with "core-exit" emitted on the application. `core_executable`
// replaces the core found beside the executable (dev hosts only); `dev_assets` is the development
// tree's rule-file folder (dev hosts only). The connectivity check takes the application's CA
// bundle from `ca_stores` (may be null).
std::shared_ptr<CoreManager>
make_core_manager(fw::Application& app, std::optional<fs::path> core_executable = std::nullopt,
                  std::optional<fs::path> dev_assets = std::nullopt,
                  std::shared_ptr<net::CaStores> ca_stores = nullptr);

// The TunSupport record: {"supported":true,"ready":<elevated>,"action":"none"|"relaunch_admin"}.
OJson tun_support(bool elevated);

} // namespace zelvik::core
