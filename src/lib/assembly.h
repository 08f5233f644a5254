#pragma once
// Assembly of the application: plug-ins, managed state in its fixed order, the set-up step, the
// window-event handler and the command dispatcher. Shared by the client and the dev host so that
// both answer the page with the same logic.
#include "framework/application.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace zelvik::platform {
class Device;
struct ShellPlatform;
}

namespace zelvik::lib {

struct AssemblyOptions {
  bool gui = true; // false in the dev host: no tray, no desktop integration
  // The shell's system pieces; null: the headless ones (no tray, no desktop files).
  std::shared_ptr<platform::ShellPlatform> shell;
  // The port the relay reaches Telegram's hosts on; 0: 443. The dev host's tests stand in local
  // data centres on another port.
  std::uint16_t telegram_upstream_port = 0;
  // The proxy core to run; empty: the one beside the executable (the dev host's --core sets it).
  std::optional<std::filesystem::path> core_executable;
  // The device `device_info` tells the page about; null: the system's (the dev host's --device-os
  // names another system).
  std::shared_ptr<platform::Device> device = nullptr;
};

// Registers the managed state in order and installs the dispatcher on the application's bridge.
void assemble(fw::Application& app, const AssemblyOptions& options);

} // namespace zelvik::lib
