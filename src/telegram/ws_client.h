#pragma once
// The RFC 6455 connection the relay speaks to Telegram over TLS, on the codec of ws_codec.h.
#include "framework/async_mutex.h"
#include "framework/runtime.h"
#include "telegram/ws_codec.h"
#include "util/result.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zelvik::telegram {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

struct WsMessage {
  Opcode opcode;
  std::vector<std::uint8_t> payload;
};

using TlsStream = asio::ssl::stream<asio::ip::tcp::socket>;

// One WebSocket connection over TLS. Reading and sending may run side by side in one strand; a
// ping is answered by the reader itself with a pong of the same payload and still handed on.
class WsConnection {
public:
  WsConnection(std::shared_ptr<asio::ssl::context> context, std::unique_ptr<TlsStream> stream,
               std::vector<std::uint8_t> leftover);

  // Sends buffer[kFrameHeadroom..] as one binary message at once; the payload is masked in place.
  fw::Task<error_code> send_binary(std::vector<std::uint8_t>& buffer);
  // The next whole message (fragments joined), or an error; a message over kMaxWsMessage is one.
  fw::Task<Result<WsMessage, error_code>> read_message();
  // Closes the socket at once, without a close frame.
  void close();
  TlsStream& stream() { return *stream_; }

private:
  fw::Task<error_code> send_frame(Opcode op, std::vector<std::uint8_t>& buffer);
  fw::Task<error_code> fill(std::size_t at_least);
  std::array<std::uint8_t, 4> next_mask();

  std::shared_ptr<asio::ssl::context> context_;
  std::unique_ptr<TlsStream> stream_;
  std::vector<std::uint8_t> in_; // read buffer; bytes in [in_begin_, in_end_) are unparsed
  std::size_t in_begin_ = 0, in_end_ = 0;
  std::optional<WsMessage> partial_; // a fragmented message being joined
  fw::AsyncMutex write_lock_;
  std::uint64_t mask_state_;
};

} // namespace zelvik::telegram
