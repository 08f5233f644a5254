#pragma once
// Locating and launching the core: its executable beside the client, the rule-file folder, the
// process description (`run -c stdin:`, XRAY_LOCATION_ASSET, the rule-file folder as working
// directory) and the spawn that hands the whole configuration over standard input. The
// configuration carries server secrets: it goes to standard input only, never to a file, the
// command line or a log.
#include "core/command_error.h"
#include "platform/process_job.h"
#include "util/result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelvik::core {

namespace fs = std::filesystem;

inline constexpr const char* kCoreFileName = "zelvik-core";

// The core beside the client executable, else in its `binaries` folder; never a bare name (a
// PATH search would run whatever program of that name comes first). Nothing when the client's
// own path is unknown.
std::optional<fs::path> core_executable_path(const std::optional<fs::path>& client_executable);

// The resource folder when geosite.dat is there; else `dev_fallback` (given only by development
// hosts) when geosite.dat is there; else the resource folder (empty when unknown).
fs::path assets_dir(const std::optional<fs::path>& resources,
                    const std::optional<fs::path>& dev_fallback);

platform::ProcessSpec build_core_command(const fs::path& executable, const fs::path& assets);

// Spawns the core and writes the whole configuration to it, then closes its standard input.
Result<std::unique_ptr<platform::ChildProcess>, CommandError>
spawn_core(platform::ProcessLauncher& launcher, const platform::ProcessSpec& spec,
           std::string_view config);

// Removes the `direct-in` inbound and its routing rules; nothing when there is none or the text
// does not parse. The output is compact JSON with sorted keys.
std::optional<std::string> strip_direct_inbound(std::string_view config);

} // namespace zelvik::core
