#pragma once
// Compact mode's window operations on an fw::Window: logical pixels there, physical here.
#include "compact/window_ops.h"
#include "framework/window.h"

#include <memory>

namespace zelvik::compact {

std::unique_ptr<WindowOps> window_ops(std::shared_ptr<fw::Window> window);

} // namespace zelvik::compact
