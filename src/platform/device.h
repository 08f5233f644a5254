#pragma once
// What the system tells about the device: the installation's machine identifier, the host name,
// the system's name, version and processor architecture.
#include <memory>
#include <optional>
#include <string>

namespace zelvik::platform {

class Device {
public:
  virtual ~Device() = default;
  // The raw machine identifier as stored (not trimmed), or none when unavailable.
  virtual std::optional<std::string> machine_id() = 0;
  // The host name, any invalid text already replaced by U+FFFD; none when unavailable.
  virtual std::optional<std::string> host_name() = 0;
  virtual std::string os() = 0;
  // The version text, or none when it cannot be queried.
  virtual std::optional<std::string> os_version() = 0;
  virtual std::string arch() = 0;
};

std::unique_ptr<Device> make_system_device();

} // namespace zelvik::platform
