#pragma once
// Collects the later starts an in-process single-instance primary is told about.
#include "platform/instance_channel.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace zelvik::test {

struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<platform::SecondStart> got;
  std::function<void(platform::SecondStart)> sink() {
    return [this](platform::SecondStart s) {
      std::lock_guard lk(m);
      got.push_back(std::move(s));
      cv.notify_all();
    };
  }
  // Generous: the later start is another process, under Wine a slow one.
  bool wait_for(std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(20), [&] { return got.size() >= n; });
  }
};

} // namespace zelvik::test
