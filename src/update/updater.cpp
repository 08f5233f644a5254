#include "update/updater.h"

#include "update/feed.h"

#include <fstream>
#include <system_error>

namespace zelvik::update {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Result<OJson, std::string> check_for_update(Updates& updates, const std::string& running_version) {
  if (!updates.enabled)
    return OJson(nullptr);
  CheckSettings settings{running_version, updates.timings.feed_timeout};
  auto found = updates.backend->check(settings);
  if (!found)
    return fail(std::string(kCheckFailed));
  if (*found && !package_url_allowed((*found)->url))
    return fail(std::string(kUrlRefused));
  {
    std::lock_guard package(updates.package_mutex);
    if (updates.downloaded_package &&
        (!*found || (*found)->version != updates.downloaded_package->version))
      updates.downloaded_package.reset();
    std::lock_guard release(updates.found_mutex);
    updates.found_release = *found;
  }
  if (!*found)
    return OJson(nullptr);
  OJson info = OJson::object();
  info["version"] = (*found)->version;
  info["currentVersion"] = (*found)->current_version;
  return info;
}

bool ProgressThrottle::should_emit(Clock::time_point now, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> total) {
  const bool due = !last_ || now - *last_ >= interval_ || (total && downloaded == *total);
  if (due)
    last_ = now;
  return due;
}

OJson progress_json(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  OJson p = OJson::object();
  p["downloaded"] = downloaded;
  p["total"] = total ? OJson(*total) : OJson(nullptr);
  return p;
}

Result<void, std::string> download_update(Updates& updates, const ProgressSink& emit) {
  std::optional<Release> release;
  {
    std::lock_guard lock(updates.found_mutex);
    release = updates.found_release;
  }
  if (!release || !updates.backend)
    return fail(std::string(kNothingToDownload));
  {
    std::lock_guard lock(updates.package_mutex);
    if (updates.downloaded_package && updates.downloaded_package->version == release->version)
      return {};
  }

  const auto start = Clock::now();
  auto since_start = [start] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  };
  // The chunk hook and the stall watch run on the same thread here, but the time of the last
  // chunk stays an atomic value: it is the one thing the two share.
  std::atomic<std::uint64_t> last_chunk_ms{0};
  std::uint64_t received = 0;
  ProgressThrottle throttle(updates.timings.progress_interval);
  auto on_chunk = [&](std::size_t piece, std::optional<std::uint64_t> total) {
    received += piece;
    last_chunk_ms.store(since_start());
    if (throttle.should_emit(Clock::now(), received, total) && emit)
      emit(progress_json(received, total));
  };
  const auto limit = static_cast<std::uint64_t>(updates.timings.stall_limit.count());
  const auto period = static_cast<std::uint64_t>(updates.timings.stall_period.count());
  std::uint64_t next_test = period;
  bool stalled = false;
  auto keep_going = [&] {
    const auto now = since_start();
    if (now < next_test)
      return true;
    next_test = now + period;
    if (now - last_chunk_ms.load() > limit) {
      stalled = true;
      return false;
    }
    return true;
  };
  auto bytes = updates.backend->download(*release, on_chunk, keep_going);
  if (stalled)
    return fail(std::string(kDownloadStalled));
  if (!bytes)
    return fail(std::string(kDownloadFailed));
  std::lock_guard lock(updates.package_mutex);
  updates.downloaded_package = DownloadedPackage{release->version, std::move(*bytes)};
  return {};
}

void write_restart_marker(const fs::path& marker, const std::string& version) {
  std::error_code ec;
  fs::create_directories(marker.parent_path(), ec);
  std::ofstream out(marker, std::ios::binary | std::ios::trunc);
  out << version; // failures ignored: the install goes on without a marker
}

Result<void, std::string> install_update(Updates& updates, const InstallSteps& steps) {
  if (steps.stop_connection)
    steps.stop_connection();
  if (steps.quitting)
    steps.quitting->store(true);
  auto refuse = [&](const char* text) -> Result<void, std::string> {
    if (steps.quitting)
      steps.quitting->store(false);
    return fail(std::string(text));
  };
  std::optional<Release> release;
  {
    std::lock_guard lock(updates.found_mutex);
    release = updates.found_release;
  }
  if (!release || !updates.backend)
    return refuse(kNothingToInstall);
  std::optional<DownloadedPackage> package;
  {
    std::lock_guard lock(updates.package_mutex);
    package = std::exchange(updates.downloaded_package, std::nullopt);
  }
  if (!package || package->version != release->version)
    return refuse(kNotDownloaded);
  if (steps.marker)
    write_restart_marker(*steps.marker, package->version);
  if (updates.backend->install(package->bytes, *release))
    updates.backend->restart(); // returns only when the new program could not be started
  if (steps.marker) {
    std::error_code ec;
    fs::remove(*steps.marker, ec);
  }
  {
    std::lock_guard lock(updates.package_mutex);
    if (!updates.downloaded_package)
      updates.downloaded_package = std::move(package);
  }
  return refuse(kInstallFailed);
}

} // namespace zelvik::update
