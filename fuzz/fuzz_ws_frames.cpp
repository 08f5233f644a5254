// The WebSocket frame header decoder over a stream of server frames, and the client's own frame
// header and mask against it.
//
// Input: byte 0 picks the frame size cap (the relay's, or a small one so that the cap is reached),
// the rest is what the server sent. Each frame the decoder accepts must be within the cap and the
// bytes it was given; a "need more" verdict must only come while the header is incomplete.
#include "telegram/relay_config.h"
#include "telegram/ws_codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

using namespace zelvik::telegram;

namespace {

void check(bool ok) {
  if (!ok)
    std::abort();
}

// The client's header for `length`, unmasked and stripped of its key, read back by the decoder.
void round_trip(Opcode op, std::uint64_t length, std::array<std::uint8_t, 4> mask) {
  std::uint8_t buf[kFrameHeadroom];
  const std::size_t n = encode_client_frame_header(buf + kFrameHeadroom, op, length, mask);
  check(n >= 6 && n <= kFrameHeadroom);
  std::uint8_t* h = buf + kFrameHeadroom - n;
  check((h[1] & 0x80) != 0);
  check(std::memcmp(h + n - 4, mask.data(), 4) == 0);
  h[1] &= 0x7F;
  const FrameDecode d = decode_frame_header({h, n - 4}, ~std::uint64_t{0});
  check(d.state == FrameDecode::State::Ready);
  check(d.header.fin && d.header.opcode == op && d.header.length == length && d.header.size == n - 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::uint64_t cap = (data[0] & 1) ? kMaxWsMessage : data[0];
  std::span<const std::uint8_t> s(data + 1, size - 1);
  while (!s.empty()) {
    const FrameDecode d = decode_frame_header(s, cap);
    if (d.state == FrameDecode::State::NeedMore) {
      check(s.size() < 10);
      break;
    }
    if (d.state == FrameDecode::State::Bad)
      break;
    const FrameHeader& h = d.header;
    check(h.size == 2 || h.size == 4 || h.size == 10);
    check(h.size <= s.size());
    check(h.length <= cap);
    check(h.length < (std::uint64_t{1} << 63));
    const auto op = static_cast<std::uint8_t>(h.opcode);
    check(op <= 2 || (op >= 8 && op <= 10));
    if (is_control(h.opcode))
      check(h.fin && h.length <= 125);
    // What the connection does with the frame: mask it as it would be sent back (a pong), then
    // undo the mask.
    const std::size_t body = static_cast<std::size_t>(std::min<std::uint64_t>(h.length, s.size() - h.size));
    std::vector<std::uint8_t> payload(s.begin() + static_cast<std::ptrdiff_t>(h.size),
                                      s.begin() + static_cast<std::ptrdiff_t>(h.size + body));
    const std::array<std::uint8_t, 4> mask{s[0], s[h.size - 1], 0x5A, static_cast<std::uint8_t>(body)};
    std::vector<std::uint8_t> masked = payload;
    apply_mask(masked, mask);
    apply_mask(masked, mask);
    check(masked == payload);
    round_trip(h.opcode, h.length, mask);
    s = s.subspan(h.size + body);
  }
  return 0;
}
