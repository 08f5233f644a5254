#pragma once
// telegram_start, telegram_stop, telegram_status and telegram_open: the page's commands of the
// relay. None takes arguments from the page.
#include "framework/commands.h"

namespace zelvik::telegram {

void register_telegram_commands(fw::CommandTable& table);

} // namespace zelvik::telegram
