#include "telegram/accept_loop.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <limits>
#include <map>

namespace zelvik::telegram {

using tcp = asio::ip::tcp;

void ShutdownSignal::connect(std::function<void()> wake) {
  std::unique_lock lk(m_);
  if (fired_) {
    lk.unlock();
    wake();
    return;
  }
  wake_ = std::move(wake);
}

void ShutdownSignal::fire() {
  std::function<void()> wake;
  {
    std::lock_guard lk(m_);
    if (fired_)
      return;
    fired_ = true;
    wake = std::move(wake_);
  }
  if (wake)
    wake();
}

fw::Task<void> LoopEnd::wait() {
  auto [done, version] = done_.borrow();
  while (!done) {
    auto next = co_await done_.changed(version);
    done = next.first;
    version = next.second;
  }
}

bool is_loopback_peer(const asio::ip::address& a) {
  if (a.is_v4())
    return (a.to_v4().to_uint() >> 24) == 127;
  return a.to_v6() == asio::ip::address_v6::loopback();
}

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

// The loop's state, touched only on its strand. Every source of an event (route, shutdown, session
// ends, the one outstanding accept) records it here and pokes the wake timer; the loop then handles
// the most urgent recorded event.
struct Loop : std::enable_shared_from_this<Loop> {
  explicit Loop(AcceptLoopInputs in)
      : in(std::move(in)), wake(this->in.strand), backoff(this->in.strand) {}

  AcceptLoopInputs in;
  asio::steady_timer wake, backoff;
  bool shutdown = false;
  enum class RouteEvent { None, Published, Closed } route_event = RouteEvent::None;
  std::uint64_t route_ticket = 0;
  std::deque<std::uint64_t> ended;
  struct Accepted {
    error_code ec;
    tcp::socket socket;
    Strand strand;
  };
  std::optional<Accepted> accepted;
  struct Admitted {
    std::shared_ptr<SessionControl> control;
    // The version of the route the session was admitted under.
    std::uint64_t route_version;
  };
  std::map<std::uint64_t, Admitted> sessions;
  std::uint64_t next_id = 1;

  void poke() { wake.cancel(); }

  void arm_route() {
    route_ticket = in.route.on_change(in.strand, [self = shared_from_this()](bool open) {
      self->route_event = open ? RouteEvent::Published : RouteEvent::Closed;
      self->poke();
    });
  }

  void arm_accept() {
    Strand strand = asio::make_strand(in.session_executor);
    in.listener.async_accept(
        strand, asio::bind_executor(
                    in.strand, [self = shared_from_this(), strand](error_code ec, auto socket) {
                      if (self->in.on_accept)
                        self->in.on_accept(ec);
                      self->accepted.emplace(Accepted{ec, tcp::socket(std::move(socket)), strand});
                      self->poke();
                    }));
  }

  fw::Task<void> wait_event() {
    wake.expires_at(asio::steady_timer::time_point::max());
    co_await wake.async_wait(kTok);
  }

  void collect_ended() {
    while (!ended.empty()) {
      sessions.erase(ended.front());
      ended.pop_front();
    }
  }

  // Ends every session admitted under a route older than `version` and waits until they have.
  // A publish is seen here only after its wake-up has come through the strand, and a session
  // may have been admitted under that same publish before it did: such a session already
  // follows the route and stays.
  fw::Task<void> end_sessions_before(std::uint64_t version) {
    for (auto& [id, session] : sessions)
      if (session.route_version < version)
        session.control->abort();
    for (;;) {
      collect_ended();
      if (std::ranges::none_of(sessions, [version](const auto& entry) {
            return entry.second.route_version < version;
          }))
        break;
      co_await wait_event();
    }
  }

  void admit(Accepted& a) {
    error_code ec;
    const auto peer = a.socket.remote_endpoint(ec);
    const auto [route, route_version] = in.route.snapshot();
    const bool refuse = ec || !is_loopback_peer(peer.address()) || sessions.size() >= kSessionCap ||
                        route.tag == RelayRoute::Tag::Paused;
    if (refuse) {
      a.socket.close(ec); // no byte is sent
      return;
    }
    const std::uint64_t id = next_id++;
    auto control = std::make_shared<SessionControl>(a.strand);
    sessions.emplace(id, Admitted{control, route_version});
    asio::co_spawn(a.strand, relay_session(in.run, control, std::move(a.socket), route),
                   [self = shared_from_this(), id](std::exception_ptr) {
                     // Whatever ended the session (also an exception) is dropped here.
                     asio::post(self->in.strand, [self, id] {
                       self->ended.push_back(id);
                       self->poke();
                     });
                   });
  }

  fw::Task<void> run() {
    in.shutdown->connect([weak = weak_from_this(), strand = in.strand] {
      asio::post(strand, [weak] {
        if (auto self = weak.lock()) {
          self->shutdown = true;
          self->poke();
        }
      });
    });
    arm_route();
    arm_accept();
    for (;;) {
      if (shutdown || route_event == RouteEvent::Closed)
        break;
      if (route_event == RouteEvent::Published) {
        route_event = RouteEvent::None;
        co_await end_sessions_before(in.route.snapshot().version);
        arm_route();
        continue;
      }
      if (!ended.empty()) {
        sessions.erase(ended.front());
        ended.pop_front();
        continue;
      }
      if (accepted) {
        Accepted a = std::move(*accepted);
        accepted.reset();
        if (a.ec) {
          backoff.expires_after(in.run->timeouts.accept_backoff);
          co_await backoff.async_wait(kTok);
        } else {
          admit(a);
        }
        arm_accept();
        continue;
      }
      co_await wait_event();
    }
    // Shutdown: the listener first, then every session, and only then the end.
    error_code ignored;
    in.listener.close(ignored);
    co_await end_sessions_before(std::numeric_limits<std::uint64_t>::max());
    in.route.cancel(route_ticket);
    accepted.reset();
  }
};

} // namespace

void spawn_accept_loop(AcceptLoopInputs inputs) {
  auto loop = std::make_shared<Loop>(std::move(inputs));
  auto end = loop->in.end;
  Strand strand = loop->in.strand;
  asio::co_spawn(strand, loop->run(), [loop, end](std::exception_ptr) mutable {
    loop.reset();
    end->set();
  });
}

} // namespace zelvik::telegram
