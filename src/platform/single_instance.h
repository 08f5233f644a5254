#pragma once
// Finding the running primary instance of this application for the current desktop session.
// The primary registers itself under two names formed from the application identifier:
// <identifier>-sic and <identifier>-siw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::platform {

inline std::string single_instance_class_name(std::string_view identifier) {
  return std::string(identifier) + "-sic";
}
inline std::string single_instance_window_name(std::string_view identifier) {
  return std::string(identifier) + "-siw";
}

class InstanceDiscovery {
public:
  virtual ~InstanceDiscovery() = default;
  // The process identifier of the running primary instance, or none when there is none (or it
  // cannot be told).
  virtual std::optional<std::uint32_t> find_primary(std::string_view identifier) = 0;
};

} // namespace zelvik::platform
