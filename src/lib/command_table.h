#pragma once
#include "framework/commands.h"
#include "platform/device.h"

#include <memory>

namespace zelvik::lib {

// The table of every page command this build answers. A command whose module is not built is
// simply absent, and its name answers "not found". `device_info` answers from `device`, or from the
// system's device when it is null.
fw::CommandTable build_command_table(std::shared_ptr<platform::Device> device = nullptr);

} // namespace zelvik::lib
