#pragma once
// The Windows pieces start-up needs whose interface headers name no system factory: the discovery
// of the running primary instance through its named window, and message boxes.
#include "platform/dialogs.h"
#include "platform/single_instance.h"

#include <memory>

namespace zelvik::platform {

// FindWindowW with the class <identifier>-sic and the title <identifier>-siw.
std::unique_ptr<InstanceDiscovery> make_win32_instance_discovery();

// MessageBoxW without owner window and with the information icon.
std::unique_ptr<Dialogs> make_win32_dialogs();

} // namespace zelvik::platform
