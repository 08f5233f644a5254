#pragma once
// The one-time set-up before the loop runs, on the UI thread:
//   1. admin at launch (not elevated, flag on): relaunch elevated and end this process;
//   2. an orphaned core named by runtime/core.pid is ended;
//   3. stale runtime/config.json and runtime/probe/probe-<port>.json files are deleted;
//   4. a system proxy left on by a crash is restored;
//   5-6. the tray with its menu (a failure here fails the set-up);
//   7. the updater (only for an installation that may update itself, with a key and endpoints)
//      and `Updates`;
//   8. deep links: the scheme handler, the links of an elevated relaunch, the current links, the
//      new-URL and notification-click handlers;
//   9. the window is shown unless the start is a login start (--minimized) that does not follow
//      an update.
// Every step but the tray drops its errors: a leftover that cannot be removed is tried again at
// the next start.
#include "framework/application.h"
#include "platform/shell_platform.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::lib {

inline constexpr const char* kMinimizedArg = "--minimized";

enum class AdminLaunch { NotWanted, Relaunched, Declined };
AdminLaunch admin_at_launch_step(fw::Application& app, platform::ShellPlatform& shell, bool elevated);

// Reads, trims and deletes core.pid; when it held only ASCII digits, ends that process if it is
// the core.
void remove_orphaned_core(const std::optional<std::filesystem::path>& pid_path,
                          platform::ProcessTools& tools);

// "probe-<port>.json" with the port a u16 in decimal: one optional "+", digits (leading zeros
// allowed), value at most 65535.
bool is_probe_file_name(std::string_view name);
void remove_stale_runtime_files(const std::optional<std::filesystem::path>& data_dir);

// toggle "Подключиться", show "Открыть Zelvik VPN", a separator, quit "Выход".
std::vector<platform::TrayMenuEntry> tray_menu();
Status install_tray(fw::Application& app, platform::ShellPlatform& shell);

// The updater section is an object with a non-blank "pubkey" text and a non-empty "endpoints"
// array, and the installer kind is the self-updating one (update::kSelfUpdatingInstallKind).
bool updater_allowed(const Json& config, std::string_view installer_kind);

// Registers `Updates`, with the service's updater when `updater_allowed`.
void updater_step(fw::Application& app, const platform::ShellPlatform& shell);

void deep_link_step(fw::Application& app, platform::ShellPlatform& shell, bool elevated);

// Deletes the marker; true ("after an update") when the deletion succeeded.
bool consume_update_marker(const std::optional<std::filesystem::path>& marker);

enum class WindowStart { Show, Hidden };
WindowStart window_start(std::span<const std::string> args, bool after_update);

// Steps 2 to 4: what a crashed run left behind (its core, stale runtime files, a system proxy
// still on). The dev host runs them at its start too.
void repair_after_crash(fw::Application& app);

// The whole sequence; fails only when the tray cannot be built.
Status run_setup(fw::Application& app);

} // namespace zelvik::lib
