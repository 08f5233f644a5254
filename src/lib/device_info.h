#pragma once
// Device identity for the page (`device_info`): a salted digest of the machine identifier (never
// the identifier itself), the system's name and version, a model name derived from the version,
// and the architecture.
#include "framework/json.h"
#include "platform/device.h"

#include <memory>
#include <string>
#include <string_view>

namespace zelvik::fw {
class CommandTable;
}

namespace zelvik::lib {

struct DeviceInfo {
  std::string hwid, os, os_version, model, arch;
};

// 32 lower-case hex digits: the first 16 bytes of SHA-256("dedivo-kfx:" + id), where id is the
// machine identifier with Unicode white space trimmed from both ends.
std::string hwid(std::string_view machine_id);

// "Windows 11" (10.0.N with N >= 22000), "Windows 10" (10.0.N below), else "Windows PC". The third
// dot-separated part is read up to the next "." as a 32-bit unsigned decimal.
std::string model(std::string_view os_version);

// Gathers the answer: the machine identifier, else the host name (else an empty identifier);
// "Unknown" for a version that cannot be queried. Never fails.
DeviceInfo device_info(platform::Device& device);

// Keys in the order hwid, os, osVersion, model, arch.
OJson to_json(const DeviceInfo& info);

// `device_info`, synchronous, answering from the given device (null: the system's).
void register_device_commands(fw::CommandTable& table,
                              std::shared_ptr<platform::Device> device = nullptr);

} // namespace zelvik::lib
