#pragma once
// The process flags: pending deep links and the switches read by the window events, the commands
// and the exit path.

#include <atomic>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace zelvik::fw {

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

} // namespace zelvik::fw
