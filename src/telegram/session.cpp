#include "telegram/session.h"

// g++ 12 sees asio's recycling frame allocator (aligned_new) and its matching delete as a mismatch
// once both are inlined into a large coroutine; the pair does match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "telegram/relaying.h"
#include "telegram/upstream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>

namespace zelvik::telegram {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

// Lowers the counter at the end of a session that raised it.
class CountedSession {
public:
  explicit CountedSession(std::atomic<std::uint64_t>& c) : c_(&c) { c_->fetch_add(1); }
  ~CountedSession() { c_->fetch_sub(1); }
  CountedSession(const CountedSession&) = delete;
  CountedSession& operator=(const CountedSession&) = delete;

private:
  std::atomic<std::uint64_t>* c_;
};

// One WebSocket attempt: the primary connection to the host itself, and after a short wait (or at
// once when the primary fails) a fallback to the fixed address under the same name. The first
// success wins and the other is dropped; the attempt's limit covers everything.
struct Race : std::enable_shared_from_this<Race> {
  explicit Race(const asio::any_io_executor& ex) : wake(ex) {}
  asio::steady_timer wake;
  Closers primary_drop, fallback_drop;
  bool primary_done = false, fallback_done = false, fallback_started = false, over = false;
  std::unique_ptr<WsConnection> winner;

  void finish(bool primary, Result<std::unique_ptr<WsConnection>, error_code> r) {
    (primary ? primary_done : fallback_done) = true;
    if (r && !over && !winner)
      winner = std::move(*r); // a late or second success is dropped with `r`
    wake.cancel();
  }
  void drop_all() {
    over = true;
    primary_drop.close_all();
    fallback_drop.close_all();
    wake.cancel();
  }
};

fw::Task<void> run_attempt(std::shared_ptr<Race> race, std::shared_ptr<const RunContext> run,
                           std::string ws_host, std::string tcp_host,
                           std::optional<std::uint16_t> socks, bool primary) {
  Closers& drop = primary ? race->primary_drop : race->fallback_drop;
  auto opening = open_upstream_ws(ws_host, tcp_host, socks, *run->upstream, drop);
  auto result = co_await std::move(opening);
  race->finish(primary, std::move(result));
}

fw::Task<std::unique_ptr<WsConnection>> connect_upstream_ws(const std::shared_ptr<const RunContext>& run,
                                                            SessionControl& control,
                                                            const std::string& host,
                                                            std::optional<std::uint16_t> socks,
                                                            std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  auto race = std::make_shared<Race>(ex);
  ClosersEntry entry(control.closers(), [race] { race->drop_all(); });
  const auto deadline = Clock::now() + limit;
  const auto fallback_at = Clock::now() + run->timeouts.fallback_start;
  auto start = [&](bool primary) {
    const std::string& tcp_host = primary ? host : run->upstream->ws_fallback;
    asio::co_spawn(ex, run_attempt(race, run, host, tcp_host, socks, primary), asio::detached);
  };
  start(true);
  while (!race->winner && !control.closers().closed()) {
    const auto now = Clock::now();
    if (now >= deadline)
      break;
    if (!race->fallback_started && (race->primary_done || now >= fallback_at)) {
      race->fallback_started = true;
      start(false);
    }
    if (race->primary_done && race->fallback_done)
      break;
    race->wake.expires_at(race->fallback_started ? deadline : std::min(deadline, fallback_at));
    co_await race->wake.async_wait(kTok);
  }
  auto winner = std::move(race->winner);
  race->drop_all(); // whatever is still pending
  co_return winner;
}

fw::Task<bool> write_within(tcp::socket& s, std::span<const std::uint8_t> bytes,
                            std::chrono::milliseconds limit_for, SessionControl& control) {
  Limit limit(s.get_executor());
  limit.start(limit_for, [c = control.shared_from_this()] { c->abort(); });
  auto [ec, n] = co_await asio::async_write(s, asio::buffer(bytes.data(), bytes.size()), kTok);
  limit.stop();
  co_return !ec && !control.closers().closed();
}

} // namespace

