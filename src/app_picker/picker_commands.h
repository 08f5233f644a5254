#pragma once
// running_applications -> [names] | null failure, choose_executable -> path | null | null failure.
// Both are asynchronous: the process walk runs on the blocking pool; the dialog runs on the UI
// thread (the platform's dialog posts itself there) while the command's task waits.
#include "framework/commands.h"

namespace zelvik::app_picker {

void register_picker_commands(fw::CommandTable& table);

} // namespace zelvik::app_picker
