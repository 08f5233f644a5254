#pragma once
// The asynchronous runtime: an io_context run by a few threads (command tasks, relay, presence
// loop), a blocking pool for work that waits on the OS (HTTP, probes, dialogs, process lists), and
// a connection lane of its own for the connection changes (core start and stop, and every other
// change taken under the NetworkTransition lock), so that a disconnect never waits behind
// requests to slow servers that fill the blocking pool.
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace zelvik::fw {

namespace asio = boost::asio;
template <class T> using Task = asio::awaitable<T>;

class Runtime {
public:
  Runtime(std::size_t io_threads, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::io_context::executor_type executor() { return io_.get_executor(); }
  asio::thread_pool& blocking() { return pool_; }

  // Starts a detached task on the runtime. Exceptions escaping the task are logged and dropped.
  void spawn(Task<void> task);

  // Runs job on the blocking pool and resumes the awaiting task on its own executor with the
  // result. An exception thrown by job is rethrown in the awaiting task.
  //
  // The job is taken by reference and must be a named local of the awaiting coroutine: g++ 12
  // destroys a closure temporary written inside a co_await expression twice when the closure owns
  // anything (a shared_ptr, a string), so `co_await run_blocking([p] {...})` is refused at compile
  // time. Write `auto job = [p] {...}; co_await rt.run_blocking(job);` instead.
  template <class F> Task<std::invoke_result_t<F&>> run_blocking(F& job);
  template <class F>
  requires(!std::is_lvalue_reference_v<F>) void run_blocking(F&&) = delete;

  // run_blocking on the connection lane: for the body of a connection change (connect,
  // disconnect, a mode start) and nothing else, so that no network request ever holds the thread
  // a change needs. Changes are serialised by the NetworkTransition lock, not by the lane.
  template <class F> Task<std::invoke_result_t<F&>> run_connection_change(F& job);
  template <class F>
  requires(!std::is_lvalue_reference_v<F>) void run_connection_change(F&&) = delete;

  // Stops accepting work, ends the io threads and joins the pool. Idempotent.
  void shutdown();

private:
  template <class F> Task<std::invoke_result_t<F&>> run_on(asio::thread_pool& pool, F& job);

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool pool_;
  // One thread: the transition lock lets one change run at a time anyway.
  asio::thread_pool connection_lane_{1};
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

namespace detail {
template <class R> struct Outcome {
  std::exception_ptr error;
  std::optional<R> value;
};
struct Unit {};
} // namespace detail

template <class F> Task<std::invoke_result_t<F&>> Runtime::run_blocking(F& job) {
  return run_on(pool_, job);
}

template <class F> Task<std::invoke_result_t<F&>> Runtime::run_connection_change(F& job) {
  return run_on(connection_lane_, job);
}

template <class F>
Task<std::invoke_result_t<F&>> Runtime::run_on(asio::thread_pool& pool, F& job) {
  using R = std::invoke_result_t<F&>;
  using Stored = std::conditional_t<std::is_void_v<R>, detail::Unit, R>;
  auto outcome =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(detail::Outcome<Stored>)>(
          [this, &pool](auto handler, F* f) {
            auto ex = asio::get_associated_executor(handler, io_.get_executor());
            // The awaiting task stays suspended until the answer is posted back, so *f outlives the
            // run.
            asio::post(pool, [handler = std::move(handler), f, ex]() mutable {
              detail::Outcome<Stored> out;
              try {
                if constexpr (std::is_void_v<R>) {
                  (*f)();
                  out.value.emplace();
                } else {
                  out.value.emplace((*f)());
                }
              } catch (...) {
                out.error = std::current_exception();
              }
              asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
                std::move(handler)(std::move(out));
              });
            });
          },
          asio::use_awaitable, &job);
  if (outcome.error)
    std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<R>)
    co_return std::move(*outcome.value);
}

} // namespace zelvik::fw
