/*
 * Runs the io threads, logs exceptions escaping detached tasks and tears the threads down in
 * order.
 */
#include "framework/runtime.h"

#include <cstdio>

namespace zelvik::fw {

Runtime::Runtime(std::size_t io_threads, std::size_t blocking_threads)
    : work_(io_.get_executor()), pool_(blocking_threads == 0 ? 1 : blocking_threads) {
  if (io_threads == 0)
    io_threads = 1;
  threads_.reserve(io_threads);
  for (std::size_t i = 0; i < io_threads; ++i)
    threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::spawn(Task<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (!e)
      return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "zelvik: task ended with an exception: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "zelvik: task ended with an exception\n");
    }
  });
}

void Runtime::shutdown() {
  if (stopped_)
    return;
  stopped_ = true;
  // Dropping the work guard alone would let run() finish the outstanding work first; stop() makes
  // it return as soon as possible.
  work_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable())
      t.join();
  // Stopping abandons queued jobs, while join still waits for those already running.
  pool_.stop();
  pool_.join();
  connection_lane_.stop();
  connection_lane_.join();
}

} // namespace zelvik::fw
