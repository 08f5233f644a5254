#include "framework/app_flags.h"

namespace zelvik::fw {

void Flags::queue_pending_link(std::string link) {
  std::lock_guard lk(pending_mutex_);
  pending_links_.assign(1, std::move(link));
}

std::vector<std::string> Flags::take_pending_links() {
  std::lock_guard lk(pending_mutex_);
  return std::exchange(pending_links_, {});
}

} // namespace zelvik::fw
