#pragma once
// The system pieces start-up works through, passed in so that every decision can be exercised
// with fakes.
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/process.h"
#include "platform/single_instance.h"

namespace zelvik::platform {

struct StartupPlatform {
  Elevation& elevation;
  Processes& processes;
  Dialogs& dialogs;
  // Null while this build has no way to find the running instance: no hand-off is attempted.
  InstanceDiscovery* discovery = nullptr;
};

} // namespace zelvik::platform
