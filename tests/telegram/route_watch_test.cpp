// The route channel: every publish wakes every receiver, the exit watcher's change only from
// ViaCore, and a waiting receiver can be cancelled or sees the channel close.
#include "telegram/route_watch.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace zelvik::telegram {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;

// True when the receiver wakes within `limit`.
fw::Task<bool> wakes_within(RouteReceiver* r, std::chrono::milliseconds limit) {
  asio::steady_timer t(co_await asio::this_coro::executor, limit);
  auto got = co_await (r->changed() || t.async_wait(asio::use_awaitable));
  co_return got.index() == 0;
}

struct RouteWatchTest : ::testing::Test {
  fw::Runtime rt{2, 1};
  bool wakes(RouteReceiver& r, std::chrono::milliseconds limit = 2s) {
    return asio::co_spawn(rt.executor(), wakes_within(&r, limit), asio::use_future).get();
  }
  ~RouteWatchTest() override { rt.shutdown(); }
};

TEST_F(RouteWatchTest, EveryPublishWakesEveryReceiverEvenWithAnEqualValue) {
  RouteWatch w;
  EXPECT_EQ(w.current(), RelayRoute::direct());
  auto a = w.subscribe(), b = w.subscribe();
  EXPECT_FALSE(wakes(a, 100ms)); // the value at subscription counts as seen
  w.publish(RelayRoute::direct());
  EXPECT_TRUE(wakes(a));
  EXPECT_TRUE(wakes(b));
  EXPECT_FALSE(wakes(a, 100ms));
  w.publish(RelayRoute::via_core(1080));
  EXPECT_EQ(a.snapshot().route, RelayRoute::via_core(1080));
  EXPECT_TRUE(wakes(a));
}

TEST_F(RouteWatchTest, TakingTheRouteMarksItsOwnVersionSeen) {
  RouteWatch w;
  auto r = w.subscribe();
  w.publish(RelayRoute::paused());
  w.publish(RelayRoute::via_core(1080));
  const auto taken = r.take();
  EXPECT_EQ(taken.route, RelayRoute::via_core(1080));
  EXPECT_EQ(taken.version, w.version());
  EXPECT_FALSE(wakes(r, 100ms)); // both publishes were taken at once
  w.publish(RelayRoute::direct());
  EXPECT_TRUE(wakes(r));
}

TEST_F(RouteWatchTest, TheExitWatchersChangeTouchesOnlyViaCore) {
  RouteWatch w;
  auto r = w.subscribe();
  w.pause_if_via_core();
  EXPECT_FALSE(wakes(r, 100ms));
  EXPECT_EQ(w.current(), RelayRoute::direct());
  w.publish(RelayRoute::via_core(1080));
  EXPECT_TRUE(wakes(r));
  w.pause_if_via_core();
  EXPECT_TRUE(wakes(r));
  EXPECT_EQ(w.current(), (RelayRoute{RelayRoute::Tag::Paused, 1080}));
}

TEST_F(RouteWatchTest, ACancelledWaitLeavesNoWaiterAndAClosedChannelAnswersFalse) {
  auto w = std::make_unique<RouteWatch>();
  auto r = w->subscribe();
  EXPECT_FALSE(wakes(r, 50ms)); // cancelled by the timer
  auto closed = asio::co_spawn(rt.executor(), r.changed(), asio::use_future);
  std::this_thread::sleep_for(50ms);
  w.reset();
  EXPECT_FALSE(closed.get());
}

} // namespace
} // namespace zelvik::telegram
