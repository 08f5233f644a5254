#pragma once
// A mutex for coroutines: lock() suspends the task instead of blocking its thread, and ownership
// passes straight to the next waiter in arrival order when the guard is released.
#include "framework/runtime.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace zelvik::fw {

class AsyncMutex {
public:
  class Guard {
  public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        release();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (m_)
        std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

  private:
    AsyncMutex* m_ = nullptr;
  };

  Task<Guard> lock();
  // Takes the lock only when it is free right now.
  Guard try_lock();
  bool locked() const;

private:
  void unlock();
  mutable std::mutex m_;
  bool locked_ = false;
  std::deque<std::function<void()>> waiters_;
};

} // namespace zelvik::fw
