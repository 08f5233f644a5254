#pragma once
// The message a later start hands to the primary instance: {"args":[...],"cwd":"..."} in UTF-8,
// at most kMaxForwardedBytes. The same on every platform's channel.
#include "platform/instance_channel.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelvik::platform {

// The message text, or a failure when it would be longer than the cap.
Result<std::string> encode_second_start(const SecondStart& start);

// The start a message describes; none for anything but the exact shape above.
std::optional<SecondStart> decode_second_start(std::string_view text);

} // namespace zelvik::platform