fw::Task<void> relay_session(std::shared_ptr<const RunContext> run,
                             std::shared_ptr<SessionControl> control, tcp::socket client,
                             core::RelayRoute route) {
  SessionControl& ctl = *control;
  ClosersEntry client_entry(ctl.closers(), [&client] {
    error_code ignored;
    client.close(ignored);
  });
  const Timeouts& t = run->timeouts;
  error_code ec;
  client.set_option(tcp::no_delay(true), ec);
  if (ec)
    co_return;

  Record record{};
  {
    Limit limit(client.get_executor());
    limit.start(t.client_record, [c = control] { c->abort(); });
    auto [rec, n] = co_await asio::async_read(client, asio::buffer(record), kTok);
    limit.stop();
    if (rec || ctl.closers().closed())
      co_return;
  }
  const UpstreamConfig& up = *run->upstream;
  auto accepted = accept_client_opening(record, run->key.get(), [&up](std::int16_t dc) {
    return find_data_centre(up, dc) != nullptr;
  });
  if (!accepted)
    co_return; // closed without a byte: a wrong secret ends here
  const ClientOpening opening = accepted->opening;
  const DataCentre& dc = *find_data_centre(up, opening.dc);
  UpstreamInit init = build_upstream_init(opening.dc, opening.tag, run->random);
  SessionCiphers ciphers{std::move(accepted->ciphers.first), std::move(accepted->ciphers.second),
                         std::move(init.encrypt), std::move(init.decrypt)};
  std::optional<std::uint16_t> socks;
  if (route.tag == core::RelayRoute::Tag::ViaCore)
    socks = route.port;

  // WebSocket first: the media host name for a media data centre, then the plain one.
  std::unique_ptr<WsConnection> ws;
  if (opening.dc < 0) {
    const std::string media = ws_host_name(up, dc.ws_host, true);
    auto attempt = connect_upstream_ws(run, ctl, media, socks, t.ws_media_attempt);
    ws = co_await std::move(attempt);
  }
  if (!ws && !ctl.closers().closed()) {
    const std::string plain_host = ws_host_name(up, dc.ws_host, false);
    auto attempt = connect_upstream_ws(run, ctl, plain_host, socks, t.ws_plain_attempt);
    ws = co_await std::move(attempt);
  }
  if (ctl.closers().closed())
    co_return;
  if (ws) {
    WsConnection* w = ws.get();
    ClosersEntry ws_entry(ctl.closers(), [w] { w->close(); });
    std::vector<std::uint8_t> message(kFrameHeadroom + kRecordSize);
    std::copy(init.wire.begin(), init.wire.end(), message.begin() + kFrameHeadroom);
    Limit limit(client.get_executor());
    limit.start(t.ws_record_send, [c = control] { c->abort(); });
    auto sending = w->send_binary(message);
    const auto sec = co_await std::move(sending);
    limit.stop();
    if (sec || ctl.closers().closed())
      co_return;
    CountedSession counted(*run->connections);
    auto relaying = relay_ws(*run, &ctl, client, *w, ciphers, opening.tag);
    co_await std::move(relaying);
    co_return;
  }

  // Plain TCP, only when every WebSocket attempt failed.
  Closers tcp_drop;
  ClosersEntry drop_entry(ctl.closers(), [&tcp_drop] { tcp_drop.close_all(); });
  std::optional<tcp::socket> upstream;
  {
    Limit limit(client.get_executor());
    limit.start(t.tcp_connect, [c = control] { c->abort(); });
    auto connecting = open_upstream_tcp(dc.tcp_address, socks, up, tcp_drop);
    auto got = co_await std::move(connecting);
    limit.stop();
    if (!got || ctl.closers().closed())
      co_return;
    upstream.emplace(std::move(*got));
  }
  tcp::socket& u = *upstream;
  ClosersEntry upstream_entry(ctl.closers(), [&u] {
    error_code ignored;
    u.close(ignored);
  });
  auto writing = write_within(u, init.wire, t.tcp_record_write, ctl);
  if (!co_await std::move(writing))
    co_return;
  CountedSession counted(*run->connections);
  auto relaying = relay_tcp(*run, &ctl, client, u, ciphers);
  co_await std::move(relaying);
}

} // namespace zelvik::telegram
