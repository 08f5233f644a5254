#include "presence/presence_loop.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <openssl/rand.h>
#include <variant>

namespace zelvik::presence {

namespace asio = fw::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

bool is_abort(const boost::system::system_error& e) {
  return e.code() == asio::error::operation_aborted;
}

// The route watch branch of a round: ends when the route moves past the one the round took.
fw::Task<std::monostate> route_change(RouteSource* routes) {
  co_await routes->changed();
  co_return std::monostate{};
}

// The report branch: a report that fails in any way other than being cancelled counts as failed.
fw::Task<PresenceOutcome> guarded_report(const PresenceLoopSeams* seams, core::RelayRoute route,
                                         std::string session) {
  try {
    co_return co_await seams->report(route, std::move(session));
  } catch (const boost::system::system_error& e) {
    if (is_abort(e))
      throw;
  } catch (...) {
  }
  co_return PresenceOutcome::Failed;
}

} // namespace

std::chrono::seconds delay_after(PresenceOutcome outcome, const PresenceDelays& delays) {
  switch (outcome) {
  case PresenceOutcome::Ok:
    return delays.ok;
  case PresenceOutcome::Skipped:
    return delays.skipped;
  case PresenceOutcome::Failed:
    break;
  }
  return delays.failed;
}

std::array<std::uint8_t, 16> random_session_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("no random bytes"); // ends the task before its first report
  return bytes;
}

bool random_coin() {
  unsigned char b = 0;
  return RAND_bytes(&b, 1) == 1 && (b & 1);
}

fw::Task<void> timer_sleep(std::chrono::seconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

fw::Task<void> presence_loop(PresenceLoopSeams seams) {
  const std::string session = session_id(seams.session_bytes());
  const auto stopped = [&] { return seams.stopped && seams.stopped->load(); };
  while (!stopped()) {
    const core::RelayRoute route = co_await seams.routes->take();
    std::chrono::seconds delay;
    if (seams.route_first()) {
      auto first = co_await (route_change(seams.routes.get()) ||
                             guarded_report(&seams, route, session));
      delay = first.index() == 0 ? seams.delays.route_changed
                                 : delay_after(std::get<1>(first), seams.delays);
    } else {
      auto first = co_await (guarded_report(&seams, route, session) ||
                             route_change(seams.routes.get()));
      delay = first.index() == 1 ? seams.delays.route_changed
                                 : delay_after(std::get<0>(first), seams.delays);
    }
    if (stopped())
      break;
    co_await seams.sleep(delay);
  }
}

} // namespace zelvik::presence
