#pragma once
// The RFC 6455 client the relay speaks to Telegram over TLS: the opening request exactly as sent,
// the check of the server's answer, and the frames. Every declared length is checked against its
// cap before anything is allocated.
#include "framework/async_mutex.h"
#include "framework/runtime.h"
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
#include <string>
#include <string_view>
#include <vector>

namespace zelvik::telegram {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

// Base64 with padding.
std::string base64(std::span<const std::uint8_t> bytes);
// Base64(SHA-1(key ‖ RFC 6455 GUID)).
std::string ws_accept_for(std::string_view key);

// GET /apiws with Host, Connection, Upgrade, Sec-WebSocket-Version, Sec-WebSocket-Key and
// Sec-WebSocket-Protocol, in that order, and nothing else.
std::string build_upgrade_request(std::string_view host, std::string_view key);

struct UpgradeAnswer {
  enum class State { Incomplete, Accepted, Refused } state;
  std::size_t header_size = 0; // bytes up to and with the blank line, when complete
};
// Checks the response read so far: status 101, Upgrade "websocket", Connection "Upgrade" (one
// token, case ignored), the accept value and subprotocol "binary". A header block that grows past
// kMaxUpgradeResponse without its end is refused.
UpgradeAnswer check_upgrade_response(std::string_view received, std::string_view key);

enum class Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

struct FrameHeader {
  bool fin = false;
  Opcode opcode = Opcode::Binary;
  std::uint64_t length = 0;
  std::size_t size = 0; // header bytes
};
struct FrameDecode {
  enum class State { NeedMore, Ready, Bad } state;
  FrameHeader header;
};
// A frame from the server: RSV bits clear, known opcode, control frames final and at most 125
// bytes, no mask, the 64-bit length's top bit clear, and the length at most `max_frame`.
FrameDecode decode_frame_header(std::span<const std::uint8_t> data, std::uint64_t max_frame);

// The header of a final masked client frame for `length` bytes, right-aligned in the 14 bytes
// before the payload; answers its size.
inline constexpr std::size_t kFrameHeadroom = 14;
std::size_t encode_client_frame_header(std::uint8_t* end_of_headroom, Opcode op, std::uint64_t length,
                                       std::array<std::uint8_t, 4> mask);
void apply_mask(std::span<std::uint8_t> bytes, std::array<std::uint8_t, 4> mask);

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
