#pragma once
// The updater's page commands: updater_enabled, updater_check, updater_download (with the
// "updater-progress" events) and updater_install.
#include "framework/commands.h"

#include <filesystem>
#include <optional>

namespace zelvik::update {

// <app data>/update.restart, or nothing when the application data folder is unknown.
std::optional<std::filesystem::path> update_restart_path(const fw::Application& app);

void register_update_commands(fw::CommandTable& table);

} // namespace zelvik::update
