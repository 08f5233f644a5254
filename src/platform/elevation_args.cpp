#include "platform/elevation_args.h"

#include "util/text.h"

namespace zelvik::platform {

std::optional<std::uint32_t> parse_elevation_parent(std::span<const std::string> args,
                                                    std::uint32_t own_pid) {
  if (args.size() < 2)
    return std::nullopt;
  std::string_view last = args.back();
  if (!util::is_valid_utf8(last) || last.size() <= kElevationParentOption.size() ||
      !last.starts_with(kElevationParentOption))
    return std::nullopt;
  auto pid = util::parse_u32(last.substr(kElevationParentOption.size()));
  if (!pid || *pid == own_pid)
    return std::nullopt;
  return pid;
}

std::string elevation_parent_option(std::uint32_t pid) {
  return std::string(kElevationParentOption) + std::to_string(pid);
}

std::vector<std::string> handoff_arguments(std::string_view link, std::uint32_t own_pid) {
  return {std::string(link), elevation_parent_option(own_pid)};
}

std::vector<std::string> admin_at_launch_arguments(std::span<const std::string> args,
                                                   std::uint32_t own_pid) {
  std::vector<std::string> out;
  if (args.size() > 1)
    out.assign(args.begin() + 1, args.end());
  out.push_back(elevation_parent_option(own_pid));
  return out;
}

std::vector<std::string> relaunch_arguments(std::uint32_t own_pid) {
  return {elevation_parent_option(own_pid)};
}

std::u16string windows_parameters(std::span<const std::string> arguments) {
  std::u16string out;
  if (arguments.empty())
    return out;
  for (const auto& a : arguments.first(arguments.size() - 1)) {
    quote_windows_arg(util::utf8_to_utf16_lossy(a), out);
    out += u' ';
  }
  out += util::utf8_to_utf16_lossy(arguments.back());
  return out;
}

} // namespace zelvik::platform
