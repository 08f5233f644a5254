#pragma once
// The failures of a Zapret start, with the exact texts the user sees.
#include "core/command_error.h"

namespace zelvik::zapret::errors {

core::CommandError mode_busy();
core::CommandError need_admin();
core::CommandError unknown_profile();
core::CommandError conflict();
core::CommandError download();
core::CommandError folder();
core::CommandError unpack();
core::CommandError profile_unreadable();
core::CommandError failed();

} // namespace zelvik::zapret::errors
