#pragma once
// The device on Linux: the machine identifier from /etc/machine-id, then
// /var/lib/dbus/machine-id; the host name from gethostname; "Linux" and the kernel release from
// uname; the architecture the program is built for.
#include "platform/device.h"

#include <filesystem>
#include <vector>

namespace zelvik::platform::linux_impl {

class SystemDevice : public Device {
public:
  explicit SystemDevice(std::vector<std::filesystem::path> machine_id_files =
                            {"/etc/machine-id", "/var/lib/dbus/machine-id"})
      : machine_id_files_(std::move(machine_id_files)) {}
  std::optional<std::string> machine_id() override;
  std::optional<std::string> host_name() override;
  std::string os() override { return "Linux"; }
  std::optional<std::string> os_version() override;
  std::string arch() override { return "x86_64"; }

private:
  std::vector<std::filesystem::path> machine_id_files_;
};

} // namespace zelvik::platform::linux_impl
