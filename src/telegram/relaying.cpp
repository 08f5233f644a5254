#include "telegram/relaying.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>

namespace zelvik::telegram {

using namespace boost::asio::experimental::awaitable_operators;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kTok = asio::as_tuple(asio::use_awaitable);

// The activity clock of one phase.
struct Activity {
  Clock::time_point start = Clock::now();
  std::chrono::milliseconds last{0};
  void record() {
    last = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  }
  std::chrono::milliseconds idle() const {
    auto d = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start) - last;
    return d.count() < 0 ? std::chrono::milliseconds(0) : d;
  }
};

// Reads from the client through a buffer, so that headers cost no system call of their own; large
// payloads go straight into their packet.
class ClientReader {
public:
  explicit ClientReader(tcp::socket& s) : s_(s) {}
  fw::Task<error_code> read(std::uint8_t* out, std::size_t n) {
    const std::size_t from_buffer = std::min(n, end_ - begin_);
    std::memcpy(out, buf_.data() + begin_, from_buffer);
    begin_ += from_buffer;
    out += from_buffer;
    n -= from_buffer;
    if (n == 0)
      co_return error_code{};
    if (n >= buf_.size()) {
      auto [ec, got] = co_await asio::async_read(s_, asio::buffer(out, n), kTok);
      co_return ec;
    }
    begin_ = end_ = 0;
    while (end_ < n) {
      auto [ec, got] =
          co_await s_.async_read_some(asio::buffer(buf_.data() + end_, buf_.size() - end_), kTok);
      if (ec)
        co_return ec;
      end_ += got;
    }
    std::memcpy(out, buf_.data(), n);
    begin_ = n;
    co_return error_code{};
  }

private:
  tcp::socket& s_;
  std::array<std::uint8_t, kTcpChunk> buf_{};
  std::size_t begin_ = 0, end_ = 0;
};

std::function<void()> ender(SessionControl* control) {
  return [c = control->shared_from_this()] { c->abort(); };
}

fw::Task<void> ws_client_to_telegram(const RunContext* run, SessionControl* control,
                                     tcp::socket* client, WsConnection* ws, SessionCiphers* c,
                                     Tag tag, Activity* activity) {
  ClientReader reader(*client);
  Limit limit(co_await asio::this_coro::executor);
  const Timeouts& t = run->timeouts;
  for (;;) {
    std::array<std::uint8_t, 4> header{};
    if (co_await reader.read(header.data(), 1))
      break;
    c->client_decrypt.apply(std::span(header).first(1));
    const FirstByte first = read_first_byte(tag, header[0]);
    std::size_t length = first.payload_length;
    if (first.header_size == 4) {
      limit.start(t.header_rest, ender(control));
      const auto ec = co_await reader.read(header.data() + 1, 3);
      limit.stop();
      if (ec)
        break;
      c->client_decrypt.apply(std::span(header).subspan(1, 3));
      length = read_long_header(tag, header);
    }
    // Checked and taken from the budget before anything is allocated.
    if (!acceptable_payload(length) || !run->budget->try_take(length))
      break;
    BudgetLease lease(run->budget.get(), length);
    std::vector<std::uint8_t> packet(kFrameHeadroom + first.header_size + length);
    std::memcpy(packet.data() + kFrameHeadroom, header.data(), first.header_size);
    std::uint8_t* payload = packet.data() + kFrameHeadroom + first.header_size;
    limit.start(t.payload_read, ender(control));
    const auto rec = co_await reader.read(payload, length);
    limit.stop();
    if (rec)
      break;
    c->client_decrypt.apply({payload, length});
    activity->record();
    c->upstream_encrypt.apply({packet.data() + kFrameHeadroom, first.header_size + length});
    limit.start(t.ws_send, ender(control));
    const auto sec = co_await ws->send_binary(packet);
    limit.stop();
    if (sec)
      break;
  }
  control->closers().close_all();
}

fw::Task<void> ws_telegram_to_client(const RunContext* run, SessionControl* control,
                                     tcp::socket* client, WsConnection* ws, SessionCiphers* c,
                                     Activity* activity) {
  Limit limit(co_await asio::this_coro::executor);
  for (;;) {
    auto message = co_await ws->read_message();
    if (!message)
      break;
    if (message->opcode == Opcode::Ping || message->opcode == Opcode::Pong)
      continue;
    if (message->opcode != Opcode::Binary)
      break;
    activity->record();
    c->upstream_decrypt.apply(message->payload);
    c->client_encrypt.apply(message->payload);
    limit.start(run->timeouts.write, ender(control));
    auto [ec, n] = co_await asio::async_write(*client, asio::buffer(message->payload), kTok);
    limit.stop();
    if (ec)
      break;
  }
  control->closers().close_all();
}

fw::Task<void> tcp_direction(const RunContext* run, SessionControl* control,
                             tcp::socket* from, tcp::socket* to, CtrCipher* decrypt,
                             CtrCipher* encrypt, Activity* activity) {
  Limit limit(co_await asio::this_coro::executor);
  std::vector<std::uint8_t> buf(kTcpChunk, 0);
  for (;;) {
    auto [ec, n] = co_await from->async_read_some(asio::buffer(buf), kTok);
    if (ec || n == 0)
      break;
    activity->record();
    std::span<std::uint8_t> got(buf.data(), n);
    decrypt->apply(got);
    encrypt->apply(got);
    limit.start(run->timeouts.write, ender(control));
    auto [wec, wn] = co_await asio::async_write(*to, asio::buffer(buf.data(), n), kTok);
    limit.stop();
    if (wec)
      break;
  }
  control->closers().close_all();
}

fw::Task<void> idle_watch(const RunContext* run, SessionControl* control,
                          Activity* activity) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  ClosersEntry entry(control->closers(), [&timer] { timer.cancel(); });
  for (;;) {
    timer.expires_after(run->timeouts.idle_interval);
    auto [ec] = co_await timer.async_wait(kTok);
    if (ec || control->closers().closed())
      break;
    if (activity->idle() >= run->timeouts.idle_limit)
      break;
  }
  control->closers().close_all();
}

} // namespace

fw::Task<void> relay_ws(const RunContext& run, SessionControl* ctl,
                        tcp::socket& client, WsConnection& upstream, SessionCiphers& c, Tag tag) {
  Activity activity;
  co_await (ws_client_to_telegram(&run, ctl, &client, &upstream, &c, tag, &activity) ||
            ws_telegram_to_client(&run, ctl, &client, &upstream, &c, &activity) ||
            idle_watch(&run, ctl, &activity));
}

fw::Task<void> relay_tcp(const RunContext& run, SessionControl* ctl,
                         tcp::socket& client, tcp::socket& upstream, SessionCiphers& c) {
  Activity activity;
  co_await (tcp_direction(&run, ctl, &client, &upstream, &c.client_decrypt, &c.upstream_encrypt,
                          &activity) ||
            tcp_direction(&run, ctl, &upstream, &client, &c.upstream_decrypt, &c.client_encrypt,
                          &activity) ||
            idle_watch(&run, ctl, &activity));
}

} // namespace zelvik::telegram
