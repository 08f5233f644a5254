#pragma once
// The system's file dialog for picking one executable. The dialog itself runs on the UI thread;
// `done` may run on any thread, exactly once: a path, nothing when the user cancelled, or a
// failure.
#include "util/result.h"

#include <functional>
#include <optional>
#include <string>

namespace zelvik::platform {

class ExecutableDialog {
public:
  virtual ~ExecutableDialog() = default;
  using Done = std::function<void(Result<std::optional<std::string>>)>;
  virtual void choose(Done done) = 0;
};

} // namespace zelvik::platform
