#pragma once
// The system pieces start-up works through, passed in so that every decision can be exercised
// with fakes.
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/process.h"
#include "platform/single_instance.h"

namespace zelvik::lib {

struct StartupPlatform {
  platform::Elevation& elevation;
  platform::Processes& processes;
  platform::Dialogs& dialogs;
  // Null while this build has no way to find the running instance: no hand-off is attempted.
  platform::InstanceDiscovery* discovery = nullptr;
};

} // namespace zelvik::lib
