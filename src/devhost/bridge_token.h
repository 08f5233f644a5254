#pragma once
// The secret that admits a page to the dev host's bridge: 128 random bits as lower-case hex, put
// into the page URL at start and checked on every WebSocket upgrade.
#include "util/result.h"

#include <string>
#include <string_view>

namespace zelvik::devhost {

// A fresh token from the OpenSSL random generator (32 hex digits).
Result<std::string> random_token();

// Compares in time independent of where the texts differ (lengths are not secret).
bool token_matches(std::string_view given, std::string_view expected);

} // namespace zelvik::devhost
