#include "telegram/ws_client.h"

#include "telegram/relay_config.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <openssl/rand.h>

namespace zelvik::telegram {

WsConnection::WsConnection(std::shared_ptr<asio::ssl::context> context,
                           std::unique_ptr<TlsStream> stream, std::vector<std::uint8_t> leftover)
    : context_(std::move(context)), stream_(std::move(stream)),
      in_(std::max(kWsReadBuffer, leftover.size())) {
  std::copy(leftover.begin(), leftover.end(), in_.begin());
  in_end_ = leftover.size();
  RAND_bytes(reinterpret_cast<unsigned char*>(&mask_state_), sizeof mask_state_);
  mask_state_ |= 1;
}

std::array<std::uint8_t, 4> WsConnection::next_mask() {
  // xorshift64, seeded from the system's generator: masks must only be unpredictable to the page
  // of a browser, which does not exist here; they need no cryptographic strength.
  mask_state_ ^= mask_state_ << 13;
  mask_state_ ^= mask_state_ >> 7;
  mask_state_ ^= mask_state_ << 17;
  std::array<std::uint8_t, 4> m;
  std::memcpy(m.data(), &mask_state_, 4);
  return m;
}

void WsConnection::close() {
  error_code ignored;
  stream_->lowest_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_->lowest_layer().close(ignored);
}

fw::Task<error_code> WsConnection::send_frame(Opcode op, std::vector<std::uint8_t>& buffer) {
  std::span<std::uint8_t> payload(buffer.data() + kFrameHeadroom, buffer.size() - kFrameHeadroom);
  const auto mask = next_mask();
  apply_mask(payload, mask);
  const std::size_t h = encode_client_frame_header(buffer.data() + kFrameHeadroom, op,
                                                   payload.size(), mask);
  // The lock is free nearly always (only a pong can meet a send): take it without a hop then.
  auto guard = write_lock_.try_lock();
  if (!guard.owns())
    guard = co_await write_lock_.lock();
  auto [ec, n] = co_await asio::async_write(
      *stream_, asio::buffer(buffer.data() + kFrameHeadroom - h, h + payload.size()),
      asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

fw::Task<error_code> WsConnection::send_binary(std::vector<std::uint8_t>& buffer) {
  return send_frame(Opcode::Binary, buffer);
}

fw::Task<error_code> WsConnection::fill(std::size_t at_least) {
  while (in_end_ - in_begin_ < at_least) {
    if (in_begin_ > 0) {
      std::memmove(in_.data(), in_.data() + in_begin_, in_end_ - in_begin_);
      in_end_ -= in_begin_;
      in_begin_ = 0;
    }
    auto [ec, n] = co_await stream_->async_read_some(
        asio::buffer(in_.data() + in_end_, in_.size() - in_end_), asio::as_tuple(asio::use_awaitable));
    if (ec)
      co_return ec;
    in_end_ += n;
  }
  co_return error_code{};
}

fw::Task<Result<WsMessage, error_code>> WsConnection::read_message() {
  const error_code bad = asio::error::invalid_argument;
  for (;;) {
    FrameDecode d{FrameDecode::State::NeedMore, {}};
    for (;;) {
      d = decode_frame_header({in_.data() + in_begin_, in_end_ - in_begin_}, kMaxWsMessage);
      if (d.state != FrameDecode::State::NeedMore)
        break;
      if (auto ec = co_await fill(in_end_ - in_begin_ + 1))
        co_return fail(ec);
    }
    if (d.state == FrameDecode::State::Bad)
      co_return fail(bad);
    const FrameHeader h = d.header;
    in_begin_ += h.size;
    if (is_control(h.opcode)) {
      if (auto ec = co_await fill(h.length))
        co_return fail(ec);
      WsMessage m{h.opcode, std::vector<std::uint8_t>(in_.data() + in_begin_,
                                                       in_.data() + in_begin_ + h.length)};
      in_begin_ += h.length;
      if (h.opcode == Opcode::Ping) {
        std::vector<std::uint8_t> pong(kFrameHeadroom + m.payload.size());
        std::copy(m.payload.begin(), m.payload.end(), pong.begin() + kFrameHeadroom);
        if (auto ec = co_await send_frame(Opcode::Pong, pong))
          co_return fail(ec);
      }
      co_return m;
    }
    // A data frame: a new message, or the next piece of the one being joined.
    if ((h.opcode == Opcode::Continuation) != partial_.has_value())
      co_return fail(bad);
    if (!partial_)
      partial_.emplace(WsMessage{h.opcode, {}});
    auto& msg = partial_->payload;
    const std::size_t have = msg.size();
    if (h.length > kMaxWsMessage - have)
      co_return fail(bad);
    msg.resize(have + h.length);
    const std::size_t buffered = std::min<std::size_t>(h.length, in_end_ - in_begin_);
    std::memcpy(msg.data() + have, in_.data() + in_begin_, buffered);
    in_begin_ += buffered;
    if (buffered < h.length) {
      auto [ec, n] = co_await asio::async_read(
          *stream_, asio::buffer(msg.data() + have + buffered, h.length - buffered),
          asio::as_tuple(asio::use_awaitable));
      if (ec)
        co_return fail(ec);
    }
    if (h.fin) {
      WsMessage done = std::move(*partial_);
      partial_.reset();
      co_return done;
    }
  }
}

} // namespace zelvik::telegram
