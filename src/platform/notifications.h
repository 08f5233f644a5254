#pragma once
// Desktop notifications (libnotify on Linux). A click on a notification's body runs the click
// handler given at creation, on the UI thread.
#include "util/result.h"

#include <string>

namespace zelvik::platform {

class Notifier {
public:
  virtual ~Notifier() = default;
  virtual Status notify(const std::string& title, const std::string& body) = 0;
};

} // namespace zelvik::platform
