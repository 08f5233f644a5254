#pragma once
// Processes on Linux, through /proc and pidfd: the executable is the /proc/PID/exe link, or the
// first word of /proc/PID/cmdline when the link cannot be read (another user's process, root's
// included); elevation is an effective user id of 0 on the Uid line of /proc/PID/status.
#include "platform/process.h"

#include <filesystem>

namespace zelvik::platform::linux_impl {

class ProcProcesses : public Processes {
public:
  explicit ProcProcesses(std::filesystem::path proc = "/proc") : proc_(std::move(proc)) {}
  std::uint32_t current_pid() override;
  Result<std::string> current_executable() override;
  Result<bool> wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) override;
  Result<std::string> image_path(std::uint32_t pid) override;
  Result<bool> is_process_elevated(std::uint32_t pid) override;

private:
  std::filesystem::path proc_;
};

// The effective user id from the text of a /proc/PID/status file.
Result<std::uint32_t> effective_uid_from_status(std::string_view status_text);

} // namespace zelvik::platform::linux_impl
