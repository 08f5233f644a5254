#include "core/core_launch.h"

#include "framework/json.h"
#include "framework/page_json.h"

namespace zelvik::core {

std::optional<fs::path> core_executable_path(const std::optional<fs::path>& client_executable) {
  if (!client_executable || !client_executable->is_absolute() ||
      !client_executable->has_parent_path())
    return std::nullopt;
  fs::path dir = client_executable->parent_path();
  fs::path beside = dir / kCoreFileName;
  std::error_code ec;
  if (fs::exists(beside, ec))
    return beside;
  fs::path in_binaries = dir / "binaries" / kCoreFileName;
  if (fs::exists(in_binaries, ec))
    return in_binaries;
  return beside;
}

fs::path assets_dir(const std::optional<fs::path>& resources,
                    const std::optional<fs::path>& dev_fallback) {
  std::error_code ec;
  if (resources && fs::exists(*resources / "geosite.dat", ec))
    return *resources;
  if (dev_fallback && fs::exists(*dev_fallback / "geosite.dat", ec))
    return *dev_fallback;
  return resources ? *resources : fs::path();
}

platform::ProcessSpec build_core_command(const fs::path& executable, const fs::path& assets) {
  platform::ProcessSpec spec;
  spec.executable = executable;
  spec.args = {"run", "-c", "stdin:"};
  spec.env = {{"XRAY_LOCATION_ASSET", assets.string()}};
  spec.working_dir = assets;
  return spec;
}

Result<std::unique_ptr<platform::ChildProcess>, CommandError>
spawn_core(platform::ProcessLauncher& launcher, const platform::ProcessSpec& spec,
           std::string_view config) {
  auto child = launcher.spawn(spec);
  if (!child)
    return fail(child.error().kind == platform::SpawnErrorKind::Io ? errors::config_not_delivered()
                                                                   : errors::spawn_failed());
  auto& c = *child;
  if (!c->write_stdin(config)) {
    c->close_stdin();
    c->kill_and_wait();
    return fail(errors::config_not_delivered());
  }
  c->close_stdin();
  return std::move(c);
}

std::optional<std::string> strip_direct_inbound(std::string_view config) {
  auto parsed = fw::parse_page_json(config);
  if (!parsed)
    return std::nullopt;
  Json& doc = *parsed;
  if (!doc.is_object() || !doc.contains("inbounds") ||
      !doc["inbounds"].is_array())
    return std::nullopt;
  auto is_direct = [](const Json& in) {
    return in.is_object() && in.contains("tag") && in["tag"] == "direct-in";
  };
  Json& inbounds = doc["inbounds"];
  auto before = inbounds.size();
  Json kept = Json::array();
  for (auto& in : inbounds)
    if (!is_direct(in))
      kept.push_back(in);
  if (kept.size() == before)
    return std::nullopt;
  inbounds = std::move(kept);
  Json::json_pointer rules_at("/routing/rules");
  if (doc.contains(rules_at) && doc[rules_at].is_array()) {
    Json rules = Json::array();
    for (auto& r : doc[rules_at]) {
      bool only_direct = r.is_object() && r.contains("inboundTag") && r["inboundTag"].is_array() &&
                         r["inboundTag"].size() == 1 && r["inboundTag"][0] == "direct-in";
      if (!only_direct)
        rules.push_back(r);
    }
    doc[rules_at] = std::move(rules);
  }
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace zelvik::core
