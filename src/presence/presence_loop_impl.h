#pragma once
// The template part of presence_loop.h.
#include "framework/pending_handler.h"

#include <atomic>
#include <boost/asio/error.hpp>
#include <memory>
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
    auto ex = asio::get_associated_executor(handler);
    const auto answer = [ex](auto h, boost::system::error_code e, std::optional<R> v) {
      asio::post(
          ex, [h = std::move(h), e, v = std::move(v)]() mutable { std::move(h)(e, std::move(v)); });
    };
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto pending = fw::make_pending_handler(std::move(handler), [cancel, answer](auto h) {
      *cancel = true;
      answer(std::move(h), asio::error::operation_aborted, std::nullopt);
    });
    // A job the pool drops unrun at shutdown takes the handler (and the coroutine) with it.
    asio::post(pool, [pending, cancel, answer, job = std::move(job)]() mutable {
      std::optional<R> value;
      try {
        value = job(*cancel);
      } catch (...) {
        // a faulty job counts as ending without an answer
      }
      if (auto h = pending->take())
        answer(std::move(*h), boost::system::error_code(), std::move(value));
    });
  };
  std::optional<R> value = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Sig>(
      initiation, asio::use_awaitable);
  if (!value)
    throw std::runtime_error("blocking job ended abnormally");
  co_return std::move(*value);
}

} // namespace zelvik::presence
