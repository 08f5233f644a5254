#pragma once
// The system's device under another system's name: everything `device_info` answers comes from
// the real device except the system's name. The dev host's --device-os uses it, so that browser
// tests can show the page what it offers only on another system (the Zapret mode on Windows)
// while every command still runs here for real.
#include "platform/device.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zelvik::devhost {

class ReportedOsDevice : public platform::Device {
public:
  ReportedOsDevice(std::shared_ptr<platform::Device> real, std::string os)
      : real_(std::move(real)), os_(std::move(os)) {}
  std::optional<std::string> machine_id() override { return real_->machine_id(); }
  std::optional<std::string> host_name() override { return real_->host_name(); }
  std::string os() override { return os_; }
  std::optional<std::string> os_version() override { return real_->os_version(); }
  std::string arch() override { return real_->arch(); }

private:
  std::shared_ptr<platform::Device> real_;
  std::string os_;
};

} // namespace zelvik::devhost
