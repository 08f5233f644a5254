#pragma once
// "plugin:opener|open_url" {url: text} -> null; the link goes to `opener`, which opens only https
// and tg links. A missing or non-text url, a refused link or a launch failure fail the call with
// a short text.
#include "framework/bridge.h"
#include "platform/opener.h"

#include <memory>

namespace zelvik::fw {

void register_opener_command(Bridge& bridge, std::shared_ptr<platform::Opener> opener);

} // namespace zelvik::fw
