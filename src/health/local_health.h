#pragma once
// Whether the installed program is intact: the signatures of the program and of the core, and the
// digests of the core and its companion files against the shipped ones. Reads files only.
#include "framework/app_config.h"
#include "framework/commands.h"
#include "health/file_digest.h"
#include "platform/code_signature.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvik::health {

namespace fs = std::filesystem;

enum class HealthVerdict : std::uint8_t { Verified = 0, RepairNeeded = 1, Unavailable = 2 };

// "verified", "repair_needed" or "unavailable".
std::string_view to_text(HealthVerdict v);

// What a system ships beside the program: Windows a PE core (image digest) and the Wintun driver;
// Linux an ELF core, which has no attached signature to leave out (whole-file digest), and no
// driver file (the kernel has its own TUN device).
struct ShippedLayout {
  DigestKind core_digest = DigestKind::Image;
  bool wintun = true;
};
ShippedLayout windows_layout();
ShippedLayout linux_layout();
ShippedLayout this_system_layout();

struct HealthInputs {
  std::optional<fs::path> resources;      // nothing: the check reaches no conclusion
  std::optional<fs::path> own_executable; // nothing: not signed
  std::optional<fs::path> core_executable;
  fw::IntegrityDigests digests;
  ShippedLayout layout = this_system_layout();
};

struct CheckedItem {
  fs::path path;
  std::string expected;
  DigestKind kind;
};

// The items in their checking order: the core, geoip.dat, geosite.dat, wintun.dll (when shipped).
// An unknown core path is checked as the missing file it is.
std::vector<CheckedItem> checked_items(const HealthInputs& in);

// Runs on the blocking pool. The core's signature is asked for only when the program's own
// signature is trusted.
HealthVerdict check_local_health(const HealthInputs& in, platform::CodeSignature& signatures);

// The inputs of this application: its resource folder, own executable, the core beside it and
// the build's digests.
HealthInputs health_inputs(const fw::Application& app);

// local_health: asynchronous, never fails; a fault of the blocking job answers "unavailable".
void register_health_commands(fw::CommandTable& table);

} // namespace zelvik::health
