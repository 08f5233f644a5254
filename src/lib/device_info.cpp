#include "lib/device_info.h"

#include "framework/commands.h"
#include "util/sha256.h"
#include "util/text.h"

namespace zelvik::lib {

namespace {
constexpr std::string_view kHwidSalt = "dedivo-kfx:";
}

std::string hwid(std::string_view machine_id) {
  std::string input(kHwidSalt);
  input += util::trim_white_space(machine_id);
  return util::sha256_hex(input).substr(0, 32); // the first 16 bytes
}

std::string model(std::string_view v) {
  auto first_dot = v.find('.');
  if (first_dot == std::string_view::npos)
    return "Windows PC";
  auto second_dot = v.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos)
    return "Windows PC";
  auto major = v.substr(0, first_dot);
  auto minor = v.substr(first_dot + 1, second_dot - first_dot - 1);
  auto rest = v.substr(second_dot + 1);
  auto build = util::parse_u32(rest.substr(0, rest.find('.')));
  if (!build || major != "10" || minor != "0")
    return "Windows PC";
  return *build >= 22000 ? "Windows 11" : "Windows 10";
}

DeviceInfo device_info(platform::Device& device) {
  // Left open by the rules: with neither identifier nor host name the empty identifier is hashed.
  auto id = device.machine_id();
  if (!id || util::trim_white_space(*id).empty())
    id = device.host_name();
  DeviceInfo info;
  info.hwid = hwid(id.value_or(""));
  info.os = device.os();
  info.os_version = device.os_version().value_or("Unknown");
  info.model = model(info.os_version);
  info.arch = device.arch();
  return info;
}

OJson to_json(const DeviceInfo& info) {
  OJson j = OJson::object();
  j["hwid"] = info.hwid;
  j["os"] = info.os;
  j["osVersion"] = info.os_version;
  j["model"] = info.model;
  j["arch"] = info.arch;
  return j;
}

void register_device_commands(fw::CommandTable& table, std::shared_ptr<platform::Device> device) {
  if (!device)
    device = platform::make_system_device();
  table.add({"device_info", fw::Mode::Sync, fw::failure(),
             [device](const fw::CommandInput&) -> Result<fw::Body> {
               return fw::sync_body([device] { return fw::ok(to_json(device_info(*device))); });
             }});
}

} // namespace zelvik::lib
