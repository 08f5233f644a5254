#include "telegram/route_watch.h"

#include "framework/pending_handler.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstdint>
#include <mutex>
#include <optional>

namespace zelvik::telegram {

namespace asio = boost::asio;

struct RouteWatch::State {
  mutable std::shared_mutex m;
  RelayRoute value = RelayRoute::direct();
  std::uint64_t version = 0;
  bool closed = false;
  bool held = false; // held paused: publishes are dropped
  std::uint64_t next_ticket = 1;
  struct Waiter {
    std::uint64_t ticket;
    std::function<void()> wake; // posts the callback; called outside the lock
  };
  std::vector<Waiter> waiters;

  // Swaps the waiters out under the write lock already held by the caller.
  std::vector<Waiter> take_waiters() {
    std::vector<Waiter> out;
    out.swap(waiters);
    return out;
  }
};

namespace {

void wake_all(std::vector<RouteWatch::State::Waiter> waiters) {
  for (auto& w : waiters)
    w.wake();
}

// Runs `change` on the state under the write lock; when it changed the value, the version moves
// on and every waiter is woken (outside the lock).
template <class Change> void change_route(RouteWatch::State& state, Change change) {
  std::vector<RouteWatch::State::Waiter> wake;
  {
    std::unique_lock lk(state.m);
    if (!change(state))
      return;
    ++state.version;
    wake = state.take_waiters();
  }
  wake_all(std::move(wake));
}

} // namespace

RouteWatch::RouteWatch() : state_(std::make_shared<State>()) {}

RouteWatch::~RouteWatch() {
  std::vector<State::Waiter> wake;
  {
    std::unique_lock lk(state_->m);
    state_->closed = true;
    wake = state_->take_waiters();
  }
  wake_all(std::move(wake));
}

void RouteWatch::publish(RelayRoute route) {
  change_route(*state_, [route](State& s) {
    if (s.held)
      return false;
    s.value = route;
    return true;
  });
}

void RouteWatch::hold_paused() {
  change_route(*state_, [](State& s) {
    if (s.held)
      return false;
    s.held = true;
    s.value = RelayRoute::paused();
    return true;
  });
}

void RouteWatch::pause_if_via_core() {
  change_route(*state_, [](State& s) {
    if (s.value.tag != RelayRoute::Tag::ViaCore)
      return false;
    s.value.tag = RelayRoute::Tag::Paused; // the port stays
    return true;
  });
}

RelayRoute RouteWatch::current() const {
  std::shared_lock lk(state_->m);
  return state_->value;
}

std::uint64_t RouteWatch::version() const {
  std::shared_lock lk(state_->m);
  return state_->version;
}

RouteReceiver RouteWatch::subscribe() const {
  return RouteReceiver(state_);
}

RouteReceiver::RouteReceiver(std::shared_ptr<RouteWatch::State> state)
    : state_(std::move(state)), seen_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
  std::shared_lock lk(state_->m);
  seen_->store(state_->version);
}

RouteReceiver::Snapshot RouteReceiver::snapshot() const {
  std::shared_lock lk(state_->m);
  return {state_->value, state_->version};
}

RouteReceiver::Snapshot RouteReceiver::take() {
  const Snapshot now = snapshot();
  // A wake-up that fired meanwhile may have marked a later version; seen never moves back.
  std::uint64_t seen = seen_->load();
  while (seen < now.version && !seen_->compare_exchange_weak(seen, now.version)) {
  }
  return now;
}

std::uint64_t RouteReceiver::on_change(asio::any_io_executor ex,
                                       std::function<void(bool open)> done) {
  auto seen = seen_;
  auto state = state_;
  std::unique_lock lk(state_->m);
  const std::uint64_t ticket = state_->next_ticket++;
  auto fire = [ex, done = std::move(done), seen, state]() mutable {
    std::uint64_t version;
    bool open;
    {
      std::shared_lock lk(state->m);
      version = state->version;
      open = !state->closed;
    }
    seen->store(version);
    asio::post(ex, [done = std::move(done), open] { done(open); });
  };
  if (state_->version != seen_->load() || state_->closed) {
    lk.unlock();
    fire();
    return ticket;
  }
  state_->waiters.push_back({ticket, std::move(fire)});
  return ticket;
}

void RouteReceiver::cancel(std::uint64_t ticket) {
  std::unique_lock lk(state_->m);
  std::erase_if(state_->waiters, [ticket](const auto& w) { return w.ticket == ticket; });
}

fw::Task<bool> RouteReceiver::changed() {
  auto ex = co_await asio::this_coro::executor;
  auto token = asio::as_tuple(asio::use_awaitable);
  // A named local, never a temporary inside the co_await: g++ 12 destroys such a temporary twice,
  // and this one holds a copy of the executor (a strand's shared state would be released twice).
  auto initiation = [this, ex](auto handler) {
    auto ticket = std::make_shared<std::atomic<std::uint64_t>>(UINT64_MAX);
    auto pending =
        fw::make_pending_handler(std::move(handler), [state = state_, ticket, ex](auto h) {
          {
            std::unique_lock lk(state->m);
            const std::uint64_t mine = ticket->load();
            std::erase_if(state->waiters, [mine](const auto& w) { return w.ticket == mine; });
          }
          asio::post(ex, [h = std::move(h)]() mutable {
            std::move(h)(asio::error::operation_aborted, false);
          });
        });
    ticket->store(on_change(ex, [pending](bool open) {
      if (auto h = pending->take())
        std::move (*h)(boost::system::error_code(), open);
    }));
  };
  auto [ec, open] =
      co_await asio::async_initiate<decltype(token), void(boost::system::error_code, bool)>(
          initiation, token);
  if (ec)
    throw boost::system::system_error(ec);
  co_return open;
}

} // namespace zelvik::telegram
