#pragma once
// running_applications -> [names] | null failure, choose_executable -> path | null | null failure.
// Both are asynchronous: the process walk runs on the blocking pool; the dialog runs on the UI
// thread (the platform's dialog posts itself there) while the command's task waits.
#include "lib/dispatcher.h"

namespace zelvik::app_picker {

void register_picker_commands(lib::CommandTable& table);

} // namespace zelvik::app_picker
