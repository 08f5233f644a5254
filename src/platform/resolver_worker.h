#pragma once
// The portable half of a system resolver: the blocking lookup runs on a detached worker that
// shares the answer slot with the caller, so a lookup that outlives its time-out finishes on its
// own and its answer is dropped. Each system's resolver supplies only its blocking call.
#include "platform/ip_address.h"
#include "util/result.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zelvik::platform {

using LookupAnswer = Result<std::vector<IpAddress>>;

// Runs `blocking` on a worker thread and waits at most `timeout` for its answer.
LookupAnswer lookup_with_timeout(std::function<LookupAnswer()> blocking,
                                 std::chrono::milliseconds timeout);

// The system's blocking lookup of `host`: one definition per platform (getaddrinfo on Linux,
// GetAddrInfoW on Windows). make_system_resolver wraps it in lookup_with_timeout.
LookupAnswer system_lookup(const std::string& host);

// Appends the address held in `bytes` (4 bytes, or 16 when `v6`) unless `out` already has it.
void add_address(std::vector<IpAddress>& out, bool v6, const void* bytes);

} // namespace zelvik::platform
