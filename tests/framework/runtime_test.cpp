/*
 * Exercises the coroutine runtime and the two primitives built for its tasks, a mutex that can be
 * held across awaits and a channel whose waiters wake on a newer version. The test thread is
 * outside the runtime: it spawns tasks and blocks on a std::future until they deliver. Runtime is
 * declared first in each test, so it is destroyed after the objects declared below it.
 */
#include "framework/async_mutex.h"
#include "framework/runtime.h"
#include "framework/watch_channel.h"

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace zelvik::fw;
using namespace std::chrono_literals;

namespace {
// Runs a task to its end and hands its result or exception to the calling thread. It blocks in
// get(), so it must not be called from a runtime thread the task needs.
template <class T> T run_on(Runtime& rt, Task<T> task) {
  std::promise<T> p;
  auto f = p.get_future();
  // Task and promise are passed as parameters because those are moved into the coroutine frame;
  // captures would stay in the lambda object, which is gone once this statement ends.
  rt.spawn([](Task<T> t, std::promise<T> p) -> Task<void> {
    try {
      p.set_value(co_await std::move(t));
    } catch (...) {
      p.set_exception(std::current_exception());
    }
  }(std::move(task), std::move(p)));
  return f.get();
}
} // namespace

TEST(Runtime, RunBlockingAnswersOnTheRuntimeAndRethrows) {
  Runtime rt(2, 2);
  auto value = run_on<int>(rt, [](Runtime& rt) -> Task<int> {
    auto job = [] { return 41 + 1; };
    co_return co_await rt.run_blocking(job);
  }(rt));
  EXPECT_EQ(value, 42);
  EXPECT_THROW(run_on<int>(rt,
                           [](Runtime& rt) -> Task<int> {
                             auto job = []() -> int { throw std::runtime_error("x"); };
                             co_return co_await rt.run_blocking(job);
                           }(rt)),
               std::runtime_error);
}

TEST(Runtime, JobsThatOwnValuesReleaseThemExactlyOnce) {
  Runtime rt(2, 2);
  auto owned = std::make_shared<int>(7);
  for (int i = 0; i < 50; ++i) {
    auto got = run_on<long>(rt, [](Runtime& rt, std::shared_ptr<int> p) -> Task<long> {
      auto job = [p, text = std::string(64, 'x')] { return static_cast<long>(text.size()) + *p; };
      co_return co_await rt.run_blocking(job);
    }(rt, owned));
    // 64 characters of text plus the owned 7.
    EXPECT_EQ(got, 71);
  }
  // Only the test's own pointer may remain: a higher count means a job kept its copy, a lower one
  // that a copy was released twice.
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(AsyncMutex, SecondTaskWaitsUntilTheFirstReleasesAcrossAwaits) {
  Runtime rt(4, 1);
  AsyncMutex mutex;
  std::atomic<int> inside{0}, max_inside{0}, done{0};
  std::promise<void> all;
  for (int i = 0; i < 4; ++i) {
    rt.spawn([](Runtime& rt, AsyncMutex& m, std::atomic<int>& in, std::atomic<int>& mx,
                std::atomic<int>& d, std::promise<void>& all) -> Task<void> {
      auto guard = co_await m.lock();
      int now = ++in;
      mx = std::max(mx.load(), now);
      // Suspends while holding the lock, which gives the other three tasks time to enter if the
      // mutex let them.
      boost::asio::steady_timer t(rt.io(), 20ms);
      co_await t.async_wait(boost::asio::use_awaitable);
      // Has to come before the release, or the next holder could count 2 without any real overlap.
      --in;
      // Released before the task is counted as done, so that the mutex is already free when the
      // fourth task wakes the test and locked() is checked.
      guard.release();
      if (++d == 4)
        all.set_value();
    }(rt, mutex, inside, max_inside, done, all));
  }
  all.get_future().wait();
  EXPECT_EQ(max_inside.load(), 1);
  EXPECT_FALSE(mutex.locked());
}

TEST(WatchChannel, WaiterWakesOnTheNextSend) {
  Runtime rt(1, 1);
  WatchChannel<int> ch(0);
  auto [v0, ver0] = ch.borrow();
  EXPECT_EQ(v0, 0);
  std::promise<int> got;
  // The runtime has one thread: the send posted here runs only once the waiter has suspended in
  // changed(), so it is the wake-up path that delivers the value, never the early return.
  rt.spawn([](Runtime& rt, WatchChannel<int>& ch, std::uint64_t seen,
              std::promise<int>& got) -> Task<void> {
    boost::asio::post(rt.executor(), [&ch] { ch.send(7); });
    auto [v, ver] = co_await ch.changed(seen);
    EXPECT_EQ(ver, seen + 1);
    got.set_value(v);
  }(rt, ch, ver0, got));
  EXPECT_EQ(got.get_future().get(), 7);
}
