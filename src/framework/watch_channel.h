#pragma once
// A single-value channel: senders replace the value, receivers read the latest one or wait until
// it changes after the version they have seen.
#include "framework/runtime.h"

#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace zelvik::fw {

template <class T> class WatchChannel {
public:
  explicit WatchChannel(T initial) : value_(std::move(initial)) {}

  void send(T v) {
    std::vector<std::function<void()>> wake;
    {
      std::lock_guard lk(m_);
      value_ = std::move(v);
      ++version_;
      wake.swap(waiters_);
    }
    for (auto& w : wake)
      w();
  }

  // The current value and its version.
  std::pair<T, std::uint64_t> borrow() const {
    std::lock_guard lk(m_);
    return {value_, version_};
  }
  T get() const { return borrow().first; }

  // Waits until the version moves past `seen`, then answers the new value and its version.
  Task<std::pair<T, std::uint64_t>> changed(std::uint64_t seen) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this, seen](auto handler) {
          std::unique_lock lk(m_);
          auto ex = asio::get_associated_executor(handler);
          if (version_ != seen) {
            lk.unlock();
            asio::post(ex, std::move(handler));
            return;
          }
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          waiters_.emplace_back([shared, ex] { asio::post(ex, std::move(*shared)); });
        },
        asio::use_awaitable);
    co_return borrow();
  }

private:
  mutable std::mutex m_;
  T value_;
  std::uint64_t version_ = 0;
  std::vector<std::function<void()>> waiters_;
};

} // namespace zelvik::fw
