#pragma once
// The bodies of the updater commands over the `Updates` record and its backend. Failures are the
// user-facing texts the commands answer.
#include "framework/json.h"
#include "update/updates_record.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zelvik::update {

inline constexpr const char* kCheckFailed = "Не удалось проверить обновления.";
inline constexpr const char* kUrlRefused =
    "The update package must use an HTTPS URL without credentials";
inline constexpr const char* kNothingToDownload = "no update to download";
inline constexpr const char* kDownloadStalled = "update download stalled";
inline constexpr const char* kDownloadFailed = "Не удалось скачать или проверить обновление.";
inline constexpr const char* kNothingToInstall = "no update to install";
inline constexpr const char* kNotDownloaded = "the update is not downloaded";
inline constexpr const char* kInstallFailed = "Не удалось установить обновление.";
inline constexpr const char* kActionFailed = "Не удалось выполнить действие.";

// `UpdateInfo` {"version", "currentVersion"} or null.
Result<OJson, std::string> check_for_update(Updates& updates, const std::string& running_version);

// Decides which received pieces become "updater-progress" events: the first, any after at least
// `interval` since the last event, and the one that completes the announced length.
class ProgressThrottle {
public:
  explicit ProgressThrottle(std::chrono::milliseconds interval) : interval_(interval) {}
  bool should_emit(std::chrono::steady_clock::time_point now, std::uint64_t downloaded,
                   std::optional<std::uint64_t> total);

private:
  std::chrono::milliseconds interval_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// `UpdateProgress` {"downloaded", "total"}.
OJson progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total);

using ProgressSink = std::function<void(const OJson& progress)>;

// Fetches and verifies the found release's package into `downloaded_package` (nothing to do when
// that version is already held), sending progress to `emit`.
Result<void, std::string> download_update(Updates& updates, const ProgressSink& emit);

struct InstallSteps {
  std::function<void()> stop_connection; // the core stop and the system proxy restore
  std::atomic<bool>* quitting = nullptr;
  std::optional<std::filesystem::path> marker; // update.restart
};

// Stops the connection first in every case, then installs and restarts; returns only on failure
// (with `quitting` clear again).
Result<void, std::string> install_update(Updates& updates, const InstallSteps& steps);

// Writes the version into the marker (creating its folder); failures are dropped.
void write_restart_marker(const std::filesystem::path& marker, const std::string& version);

} // namespace zelvik::update
