#pragma once
// One launch of a Zapret profile: its batch file read from the protected folder (at most 64 KiB),
// taken apart by the batch rules, and the named engine of the folder's bin started directly (never
// through a shell) in the kill-on-close job, with bin as its working folder. An engine that is
// gone after the settling wait counts as not started. The core manager is not touched.
#include "core/command_error.h"
#include "platform/process_job.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zelvik::zapret {

struct LaunchSeams {
  std::shared_ptr<platform::ProcessLauncher> launcher;
  std::string media_domain;
  std::chrono::milliseconds settle{650};
  std::function<void(std::chrono::milliseconds)> sleep; // empty: the thread sleeps
};

using LaunchResult = Result<std::unique_ptr<platform::ChildProcess>, core::CommandError>;

LaunchResult launch_profile(const std::filesystem::path& folder, std::string_view profile,
                            const LaunchSeams& seams);

} // namespace zelvik::zapret
