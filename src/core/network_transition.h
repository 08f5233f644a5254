#pragma once
// The connection transition lock.
#include "framework/async_mutex.h"

namespace zelvik::core {

// Held for the whole of every command that changes the connection (connect, disconnect, Zapret
// start, relay start) so that they never overlap. Guards no data; starts unlocked.
class NetworkTransition {
public:
  fw::Task<fw::AsyncMutex::Guard> lock() { return mutex_.lock(); }
  fw::AsyncMutex::Guard try_lock() { return mutex_.try_lock(); }
  bool locked() const { return mutex_.locked(); }

private:
  fw::AsyncMutex mutex_;
};

} // namespace zelvik::core
