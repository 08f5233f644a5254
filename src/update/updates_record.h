#pragma once
// The updater's managed state: the release the last check found and the verified package kept in
// memory between download and install. Registered by the set-up step in every case, with
// `enabled` telling whether this installation may update itself.
//
// Lock order: `package_mutex` before `found_mutex`, and both together only in the check.
#include "update/release.h"
#include "update/updater_backend.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zelvik::update {

struct DownloadedPackage {
  std::string version;
  std::string bytes;
};

// Every time bound of the updater; tests shrink them.
struct UpdateTimings {
  std::chrono::milliseconds feed_timeout{30000};
  std::chrono::milliseconds progress_interval{150};
  std::chrono::milliseconds stall_limit{60000};
  std::chrono::milliseconds stall_period{5000};
};

class Updates {
public:
  explicit Updates(bool enabled, std::shared_ptr<UpdaterBackend> backend = nullptr,
                   UpdateTimings timings = {})
      : enabled(enabled && backend), backend(std::move(backend)), timings(timings) {}

  const bool enabled;
  const std::shared_ptr<UpdaterBackend> backend; // null when not enabled
  const UpdateTimings timings;

  std::mutex found_mutex;
  std::optional<Release> found_release;

  std::mutex package_mutex;
  std::optional<DownloadedPackage> downloaded_package;
};

} // namespace zelvik::update
