#pragma once
// The page's shell commands, all synchronous on the UI thread:
//   set_tray {labels: TrayLabels} -> null | "Не удалось выполнить действие."
//   take_pending_links            -> [link] or []
//   set_close_to_tray {enabled}   -> null
//   quit_app                      -> null (quitting set, exit 0 requested)
//   admin_at_launch               -> bool | "Не удалось прочитать настройки запуска."
//   set_admin_at_launch {enabled} -> null | "Не удалось сохранить настройки запуска."
//   relaunch_as_admin             -> null | "Не удалось запустить приложение от имени
//   администратора."
// and, asynchronous on the blocking pool, the application pickers running_applications and
// choose_executable (app_picker/picker_commands.h).
#include "framework/application.h"
#include "framework/commands.h"
#include "platform/shell_platform.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zelvik::lib {

inline constexpr const char* kTrayFailure = "Не удалось выполнить действие.";
inline constexpr const char* kReadLaunchFailure = "Не удалось прочитать настройки запуска.";
inline constexpr const char* kSaveLaunchFailure = "Не удалось сохранить настройки запуска.";
inline constexpr const char* kRelaunchFailure =
    "Не удалось запустить приложение от имени администратора.";
inline constexpr const char* kAdminFlagName = "admin-at-launch";

struct TrayLabels {
  bool connected = false;
  std::string tooltip, toggle, show, quit;
};

// All five keys are required (other keys are ignored); the failure is the framework's argument
// failure for `labels`.
Result<TrayLabels> parse_tray_labels(const fw::CommandInput& in, std::string_view key);

struct TrayHandles;
// Icon, tooltip (its failure ignored), then the three texts, stopping at the first failure.
Status apply_tray_labels(TrayHandles& tray, const TrayLabels& labels);

// <data>/admin-at-launch; none when the data folder is unknown.
std::optional<std::filesystem::path> admin_at_launch_path(const fw::Application& app);
Result<bool> read_admin_at_launch(const fw::Application& app, platform::FlagFiles& files);
Status write_admin_at_launch(const fw::Application& app, platform::FlagFiles& files, bool enabled);

// relaunch_as_admin's body: on a started elevated copy `quitting` is set, the core stopped and
// exit 0 requested; otherwise nothing changes and the answer is the failure text.
fw::Answer relaunch_as_admin(fw::Application& app, platform::ShellPlatform& shell);

void register_shell_commands(fw::CommandTable& table);

} // namespace zelvik::lib
