#pragma once
// The two managed records the shell owns: the connection transition lock and the process flags.
#include "framework/async_mutex.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zelvik::lib {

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

class Flags {
public:
  // Replaces the whole pending list with this one link. Only the list changes: filtering the
  // links, telling the page ("deep-link") and showing the window are the caller's part.
  void queue_pending_link(std::string link);
  // The pending list; it is empty afterwards.
  std::vector<std::string> take_pending_links();

  // Plain switches: set with store or exchange, read with load, no lock. A clear is allowed (the
  // updater clears `quitting` after a failed install).
  std::atomic<bool> close_to_tray{false};
  std::atomic<bool> quitting{false};
  std::atomic<bool> relaunching{false};

private:
  std::mutex pending_mutex_;
  std::vector<std::string> pending_links_;
};

} // namespace zelvik::lib
