#pragma once
// The template part of presence_loop.h.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/error.hpp>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace zelvik::presence {

template <class R>
fw::Task<R> run_dropping_on_cancel(fw::asio::thread_pool& pool,
                                   std::function<R(const std::atomic<bool>& cancel)> job) {
  namespace asio = fw::asio;
  using Sig = void(boost::system::error_code, std::optional<R>);
  // A named local, never a temporary inside the co_await (g++ 12 would destroy it twice).
  auto initiation = [&pool, job = std::move(job)](auto handler) mutable {
    using Handler = decltype(handler);
    struct Once {
      std::mutex m;
      std::optional<Handler> handler;
      std::atomic<bool> cancel{false};
    };
    auto ex = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto once = std::make_shared<Once>();
    once->handler.emplace(std::move(handler));
    // Takes the handler out, once: the job's answer or the cancellation, whichever is first.
    auto finish = [ex](Once& o, boost::system::error_code e, std::optional<R> v) {
      std::optional<Handler> h;
      {
        std::lock_guard lk(o.m);
        if (o.handler) {
          h.emplace(std::move(*o.handler));
          o.handler.reset();
        }
      }
      if (h)
        asio::post(ex, [h = std::move(*h), e, v = std::move(v)]() mutable {
          std::move(h)(e, std::move(v));
        });
    };
    if (slot.is_connected()) {
      // The slot lives in the handler's own state, so it holds `once` weakly: a job the pool
      // drops unrun at shutdown then takes the handler (and the coroutine) with it instead of
      // leaving the two holding each other.
      slot.assign([weak = std::weak_ptr<Once>(once), finish](asio::cancellation_type) {
        if (auto o = weak.lock()) {
          o->cancel = true;
          finish(*o, asio::error::operation_aborted, std::nullopt);
        }
      });
    }
    asio::post(pool, [once, finish, job = std::move(job)]() mutable {
      std::optional<R> answer;
      try {
        answer = job(once->cancel);
      } catch (...) {
        // a faulty job counts as ending without an answer
      }
      finish(*once, boost::system::error_code(), std::move(answer));
    });
  };
  std::optional<R> value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Sig>(
      initiation, asio::use_awaitable);
  if (!value)
    throw std::runtime_error("blocking job ended abnormally");
  co_return std::move(*value);
}

} // namespace zelvik::presence
