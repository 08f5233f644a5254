#pragma once
// The one task that serves the relay's listener for a run: it admits loopback connections while
// fewer than 32 sessions run and the route is not paused, starts a session for each, ends every
// session admitted under an earlier route whenever the route is published, and on shutdown closes
// the listener and ends all sessions before it ends itself.
#include "framework/watch_channel.h"
#include "telegram/route_watch.h"
#include "telegram/session.h"

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>

namespace zelvik::telegram {

// The accept loop's one-shot stop: fire() (or dropping the last share without firing) ends it.
class ShutdownSignal {
public:
  // Called once by the loop with how to reach it.
  void connect(std::function<void()> wake);
  void fire();

private:
  std::mutex m_;
  bool fired_ = false;
  std::function<void()> wake_;
};

// The loop's end, readable without waiting and awaitable.
class LoopEnd {
public:
  void set() { done_.send(true); }
  bool done() const { return done_.get(); }
  fw::Task<void> wait();

private:
  fw::WatchChannel<bool> done_{false};
};

// True for 127.0.0.0/8 and ::1 (an IPv4-mapped address is not loopback here).
bool is_loopback_peer(const boost::asio::ip::address& a);

struct AcceptLoopInputs {
  boost::asio::ip::tcp::acceptor listener; // on `strand`
  Strand strand;
  RouteReceiver route;
  std::shared_ptr<const RunContext> run;
  std::shared_ptr<ShutdownSignal> shutdown;
  std::shared_ptr<LoopEnd> end;
  // Where each session runs; each gets a strand of its own on it.
  asio::any_io_executor session_executor;
  // Sees every accept result on the loop's strand before the loop handles it (tests watch the
  // failures and their spacing); may be empty.
  std::function<void(const error_code&)> on_accept;
};

// Spawns the loop on inputs.strand; inputs.end is set when it has ended.
void spawn_accept_loop(AcceptLoopInputs inputs);

} // namespace zelvik::telegram
