#pragma once
// The content security policy the dev host sends with its pages: the application's own policy with
// the bridge's WebSocket origin allowed for connections, and nothing else changed.
#include <string>
#include <string_view>

namespace zelvik::devhost {

// Appends `source` to the policy's connect-src directive. A policy without one gains a connect-src
// that keeps what default-src allowed (its fallback) plus `source`, so no other connection is
// opened up.
std::string extend_connect_src(std::string_view policy, std::string_view source);

} // namespace zelvik::devhost
