#pragma once
// The pieces every elevated relaunch shares: quoting for a Windows command line, the
// elevation-parent option that ties the new process to the one that launched it, and the argument
// lists of the three callers (import hand-off, admin at launch, relaunch_as_admin).
#include "util/windows_args.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::platform {

inline constexpr std::string_view kElevationParentOption = "--zelvik-elevation-parent=";

// Appends `arg` to `out` quoted by the rules of the Microsoft C run-time parser.
using util::quote_windows_arg;

// The parent identifier of an elevated relaunch: the LAST argument (argv[0] is the program path
// and never counts) must be valid text made of the option and a 32-bit unsigned decimal. None
// when absent, malformed, or equal to `own_pid`.
std::optional<std::uint32_t> parse_elevation_parent(std::span<const std::string> args,
                                                    std::uint32_t own_pid);

// "--zelvik-elevation-parent=<pid>".
std::string elevation_parent_option(std::uint32_t pid);

// Argument lists for the elevated launch; each ends with the option for `own_pid`.
// Import hand-off: the link, then the option.
std::vector<std::string> handoff_arguments(std::string_view link, std::uint32_t own_pid);
// Admin at launch: every argument after the program path (args[0]), then the option.
std::vector<std::string> admin_at_launch_arguments(std::span<const std::string> args,
                                                   std::uint32_t own_pid);
// relaunch_as_admin: the option only; no other argument is passed on.
std::vector<std::string> relaunch_arguments(std::uint32_t own_pid);

// The Windows parameter text of an argument list made above: every argument but the last quoted
// and followed by one space, then the last (the option) as it is.
std::u16string windows_parameters(std::span<const std::string> arguments);

} // namespace zelvik::platform
