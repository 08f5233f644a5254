#pragma once
// The updater's four operations, in place of a framework updater plug-in: check the feed,
// download (and verify) the package, install it, restart into it. The program's backend is
// `ServiceUpdater` (feed and download over HTTPS, the platform's installer); tests pass their own.
#include "update/release.h"
#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelvik::update {

struct CheckSettings {
  std::string running_version;
  std::chrono::milliseconds feed_timeout{30000};
};

// Each received piece's length and the announced Content-Length.
using ChunkHook = std::function<void(std::size_t piece, std::optional<std::uint64_t> total)>;

class UpdaterBackend {
public:
  virtual ~UpdaterBackend() = default;
  // The release offered for this platform, nothing when none; an error (for logs) when the
  // updater cannot be built or the check fails.
  virtual Result<std::optional<Release>> check(const CheckSettings& settings) = 0;
  // The whole package, verified against the release's signature. `keep_going` is asked often
  // while the transfer runs (also while no data comes); false ends it.
  virtual Result<std::string> download(const Release& release, const ChunkHook& on_chunk,
                                       const std::function<bool()>& keep_going) = 0;
  // Puts the package in place of the installed program; an error leaves the old one working.
  virtual Status install(const std::string& package, const Release& release) = 0;
  // Starts the installed program in place of this process; returns only when that failed, after
  // trying to put the program that was installed before back in place.
  virtual void restart() = 0;
};

} // namespace zelvik::update
