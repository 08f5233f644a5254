#include "telegram/ws_client.h"

#include "telegram/relay_config.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace zelvik::telegram {

namespace {

constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool control(Opcode op) {
  return static_cast<std::uint8_t>(op) >= 8;
}

} // namespace

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string ws_accept_for(std::string_view key) {
  std::string input(key);
  input += kGuid;
  std::array<std::uint8_t, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  return base64(digest);
}

std::string build_upgrade_request(std::string_view host, std::string_view key) {
  std::string r;
  r.reserve(200);
  r += "GET /apiws HTTP/1.1\r\nHost: ";
  r += host;
  r += "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
       "Sec-WebSocket-Key: ";
  r += key;
  r += "\r\nSec-WebSocket-Protocol: binary\r\n\r\n";
  return r;
}

UpgradeAnswer check_upgrade_response(std::string_view received, std::string_view key) {
  const auto end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (received.size() >= kMaxUpgradeResponse)
      return {UpgradeAnswer::State::Refused};
    return {UpgradeAnswer::State::Incomplete};
  }
  const std::size_t size = end + 4;
  if (size > kMaxUpgradeResponse)
    return {UpgradeAnswer::State::Refused};
  const UpgradeAnswer refused{UpgradeAnswer::State::Refused};
  std::string_view head = received.substr(0, end);
  auto line_end = head.find("\r\n");
  std::string_view status = head.substr(0, line_end);
  // "HTTP/1.1 101 Switching Protocols"
  if (status.substr(0, 5) != "HTTP/" || status.find(' ') == std::string_view::npos)
    return refused;
  std::string_view code = status.substr(status.find(' ') + 1, 3);
  if (code != "101" || (status.size() > status.find(' ') + 4 && status[status.find(' ') + 4] != ' '))
    return refused;
  std::optional<std::string_view> upgrade, connection, accept, protocol;
  head.remove_prefix(line_end == std::string_view::npos ? head.size() : line_end + 2);
  while (!head.empty()) {
    auto e = head.find("\r\n");
    std::string_view line = head.substr(0, e);
    head.remove_prefix(e == std::string_view::npos ? head.size() : e + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
      return refused;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    auto take = [&](std::optional<std::string_view>& slot) {
      if (slot)
        return false; // a repeated header is ambiguous
      slot = value;
      return true;
    };
    bool fine = true;
    if (iequals(name, "Upgrade"))
      fine = take(upgrade);
    else if (iequals(name, "Connection"))
      fine = take(connection);
    else if (iequals(name, "Sec-WebSocket-Accept"))
      fine = take(accept);
    else if (iequals(name, "Sec-WebSocket-Protocol"))
      fine = take(protocol);
    if (!fine)
      return refused;
  }
  if (!upgrade || !iequals(*upgrade, "websocket"))
    return refused;
  if (!connection || !iequals(*connection, "Upgrade"))
    return refused;
  if (!accept || *accept != ws_accept_for(key))
    return refused;
  if (!protocol || *protocol != "binary")
    return refused;
  return {UpgradeAnswer::State::Accepted, size};
}

FrameDecode decode_frame_header(std::span<const std::uint8_t> d, std::uint64_t max_frame) {
  const FrameDecode need{FrameDecode::State::NeedMore, {}};
  const FrameDecode bad{FrameDecode::State::Bad, {}};
  if (d.size() < 2)
    return need;
  FrameHeader h;
  h.fin = (d[0] & 0x80) != 0;
  if (d[0] & 0x70)
    return bad;
  const std::uint8_t op = d[0] & 0x0F;
  if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10)
    return bad;
  h.opcode = static_cast<Opcode>(op);
  if (d[1] & 0x80)
    return bad; // servers never mask
  const std::uint8_t len7 = d[1] & 0x7F;
  if (len7 < 126) {
    h.length = len7;
    h.size = 2;
  } else if (len7 == 126) {
    if (d.size() < 4)
      return need;
    h.length = (static_cast<std::uint64_t>(d[2]) << 8) | d[3];
    h.size = 4;
  } else {
    if (d.size() < 10)
      return need;
    if (d[2] & 0x80)
      return bad;
    h.length = 0;
    for (int i = 2; i < 10; ++i)
      h.length = (h.length << 8) | d[i];
    h.size = 10;
  }
  if (control(h.opcode) && (!h.fin || h.length > 125))
    return bad;
  if (h.length > max_frame)
    return bad;
  return {FrameDecode::State::Ready, h};
}

std::size_t encode_client_frame_header(std::uint8_t* end, Opcode op, std::uint64_t length,
                                       std::array<std::uint8_t, 4> mask) {
  std::uint8_t h[kFrameHeadroom];
  std::size_t n = 0;
  h[n++] = static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(op));
  if (length < 126) {
    h[n++] = static_cast<std::uint8_t>(0x80 | length);
  } else if (length <= 0xFFFF) {
    h[n++] = 0x80 | 126;
    h[n++] = static_cast<std::uint8_t>(length >> 8);
    h[n++] = static_cast<std::uint8_t>(length);
  } else {
    h[n++] = 0x80 | 127;
    for (int i = 7; i >= 0; --i)
      h[n++] = static_cast<std::uint8_t>(length >> (8 * i));
  }
  for (auto b : mask)
    h[n++] = b;
  std::memcpy(end - n, h, n);
  return n;
}

void apply_mask(std::span<std::uint8_t> bytes, std::array<std::uint8_t, 4> mask) {
  std::uint64_t word;
  std::uint8_t m8[8];
  for (int i = 0; i < 8; ++i)
    m8[i] = mask[i % 4];
  std::memcpy(&word, m8, 8);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    v ^= word;
    std::memcpy(bytes.data() + i, &v, 8);
  }
  for (; i < bytes.size(); ++i)
    bytes[i] ^= mask[i % 4];
}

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
  auto guard = co_await write_lock_.lock();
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
    if (control(h.opcode)) {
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
