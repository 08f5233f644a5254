#pragma once
// The relay's route channel: the engine publishes how the relay reaches the outside (directly,
// through the core's SOCKS port, or paused while a connection change is under way), and the
// relay's accept loop and the presence loop follow it through receivers of their own.
//
// Every publish replaces the value, advances the version and wakes every receiver, also when the
// value is unchanged and also when nobody listens. Safe to use from any thread.
#include "core/relay_route.h"
#include "framework/runtime.h"

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace zelvik::telegram {

using core::RelayRoute;

class RouteReceiver;

class RouteWatch final : public core::RelayRouteSink {
public:
  RouteWatch();
  // Closes the channel: waiting receivers are woken and see it closed.
  ~RouteWatch() override;
  RouteWatch(const RouteWatch&) = delete;
  RouteWatch& operator=(const RouteWatch&) = delete;

  // Dropped once the route is held paused.
  void publish(RelayRoute route) override;
  // For the process's end: publishes Paused, and every later publish is dropped, so that no start
  // or stop still on its way makes the route live again.
  void hold_paused();
  // The exit watcher's change: ViaCore becomes Paused with its port kept; any other value stays
  // and nobody is woken.
  void pause_if_via_core() override;

  // The current value (read lock only).
  RelayRoute current() const;
  std::uint64_t version() const;

  // A receiver for which the current version counts as seen.
  RouteReceiver subscribe() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

// One follower of the channel.
class RouteReceiver {
public:
  explicit RouteReceiver(std::shared_ptr<RouteWatch::State> state);

  // Completes once the version moves past the one seen, and marks the new one seen. Answers false
  // when the channel is closed. Honours cancellation (it then throws operation_aborted like any
  // cancelled asio operation, or answers through as_tuple).
  fw::Task<bool> changed();

  // Callback form of changed() for event pumps: `done(open)` is posted to `ex` once the version
  // moves past the one seen (marked seen then) or the channel closes. Answers a ticket for
  // cancel().
  std::uint64_t on_change(boost::asio::any_io_executor ex, std::function<void(bool open)> done);
  // Drops a pending on_change callback; it is then never called.
  void cancel(std::uint64_t ticket);

  // The current value together with the version that published it, without marking it seen.
  struct Snapshot {
    RelayRoute route;
    std::uint64_t version = 0;
  };
  Snapshot snapshot() const;
  // The current value together with its version, which then counts as seen.
  Snapshot take();
  std::uint64_t seen() const { return seen_->load(); }

private:
  std::shared_ptr<RouteWatch::State> state_;
  // Shared with pending callbacks, which mark the version they woke for.
  std::shared_ptr<std::atomic<std::uint64_t>> seen_;
};

} // namespace zelvik::telegram
