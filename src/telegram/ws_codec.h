#pragma once
// The RFC 6455 client's wire forms, free of any I/O: the opening request exactly as sent, the check
// of the server's answer, and the frame headers. Every declared length is checked against its cap
// before anything is allocated.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelvik::telegram {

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

inline bool is_control(Opcode op) {
  return static_cast<std::uint8_t>(op) >= 8;
}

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

} // namespace zelvik::telegram
