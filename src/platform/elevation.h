#pragma once
// Elevation of the own process and the elevated launch of a program.
#include "util/result.h"

#include <memory>
#include <string>
#include <vector>

namespace zelvik::platform {

// The one failure text of an elevated launch, whatever the cause (declined prompt included).
inline constexpr const char* kElevationRefused = "Запуск от имени администратора отменён";

class Elevation {
public:
  virtual ~Elevation() = default;
  // Whether the own process runs elevated; any failure to tell counts as not elevated.
  virtual bool is_elevated() = 0;
  // Starts `exe` (an absolute path) elevated with `args`. The arguments end with the
  // elevation-parent option, which a Windows command line carries unquoted. Answers once the
  // elevated program has started, or kElevationRefused.
  virtual Status launch_elevated(const std::string& exe, const std::vector<std::string>& args) = 0;
};

// The implementation for this system.
std::unique_ptr<Elevation> make_system_elevation();

} // namespace zelvik::platform
