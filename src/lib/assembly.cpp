#include "lib/assembly.h"

#include "compact/compact_mode.h"
#include "core/engine_commands.h"
#include "core/network_transition.h"
#include "framework/app_flags.h"
#include "lib/command_table.h"
#include "lib/deep_links.h"
#include "lib/desktop_plugins.h"
#include "net/ca_store.h"
#include "net/net_settings.h"
#include "net/traffic.h"
#include "platform/services.h"
#include "platform/shell_platform.h"
#include "presence/presence.h"
#include "telegram/relay.h"
#include "telegram/relay_setup.h"
#include "update/prefix_install.h"
#include "zapret/zapret_commands.h"

#include <memory>

namespace zelvik::lib {

void assemble(fw::Application& app, const AssemblyOptions& options) {
  // Managed state, registered once each in this order; each area fills its own slot. The parsed
  // CA stores come first because the engine and the Zapret record keep them; every HTTPS request
  // of the client takes its trust from them.
  auto ca_stores = std::make_shared<net::CaStores>();
  auto core = core::make_core_manager(app, options.core_executable, std::nullopt, ca_stores);
  app.manage(core);                                        // 1.
  app.manage(std::make_shared<core::NetworkTransition>()); // 2.
  app.manage(std::make_shared<fw::Flags>());               // 3.
  app.manage(presence::make_presence(app)); // 4. (its tasks follow the Relay's route)
  auto relay = std::make_shared<telegram::Relay>(app.runtime(), telegram::relay_environment(app, core, options.telegram_upstream_port));
  core->set_relay_sink(relay->route()); // the engine's route publishes now reach the relay
  app.manage(relay); // 5.
  app.manage(std::make_shared<compact::Compact>()); // 6.
  app.manage(zapret::make_zapret(app, ca_stores));  // the Zapret package and settings
  app.manage(ca_stores);                            // the CA stores, each bundle parsed once
  app.manage(std::make_shared<net::MetricsClient>(net::net_settings(app).limits)); // core_traffic
  // The shell's system pieces and the deep-link plug-in, which takes the process's own arguments
  // at once so that a first start with a link has it as its current link.
  auto shell = options.shell ? options.shell : platform::headless_shell_platform();
  if (shell->installer_kind.empty() && !app.paths().executable.empty())
    shell->installer_kind = update::installation_kind(app.paths().executable);
  app.manage(std::move(shell));
  auto deep_links = std::make_shared<DeepLinkPlugin>(std::vector<std::string>{
      app.config().deep_link_scheme.empty() ? std::string("rirezudiz")
                                            : app.config().deep_link_scheme});
  deep_links->handle_args(app.args);
  app.manage(std::move(deep_links));
  register_deep_link_commands(app);
  register_desktop_plugin_commands(app);
  auto table = std::make_shared<fw::CommandTable>(build_command_table(options.device));
  app.bridge().set_dispatcher([&app, table](fw::Call& call) { return table->dispatch(app, call); });
}

} // namespace zelvik::lib
