#pragma once
// What ends a session from outside and bounds its steps: a set of closers (sockets, timers, pending
// attempts) run once on the session's strand, and time limits that run a given action when they
// pass. Everything here is used on one strand only.
#include "framework/runtime.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace zelvik::telegram {

namespace asio = boost::asio;
using Strand = asio::strand<asio::any_io_executor>;
using error_code = boost::system::error_code;

class Closers {
public:
  using Id = std::uint64_t;
  // Runs `close` now when already closed.
  Id add(std::function<void()> close);
  void remove(Id id);
  // Runs every closer once; later adds run at once.
  void close_all();
  bool closed() const { return closed_; }

private:
  std::map<Id, std::function<void()>> closers_;
  Id next_ = 1;
  bool closed_ = false;
};

// Removes its closer when the scope ends.
class ClosersEntry {
public:
  ClosersEntry(Closers& c, std::function<void()> close) : c_(&c), id_(c.add(std::move(close))) {}
  ~ClosersEntry() { c_->remove(id_); }
  ClosersEntry(const ClosersEntry&) = delete;
  ClosersEntry& operator=(const ClosersEntry&) = delete;

private:
  Closers* c_;
  Closers::Id id_;
};

// One session's control block, shared by the session and the accept loop.
class SessionControl : public std::enable_shared_from_this<SessionControl> {
public:
  explicit SessionControl(Strand strand) : strand_(std::move(strand)) {}
  const Strand& strand() const { return strand_; }
  Closers& closers() { return closers_; }
  // From any thread: ends the session at its next suspension point.
  void abort();

private:
  Strand strand_;
  Closers closers_;
};

// A time limit: when it passes before stop(), `on_expire` runs on the timer's executor. It may run
// just after stop() when the limit passed meanwhile, so it must own what it touches.
class Limit {
public:
  explicit Limit(const asio::any_io_executor& ex) : timer_(ex) {}
  void start(std::chrono::milliseconds d, std::function<void()> on_expire);
  void stop() { timer_.cancel(); }
  ~Limit() { timer_.cancel(); }

private:
  asio::steady_timer timer_;
};

} // namespace zelvik::telegram
