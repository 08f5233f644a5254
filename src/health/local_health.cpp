#include "health/local_health.h"

#include "core/core_launch.h"

#include <algorithm>

namespace zelvik::health {

std::string_view to_text(HealthVerdict v) {
  switch (v) {
  case HealthVerdict::Verified:
    return "verified";
  case HealthVerdict::RepairNeeded:
    return "repair_needed";
  case HealthVerdict::Unavailable:
    break;
  }
  return "unavailable";
}

ShippedLayout windows_layout() {
  return {DigestKind::Image, true};
}

ShippedLayout linux_layout() {
  return {DigestKind::WholeFile, false};
}

ShippedLayout this_system_layout() {
#ifdef _WIN32
  return windows_layout();
#else
  return linux_layout();
#endif
}

std::vector<CheckedItem> checked_items(const HealthInputs& in) {
  const fs::path& res = in.resources ? *in.resources : fs::path();
  // An empty path never opens: it reads as missing.
  std::vector<CheckedItem> items = {
      {in.core_executable.value_or(fs::path()), in.digests.core, in.layout.core_digest},
      {res / "geoip.dat", in.digests.geoip, DigestKind::WholeFile},
      {res / "geosite.dat", in.digests.geosite, DigestKind::WholeFile},
  };
  if (in.layout.wintun)
    items.push_back({res / "wintun.dll", in.digests.wintun, DigestKind::WholeFile});
  return items;
}

HealthVerdict check_local_health(const HealthInputs& in, platform::CodeSignature& signatures) {
  if (!in.resources)
    return HealthVerdict::Unavailable;
  bool is_signed = false;
  if (in.own_executable &&
      signatures.state(*in.own_executable) == platform::SignatureState::Trusted)
    is_signed = in.core_executable &&
                signatures.state(*in.core_executable) == platform::SignatureState::Trusted;
  std::vector<FileState> states;
  for (const auto& item : checked_items(in))
    states.push_back(file_digest_state(item.path, item.expected, item.kind));
  if (std::any_of(states.begin(), states.end(), [](FileState s) { return s != FileState::Ok; }))
    return HealthVerdict::RepairNeeded;
  return is_signed ? HealthVerdict::Verified : HealthVerdict::Unavailable;
}

HealthInputs health_inputs(const fw::Application& app) {
  HealthInputs in;
  const auto& paths = app.paths();
  if (!paths.resources.empty())
    in.resources = paths.resources;
  if (!paths.executable.empty()) {
    in.own_executable = paths.executable;
    in.core_executable = core::core_executable_path(paths.executable);
  }
  in.digests = app.config().integrity;
  return in;
}

void register_health_commands(fw::CommandTable& table) {
  const auto unavailable = fw::ok(std::string(to_text(HealthVerdict::Unavailable)));
  table.add({"local_health", fw::Mode::Async, unavailable,
             [](const fw::CommandInput& input) -> Result<fw::Body> {
               fw::Application& app = input.app;
               return fw::async_body([&app]() -> fw::Task<fw::Answer> {
                 auto job = [inputs = health_inputs(app)]() -> HealthVerdict {
                   try {
                     auto signatures = platform::make_system_code_signature();
                     return check_local_health(inputs, *signatures);
                   } catch (...) {
                     return HealthVerdict::Unavailable;
                   }
                 };
                 const HealthVerdict verdict = co_await app.runtime().run_blocking(job);
                 co_return fw::ok(std::string(to_text(verdict)));
               });
             }});
}

} // namespace zelvik::health
