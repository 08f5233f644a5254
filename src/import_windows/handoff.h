#pragma once
// The import hand-off of a non-elevated start: when the only argument is an import link and an
// elevated instance of this same program is running, this process starts itself elevated with the
// link and ends, so that the elevated copy passes the link to the running instance. The user
// declining the elevation prompt gets one information message.
#include "framework/app_config.h"
#include "platform/startup_platform.h"

#include <span>
#include <string>
#include <string_view>

namespace zelvik::import_windows {

inline constexpr std::string_view kImportRefused =
    "Импорт отменён. Откройте Zelvik VPN и вставьте ссылку вручную или повторите импорт с "
    "подтверждением Windows.";
inline constexpr std::string_view kMessageCaption = "Zelvik VPN";

enum class HandOff {
  NotAttempted, // go on with the normal start
  Launched,     // the elevated copy was started: end with 0
  Refused,      // the message was shown: end with 0
};

// Two executable paths name the same program: after replacing invalid text by U+FFFD, equal
// byte length and equal bytes once ASCII A-Z are folded to lower case (no other folding).
bool same_executable_path(std::string_view a, std::string_view b);

// `args` as the process received them, program path first.
HandOff hand_off_import(std::span<const std::string> args, const fw::AppConfig& config,
                        platform::StartupPlatform& platform);

} // namespace zelvik::import_windows
