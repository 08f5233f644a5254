#include "import_windows/handoff.h"

#include "platform/elevation_args.h"
#include "import_windows/import_link.h"
#include "util/text.h"

namespace zelvik::import_windows {

bool same_executable_path(std::string_view a, std::string_view b) {
  return util::equal_ascii_fold(util::utf8_lossy(a), util::utf8_lossy(b));
}

HandOff hand_off_import(std::span<const std::string> args, const fw::AppConfig& config,
                        platform::StartupPlatform& platform) {
  if (args.size() != 2)
    return HandOff::NotAttempted;
  const std::string& link = args[1];
  if (!util::is_valid_utf8(link) || !is_import_link(link, config) ||
      platform.elevation.is_elevated())
    return HandOff::NotAttempted;

  if (!platform.discovery)
    return HandOff::NotAttempted;
  auto primary = platform.discovery->find_primary(config.identifier);
  if (!primary)
    return HandOff::NotAttempted;
  auto theirs = platform.processes.image_path(*primary);
  if (!theirs)
    return HandOff::NotAttempted;
  auto ours = platform.processes.current_executable();
  if (!ours || !same_executable_path(*theirs, *ours))
    return HandOff::NotAttempted;
  auto elevated = platform.processes.is_process_elevated(*primary);
  if (!elevated || !*elevated)
    return HandOff::NotAttempted;

  // The running instance is this program, elevated: from here on the process ends with 0.
  auto refuse = [&] {
    platform.dialogs.message_box(kImportRefused, kMessageCaption);
    return HandOff::Refused;
  };
  auto exe = platform.processes.current_executable();
  if (!exe)
    return refuse();
  auto launched = platform.elevation.launch_elevated(
      *exe, platform::handoff_arguments(link, platform.processes.current_pid()));
  if (!launched)
    return refuse(); // the refusal text itself is dropped, as the message says enough
  return HandOff::Launched;
}

} // namespace zelvik::import_windows
