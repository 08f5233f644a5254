#pragma once
// The own process and other processes by identifier: identity, executable image, elevation and
// waiting for an end.
#include "util/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zelvik::platform {

class Processes {
public:
  virtual ~Processes() = default;
  virtual std::uint32_t current_pid() = 0;
  // The full path of the own executable.
  virtual Result<std::string> current_executable() = 0;
  // Waits until the process ends or `timeout` passes. True when it ended (or was already gone
  // after being seen), false on time-out; a failure when it cannot be watched at all.
  virtual Result<bool> wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) = 0;
  // The full path of the executable another process runs.
  virtual Result<std::string> image_path(std::uint32_t pid) = 0;
  // Whether that process runs elevated.
  virtual Result<bool> is_process_elevated(std::uint32_t pid) = 0;
};

std::unique_ptr<Processes> make_system_processes();

} // namespace zelvik::platform
