#pragma once
// The Zapret mode's page commands, `zapret_profiles` and `zapret_start`, and the Zapret record of
// managed state: the settings of a start, the verified package of this process run and the
// remembered profile of the automatic selection.
#include "core/core_manager.h"
#include "framework/app_config.h"
#include "framework/application.h"
#include "framework/commands.h"
#include "platform/process_tools.h"
#include "platform/protected_folder.h"
#include "zapret/package.h"
#include "zapret/select.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvik::zapret {

inline constexpr std::string_view kFolderPrefix = "zelvik-zapret-";

struct ZapretEnvironment {
  PackageSpec package;
  DownloadPolicy download;
  std::optional<std::filesystem::path> cache_dir; // where a stored copy may be
  std::shared_ptr<platform::ProtectedDirs> dirs;
  std::function<std::string()> draw_name; // the folder name's random part (18 characters)
  std::shared_ptr<platform::ProcessTools> processes; // for the check for another Zapret
  std::string media_domain;
  fw::ServiceHosts hosts; // the service checks of the automatic selection
  std::string ca_file;    // empty: the system's roots
  std::shared_ptr<net::CaStores> ca_stores;  // its parsed stores, for the checks and the download
  std::vector<std::string> check_connect_to; // tests and the dev host: the checks' connect_to
  // Time bounds; tests shrink them.
  std::chrono::milliseconds settle{650};
  std::chrono::milliseconds budget{32000};
  std::chrono::milliseconds check_limit{3000};
};

class Zapret {
public:
  explicit Zapret(ZapretEnvironment env) : env_(std::move(env)) {}
  const ZapretEnvironment& environment() const { return env_; }
  PackageCell& package() { return package_; }
  RememberedProfile& remembered() { return remembered_; }

private:
  ZapretEnvironment env_;
  PackageCell package_;
  RememberedProfile remembered_;
};

// The record of this process: the build settings' package and service hosts, the system's folders
// and process list; the download and the checks trust the application's CA bundle, taken from
// `ca_stores` (may be null).
std::shared_ptr<Zapret> make_zapret(fw::Application& app,
                                    std::shared_ptr<net::CaStores> ca_stores = nullptr);

// Whether a process of one of the engines' names runs (any letter case). A snapshot that cannot
// be taken counts as none.
bool other_zapret_running(platform::ProcessTools& tools);

// Everything of a start after the transition lock, on the calling (blocking) thread: the checks in
// their order, the package, the folder and its unpacking, then the start body.
Result<core::CoreStatus, core::CommandError> run_zapret_start(Zapret& zapret,
                                                              core::CoreManager& manager,
                                                              std::string_view profile);

void register_zapret_commands(fw::CommandTable& table);

} // namespace zelvik::zapret
